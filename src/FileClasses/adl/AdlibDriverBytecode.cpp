/*
 * Implements the byte-code opcodes that readEvents dispatches through the table below. A handler
 * receives the byte after the opcode as value and a dataptr just behind it, and must leave dataptr
 * at the next event. Returning 0 lets the tick read on, while 1 and 2 end the reading, and 2 also
 * suppresses the channel's effects. A table row's length has to cover the operand bytes its
 * handler consumes, since that is the range checked beforehand. Handlers may also change other
 * channels and the beat and tempo state shared by all of them.
 */
#include "FileClasses/adl/AdlibDriver.h"


using D = AdlibDriver;

// Row b - 0x80 handles opcode byte b; bytes past the last row use the last row.
constexpr std::array<AdlibDriver::ParserOpcodeEntry, AdlibDriver::parserOpcodeCount> AdlibDriver::_parserOpcodeTable{{
    {&D::update_setRepeat, "update_setRepeat", 2},                            // 0x80
    {&D::update_checkRepeat, "update_checkRepeat", 3},                        // 0x81
    {&D::update_setupProgram, "update_setupProgram", 2},                      // 0x82
    {&D::update_setNoteSpacing, "update_setNoteSpacing", 2},                  // 0x83
    {&D::update_jump, "update_jump", 3},                                      // 0x84
    {&D::update_jumpToSubroutine, "update_jumpToSubroutine", 3},              // 0x85
    {&D::update_returnFromSubroutine, "update_returnFromSubroutine", 2},      // 0x86
    {&D::update_setBaseOctave, "update_setBaseOctave", 2},                    // 0x87
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x88
    {&D::update_playRest, "update_playRest", 2},                              // 0x89
    {&D::update_writeAdlib, "update_writeAdlib", 3},                          // 0x8A
    {&D::update_setupNoteAndDuration, "update_setupNoteAndDuration", 3},      // 0x8B
    {&D::update_setBaseNote, "update_setBaseNote", 2},                        // 0x8C
    {&D::update_setupSecondaryEffect1, "update_setupSecondaryEffect1", 6},    // 0x8D
    {&D::update_stopOtherChannel, "update_stopOtherChannel", 2},              // 0x8E
    {&D::update_waitForEndOfProgram, "update_waitForEndOfProgram", 2},        // 0x8F
    {&D::update_setupInstrument, "update_setupInstrument", 2},                // 0x90
    {&D::update_setupPrimaryEffect1, "update_setupPrimaryEffect1", 4},        // 0x91
    {&D::update_removePrimaryEffect1, "update_removePrimaryEffect1", 1},      // 0x92
    {&D::update_setBaseFreq, "update_setBaseFreq", 2},                        // 0x93
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x94
    {&D::update_setupPrimaryEffect2, "update_setupPrimaryEffect2", 5},        // 0x95
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x96
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x97
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x98
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x99
    {&D::update_setPriority, "update_setPriority", 2},                        // 0x9A
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x9B
    {&D::updateCallback23, "updateCallback23", 2},                            // 0x9C
    {&D::updateCallback24, "updateCallback24", 2},                            // 0x9D
    {&D::update_setExtraLevel1, "update_setExtraLevel1", 2},                  // 0x9E
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0x9F
    {&D::update_setupDuration, "update_setupDuration", 2},                    // 0xA0
    {&D::update_playNote, "update_playNote", 2},                              // 0xA1
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xA2
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xA3
    {&D::update_setFractionalNoteSpacing, "update_setFractionalNoteSpacing", 2}, // 0xA4
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xA5
    {&D::update_setTempo, "update_setTempo", 2},                              // 0xA6
    {&D::update_removeSecondaryEffect1, "update_removeSecondaryEffect1", 1},  // 0xA7
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xA8
    {&D::update_setChannelTempo, "update_setChannelTempo", 2},                // 0xA9
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xAA
    {&D::update_setExtraLevel3, "update_setExtraLevel3", 2},                  // 0xAB
    {&D::update_setExtraLevel2, "update_setExtraLevel2", 3},                  // 0xAC
    {&D::update_changeExtraLevel2, "update_changeExtraLevel2", 3},            // 0xAD
    {&D::update_setAMDepth, "update_setAMDepth", 2},                          // 0xAE
    {&D::update_setVibratoDepth, "update_setVibratoDepth", 2},                // 0xAF
    {&D::update_changeExtraLevel1, "update_changeExtraLevel1", 2},            // 0xB0
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xB1
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xB2
    {&D::updateCallback38, "updateCallback38", 2},                            // 0xB3
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xB4
    {&D::updateCallback39, "updateCallback39", 3},                            // 0xB5
    {&D::update_removePrimaryEffect2, "update_removePrimaryEffect2", 1},      // 0xB6
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xB7
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xB8
    {&D::updateCallback41, "updateCallback41", 2},                            // 0xB9
    {&D::update_resetToGlobalTempo, "update_resetToGlobalTempo", 1},          // 0xBA
    {&D::update_nop1, "update_nop1", 1},                                      // 0xBB
    {&D::update_setDurationRandomness, "update_setDurationRandomness", 2},    // 0xBC
    {&D::update_changeChannelTempo, "update_changeChannelTempo", 2},          // 0xBD
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xBE
    {&D::updateCallback46, "updateCallback46", 3},                            // 0xBF
    {&D::update_nop2, "update_nop2", 1},                                      // 0xC0
    {&D::update_setupRhythmSection, "update_setupRhythmSection", 10},         // 0xC1
    {&D::update_playRhythmSection, "update_playRhythmSection", 2},            // 0xC2
    {&D::update_removeRhythmSection, "update_removeRhythmSection", 1},        // 0xC3
    {&D::updateCallback51, "updateCallback51", 3},                            // 0xC4
    {&D::updateCallback52, "updateCallback52", 3},                            // 0xC5
    {&D::updateCallback53, "updateCallback53", 3},                            // 0xC6
    {&D::update_setSoundTrigger, "update_setSoundTrigger", 2},                // 0xC7
    {&D::update_setTempoReset, "update_setTempoReset", 2},                    // 0xC8
    {&D::updateCallback56, "updateCallback56", 3},                            // 0xC9
    {&D::update_stopChannel, "update_stopChannel", 2},                        // 0xCA
}};

namespace {

// Bytes 0xFE and 0xFF form 0xFFFE, which reads as -2.
std::int16_t signedLE16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

} // namespace

// Operand bytes are read with dataByte: the tick has checked that the whole event lies
// inside the sound data, and dataByte would read 0 rather than leave it regardless.

int AdlibDriver::update_setRepeat(DataPos&, Channel& channel, std::uint8_t value) {
    channel.repeatCounter = value;
    return 0;
}

// Closes a loop opened by update_setRepeat. The counter is lowered before the test, so a value of
// 3 jumps back twice and then falls through, giving three passes in total.
int AdlibDriver::update_checkRepeat(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    const std::int16_t offset = signedLE16(value, dataByte(dataptr++));
    if (--channel.repeatCounter)
        dataptr += offset;
    return 0;
}

int AdlibDriver::update_setupProgram(DataPos&, Channel&, std::uint8_t value) {
    if (value == 0xFF)
        return 0;
    const DataPos header = getProgram(value);
    if (header == nullPos)
        return 0;
    const std::uint8_t chan = dataByte(header);
    const std::uint8_t priority = dataByte(header + 1);
    // The same rule as in setupPrograms: equal priority takes the channel over, lower priority
    // leaves it alone.
    if (chan >= channelCount || priority < channels[chan].priority)
        return 0;
    // Bit 3 and its countdown are set together; callback clears the bit two ticks later.
    flags |= 8;
    startFlagCountdown = 1;
    // The calling program carries on with its own next event, as dataptr is untouched.
    startProgram(chan, priority, header + 2);
    return 0;
}

int AdlibDriver::update_setNoteSpacing(DataPos&, Channel& channel, std::uint8_t value) {
    // executeChannel compares this with the remaining duration while that is above zero, so a
    // spacing of 0 keys nothing off.
    channel.noteSpacing = value;
    return 0;
}

// The offset counts from the byte after both operands. For an event at 100 that base is 103, so an
// offset of -3 jumps back to the event itself. A target outside the sound data is caught by
// readEvents before anything there is executed.
int AdlibDriver::update_jump(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::int16_t offset = signedLE16(value, dataByte(dataptr++));
    dataptr += offset;
    return 0;
}

int AdlibDriver::update_jumpToSubroutine(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    // Decoded before the depth check so that dataptr is already behind the operands when it is
    // saved as the return position.
    const std::int16_t offset = signedLE16(value, dataByte(dataptr++));
    if (channel.stackPos >= channel.returnStack.size()) {
        warnings.warn("AdlibDriver: channel %d calls a subroutine nested too deeply, stopping it", curChannel);
        return update_stopChannel(dataptr, channel, value);
    }
    // A call at position 100 saves 103, the event after it.
    channel.returnStack[channel.stackPos++] = dataptr;
    dataptr += offset;
    return 0;
}

int AdlibDriver::update_returnFromSubroutine(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    if (channel.stackPos == 0) {
        warnings.warn("AdlibDriver: channel %d returns without a subroutine call, stopping it", curChannel);
        return update_stopChannel(dataptr, channel, value);
    }
    // Entries are taken in reverse order of the calls, so nested subroutines unwind one level at a
    // time.
    dataptr = channel.returnStack[--channel.stackPos];
    return 0;
}

int AdlibDriver::update_setBaseOctave(DataPos&, Channel& channel, std::uint8_t value) {
    // Signed, so that 0xFF lowers the octave setting to -1.
    channel.baseOctave = static_cast<std::int8_t>(value);
    return 0;
}

// Clearing dataPtr alone would not stop the channel, because readEvents writes its cursor back
// after the handler; dataptr has to become nullPos too. The 2 keeps the effects from running on
// the stopped channel.
int AdlibDriver::update_stopChannel(DataPos& dataptr, Channel& channel, std::uint8_t) {
    stopChannel(channel);
    dataptr = nullPos;
    return 2;
}

// noteOff works on curChannel, so the channel passed in has to be the current one. With priority 0
// the channel accepts a program of any priority.
void AdlibDriver::stopChannel(Channel& channel) {
    channel.priority = 0;
    noteOff(channel);
    channel.dataPtr = nullPos;
}

int AdlibDriver::update_playRest(DataPos&, Channel& channel, std::uint8_t value) {
    setupDuration(value, channel);
    noteOff(channel);
    // A rest of duration 0 does not end the tick; the following event is read straight away.
    return value != 0;
}

// The value is the register number and the next byte its content. Copies the driver keeps, such as
// regBx, are not updated by this write.
int AdlibDriver::update_writeAdlib(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::uint8_t data = dataByte(dataptr++);
    writeOPL(value, data);
    return 0;
}

// Sets pitch and duration without calling noteOn, unlike a plain note event.
int AdlibDriver::update_setupNoteAndDuration(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    setupNote(value, channel, false);
    const std::uint8_t duration = dataByte(dataptr++);
    setupDuration(duration, channel);
    return duration != 0;
}

int AdlibDriver::update_setBaseNote(DataPos&, Channel& channel, std::uint8_t value) {
    channel.baseNote = static_cast<std::int8_t>(value);
    return 0;
}

int AdlibDriver::update_setupSecondaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    // Speed and timer start out equal, and below the index starts at the full length, not at 0.
    channel.regSeqTimer = channel.regSeqSpeed = value;
    const std::uint8_t length = dataByte(dataptr++);
    channel.regSeqLength = length;
    channel.regSeqIndex = static_cast<std::int8_t>(length);
    channel.regSeqRegister = dataByte(dataptr++);
    const std::uint8_t low = dataByte(dataptr++);
    const std::uint8_t high = dataByte(dataptr++);
    // The offset is stored low byte first, like the entries of the program table.
    channel.regSeqDataOffset = static_cast<std::uint16_t>(low | (high << 8));
    channel.secondaryEffect = &AdlibDriver::secondaryEffect1;
    return 0;
}

// Frees the channel without writing to the chip, so a note sounding there is not keyed off here;
// updateCallback38 is the variant that silences it.
int AdlibDriver::update_stopOtherChannel(DataPos&, Channel&, std::uint8_t value) {
    if (value >= channelCount)
        return 0;
    Channel& other = channels[value];
    other.duration = 0;
    other.priority = 0;
    other.dataPtr = nullPos;
    return 0;
}

// Holds the program back while the channel named in the header of the given program is busy. It
// looks at the channel, not at which program runs there, so another program on it prolongs the
// wait.
int AdlibDriver::update_waitForEndOfProgram(DataPos& dataptr, Channel&, std::uint8_t value) {
    const DataPos header = getProgram(value);
    if (header == nullPos)
        return 0;
    const std::uint8_t chan = dataByte(header);
    if (chan >= channelCount || channels[chan].dataPtr == nullPos)
        return 0;
    // Back to the opcode itself, so that the channel meets the same event when it next reads.
    dataptr -= 2;
    return 2;
}

int AdlibDriver::update_setupInstrument(DataPos&, Channel& channel, std::uint8_t value) {
    // Loads into the operators of the running channel, whose offset executeChannel has set up.
    loadInstrument(curOperatorOffset, value, channel);
    return 0;
}

int AdlibDriver::update_setupPrimaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    channel.slideSpeed = value;
    // The high byte comes first here, unlike in the jump offsets: operands 0x01 and 0x2C give a
    // step of 0x012C, which is 300.
    const std::uint8_t high = dataByte(dataptr++);
    const std::uint8_t low = dataByte(dataptr++);
    channel.slideStep = signedLE16(low, high);
    channel.primaryEffect = &AdlibDriver::primaryEffect1;
    channel.slideTimer = 0xFF;
    return 0;
}

int AdlibDriver::update_removePrimaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t) {
    // This opcode has no operand, so the byte already taken as value is handed back as the next
    // opcode.
    --dataptr;
    channel.primaryEffect = nullptr;
    channel.slideStep = 0;
    return 0;
}

int AdlibDriver::update_setBaseFreq(DataPos&, Channel& channel, std::uint8_t value) {
    channel.baseFreq = value;
    return 0;
}

// Operands follow in the order speed, depth, period, delay. The two values derived from the period
// wrap at 8 bits: a period of 4 gives a countdown of 5 and a stored period of 8, while 200 gives
// 201 and 144.
int AdlibDriver::update_setupPrimaryEffect2(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    channel.vibratoSpeed = value;
    channel.vibratoDepth = dataByte(dataptr++);
    const std::uint8_t period = dataByte(dataptr++);
    channel.vibratoCountdown = static_cast<std::uint8_t>(period + 1);
    channel.vibratoPeriod = static_cast<std::uint8_t>(period * 2);
    channel.vibratoDelay = dataByte(dataptr++);
    channel.primaryEffect = &AdlibDriver::primaryEffect2;
    return 0;
}

int AdlibDriver::update_setPriority(DataPos&, Channel& channel, std::uint8_t value) {
    // Changes how well the running program is protected: later starts on this channel are measured
    // against the new value.
    channel.priority = value;
    return 0;
}

int AdlibDriver::updateCallback23(DataPos&, Channel&, std::uint8_t value) {
    beatDivisor = beatCountdown = static_cast<std::uint8_t>(value >> 1);
    // The beat code in callback runs after the channels, so with a non-zero globalTempo this 0xFF
    // overflows in the same tick and the first step follows at once. A value of 8 sets the divisor
    // to 4.
    beatAccumulator = 0xFF;
    beatCounter = 0;
    beatWaitArmed = 0;
    return 0;
}

// Waits until one of the beatCounter bits selected by value turns on. A wait that begins with the
// bit already set does not pass; the bit must first be seen clear, which arms the wait. With value
// 4, a wait begun at count 1 passes at 4, but one begun at 5 is armed at 8 and passes at 12. The
// armed state is shared by the channels.
int AdlibDriver::updateCallback24(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    ++beatReadCount;
    const bool onBeat = (beatCounter & value) != 0;
    if (beatWaitArmed && onBeat) {
        beatWaitArmed = 0;
        return 0;
    }
    if (!onBeat)
        ++beatWaitArmed;
    dataptr -= 2;
    // With a duration of 1, the channel's next tempo overflow reads this event again.
    channel.duration = 1;
    return 2;
}

int AdlibDriver::update_setExtraLevel1(DataPos&, Channel& channel, std::uint8_t value) {
    channel.extraLevel1 = value;
    // Applied immediately, so a note already sounding changes its level too.
    adjustVolume(channel);
    return 0;
}

int AdlibDriver::update_setupDuration(DataPos&, Channel& channel, std::uint8_t value) {
    setupDuration(value, channel);
    return value != 0;
}

// Keys the channel with a new duration but sets up no pitch, leaving the frequency as earlier
// events made it.
int AdlibDriver::update_playNote(DataPos&, Channel& channel, std::uint8_t value) {
    setupDuration(value, channel);
    noteOn(channel);
    return value != 0;
}

int AdlibDriver::update_setFractionalNoteSpacing(DataPos&, Channel& channel, std::uint8_t value) {
    // Just the low three bits count, giving a range of 0 to 7.
    channel.fractionalNoteSpacing = value & 7;
    return 0;
}

int AdlibDriver::update_setTempo(DataPos&, Channel&, std::uint8_t value) {
    // Drives the beat accumulator and the channels with tempoReset set; other channels keep their
    // own tempo until update_resetToGlobalTempo.
    globalTempo = value;
    return 0;
}

int AdlibDriver::update_removeSecondaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t) {
    --dataptr;
    channel.secondaryEffect = nullptr;
    return 0;
}

int AdlibDriver::update_setChannelTempo(DataPos&, Channel& channel, std::uint8_t value) {
    // On a channel with tempoReset set this does not last: executeChannel copies globalTempo over
    // it on the next tick.
    channel.tempo = value;
    return 0;
}

int AdlibDriver::update_setExtraLevel3(DataPos&, Channel& channel, std::uint8_t value) {
    // Stored without adjustVolume, unlike levels 1 and 2, so this handler itself does not change
    // the current volume.
    channel.extraLevel3 = value;
    return 0;
}

int AdlibDriver::update_setExtraLevel2(DataPos& dataptr, Channel&, std::uint8_t value) {
    // Read before the channel check, so that dataptr moves past the operand even when the event is
    // ignored.
    const std::uint8_t level = dataByte(dataptr++);
    if (value >= channelCount)
        return 0;
    channels[value].extraLevel2 = level;
    // The level may belong to a channel other than the running one, hence the variant that takes a
    // channel number.
    adjustVolumeOf(value);
    return 0;
}

int AdlibDriver::update_changeExtraLevel2(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::uint8_t change = dataByte(dataptr++);
    if (value >= channelCount)
        return 0;
    // The sum wraps at 8 bits, which lets a change act as a negative number: 10 plus 0xFF gives 9.
    channels[value].extraLevel2 = static_cast<std::uint8_t>(channels[value].extraLevel2 + change);
    adjustVolumeOf(value);
    return 0;
}

int AdlibDriver::update_changeExtraLevel1(DataPos&, Channel& channel, std::uint8_t value) {
    // Wraps like the change of extraLevel2, so 0xFE lowers the level by 2.
    channel.extraLevel1 = static_cast<std::uint8_t>(channel.extraLevel1 + value);
    adjustVolume(channel);
    return 0;
}

// Stops a channel and silences it on the chip: the second operator gets full attenuation and the
// fastest release, and the key bit is cleared. Resetting extraLevel2 matters because initChannel
// would carry it over to the next program.
int AdlibDriver::updateCallback38(DataPos&, Channel&, std::uint8_t value) {
    if (value >= channelCount)
        return 0;
    const int savedChannel = curChannel;
    curChannel = value;
    Channel& target = channels[value];
    target.duration = 0;
    target.priority = 0;
    target.dataPtr = nullPos;
    target.extraLevel2 = 0;
    // Channel 9 has no operator or frequency registers of its own to silence.
    if (value != 9) {
        const std::uint8_t offset = _regOffset[value];
        writeOPL(0xC0 + value, 0x00);
        writeOPL(0x43 + offset, 0x3F);
        writeOPL(0x83 + offset, 0xFF);
        writeOPL(0xB0 + value, 0x00);
    }
    // Has to be restored, as the rest of the tick still works for the channel that issued the
    // event.
    curChannel = savedChannel;
    return 0;
}

int AdlibDriver::update_removePrimaryEffect2(DataPos& dataptr, Channel& channel, std::uint8_t) {
    --dataptr;
    // Clears whichever primary effect is set, since both share this one pointer; slideStep is left
    // alone here.
    channel.primaryEffect = nullptr;
    return 0;
}

int AdlibDriver::updateCallback41(DataPos&, Channel& channel, std::uint8_t value) {
    // Stored before rawNote is set up again, so that the new bend is in place for it. No noteOn
    // follows, so the note is not restarted by this event.
    channel.pitchBend = static_cast<std::int8_t>(value);
    setupNote(channel.rawNote, channel, true);
    return 0;
}

int AdlibDriver::update_resetToGlobalTempo(DataPos& dataptr, Channel& channel, std::uint8_t) {
    --dataptr;
    // A single copy: later changes of globalTempo do not reach the channel unless tempoReset is
    // set.
    channel.tempo = globalTempo;
    return 0;
}

int AdlibDriver::update_nop1(DataPos& dataptr, Channel&, std::uint8_t) {
    // Even without an effect of its own, the handler must give back the byte read as value, or the
    // following opcode would be skipped.
    --dataptr;
    return 0;
}

int AdlibDriver::update_setDurationRandomness(DataPos&, Channel& channel, std::uint8_t value) {
    channel.durationRandomness = value;
    return 0;
}

int AdlibDriver::update_changeChannelTempo(DataPos&, Channel& channel, std::uint8_t value) {
    // The change is signed and the result is held between 1 and 255: tempo 250 with 0x10 would be
    // 266 and becomes 255, and tempo 5 with 0xF6 (-10) becomes 1. A tempo of 0 would leave the
    // position standing still, and the channel would read no more events.
    const int tempo = channel.tempo + static_cast<std::int8_t>(value);
    channel.tempo = static_cast<std::uint8_t>(tempo <= 0 ? 1 : tempo > 255 ? 255 : tempo);
    return 0;
}

int AdlibDriver::update_nop2(DataPos& dataptr, Channel&, std::uint8_t) {
    --dataptr;
    return 0;
}

int AdlibDriver::update_setSoundTrigger(DataPos&, Channel&, std::uint8_t value) {
    soundTrigger = value;
    return 0;
}

int AdlibDriver::update_setTempoReset(DataPos&, Channel& channel, std::uint8_t value) {
    // While this is non-zero, executeChannel copies globalTempo into the channel before each
    // tick's timing.
    channel.tempoReset = value;
    return 0;
}

int AdlibDriver::updateCallback56(DataPos& dataptr, Channel&, std::uint8_t) {
    // Steps over the third byte of the event, which would otherwise be taken for the next opcode.
    ++dataptr;
    return 0;
}

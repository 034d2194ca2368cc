/*
 * Interprets the byte code of Adlib sound data and turns it into timed OPL register writes. Each
 * callback is one tick: queued programs are started, every channel with a program is advanced, and
 * the beat counter moves on. A channel whose wait is over goes through readEvents, which plays
 * notes or calls opcode handlers; otherwise only its effects may run. Handlers and helpers rely on
 * curChannel and curOperatorOffset, which executePrograms and executeChannel set first. The hashes
 * at the end condense the driver's state so that two moments can be compared.
 */
#include "FileClasses/adl/AdlibDriver.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <cstdio>
#include <utility>

#include "FileClasses/adl/CWemuopl.h"
#include "opl/OplGlossary.h"
#include "misc/exceptions.h"

// Register offsets of the first operator of channels 0 to 8. The second operator lies 3 higher,
// hence register pairs such as 0x60 and 0x63 below.
constinit const std::array<std::uint8_t, 9> AdlibDriver::_regOffset = opl::modulatorSlots;

AdlibDriver::AdlibDriver(int rate) : AdlibDriver(rate, std::make_unique<CWemuopl>(rate)) {}

AdlibDriver::AdlibDriver(int rate, std::unique_ptr<Copl> chip) : opl(std::move(chip)), rate(rate) {
    // A rate of 0 would leave the renderer without frames between ticks.
    if (rate <= 0)
        THROW(std::invalid_argument, "AdlibDriver: invalid sample rate %d", rate);
    if (!opl)
        THROW(std::invalid_argument, "AdlibDriver: no OPL chip");
    setupOpcodeList();
    setupParserOpcodeTable();
    // Division and remainder together lose nothing: samplesPerTick * ticksPerSecond +
    // samplesPerTickRemainder is exactly the rate.
    samplesPerTick = rate / ticksPerSecond;
    samplesPerTickRemainder = rate % ticksPerSecond;
}

AdlibDriver::~AdlibDriver() = default;

void AdlibDriver::setupOpcodeList() {
    opcodeList = _opcodeList.data();
    opcodeCount = controlOpcodeCount;
}

void AdlibDriver::setupParserOpcodeTable() {
    parserOpcodeTable = _parserOpcodeTable.data();
    parserOpcodeTableSize = parserOpcodeCount;
}

// The register writes in this file all pass through here, so chip and log get the same frame for
// each.
void AdlibDriver::writeOPL(unsigned char reg, unsigned char val) {
    const std::uint32_t frame = writeTimeline.place(sampleTime);
    opl->writeAt(frame, reg, val);
    logger->logPlacedOPL(sampleTime, frame, reg, val);
}

// --- Bounds of the sound data ---

bool AdlibDriver::fits(DataPos pos, std::int32_t count) const {
    // Compares count with the room left instead of adding it to pos, which could overflow. In 100
    // bytes of data, position 98 has room for 2 bytes but not for 3.
    return pos >= 0 && count >= 0 && pos <= soundDataSize && count <= soundDataSize - pos;
}

std::uint8_t AdlibDriver::dataByte(DataPos pos) const {
    return fits(pos, 1) ? soundData[pos] : 0;
}

std::uint16_t AdlibDriver::dataLE16(DataPos pos) const {
    // 0xFFFF is also the value the table lookups treat as "no entry", so an entry outside the data
    // and an unused one are handled alike.
    if (!fits(pos, 2))
        return 0xFFFF;
    return static_cast<std::uint16_t>(soundData[pos] | (soundData[pos + 1] << 8));
}

AdlibDriver::DataPos AdlibDriver::getProgram(int program) const {
    // Entries from 250 on locate instruments, not programs.
    if (program < 0 || program >= instrumentTableStart)
        return nullPos;
    // Entries are two bytes wide: program 3 has its offset at bytes 6 and 7.
    const std::uint16_t offset = dataLE16(2 * program);
    // The two header bytes must be there; the byte code is checked as it is read.
    if (offset == 0xFFFF || !fits(offset, 2))
        return nullPos;
    return offset;
}

AdlibDriver::DataPos AdlibDriver::getInstrument(int instrument) const {
    // Instruments 250 to 255 have their entries (500 to 505) past the table's 500: they
    // are read from whatever the sound data holds there, like every other entry.
    if (instrument < 0 || instrument > maxInstrument)
        return nullPos;
    // Instruments share the table with the programs and follow them: instrument 2 is entry 252, at
    // byte 504.
    const int entry = instrumentTableStart + instrument;
    const std::uint16_t offset = dataLE16(2 * entry);
    if (offset == 0xFFFF || !fits(offset, instrumentSize))
        return nullPos;
    return offset;
}

// A non-null result points into the sound data itself, with at least instrumentSize readable bytes
// behind it.
const std::uint8_t* AdlibDriver::instrumentData(int instrument) const {
    const DataPos offset = getInstrument(instrument);
    return offset == nullPos ? nullptr : soundData + offset;
}

// --- The tick ---

void AdlibDriver::callback() {
    // Bit 3 of flags is cleared when the countdown passes below 0, so a value of 2 clears it on
    // the third tick. The countdown runs on and wraps afterwards.
    startFlagCountdown = static_cast<std::int8_t>(startFlagCountdown - 1);
    if (startFlagCountdown < 0)
        flags &= ~8u;

    // Starting comes before executing, so a queued program is heard in the same tick.
    setupPrograms();
    executePrograms();

    const std::uint8_t before = beatAccumulator;
    // The 8-bit sum overflows at a rate set by globalTempo, and each overflow is one step of
    // beatCountdown. With a tempo of 128 and a divisor of 4, it overflows every second tick and
    // beatCounter rises every eighth.
    beatAccumulator = static_cast<std::uint8_t>(beatAccumulator + globalTempo);
    if (beatAccumulator < before) {
        if (--beatCountdown == 0) {
            beatCountdown = beatDivisor;
            ++beatCounter;
        }
    }
}

void AdlibDriver::setupPrograms() {
    while (programQueueStart != programQueueEnd) {
        const int program = programQueue[programQueueStart];
        // The mask works as a modulo only while programQueueSize is a power of two. The index
        // moves before the program is examined, so one that cannot start is dropped rather than
        // met again.
        programQueueStart = (programQueueStart + 1) & (programQueueSize - 1);

        const DataPos header = getProgram(program);
        if (header == nullPos)
            continue;
        const std::uint8_t chan = dataByte(header);
        const std::uint8_t priority = dataByte(header + 1);
        // An equal priority replaces the running program; only a lower one is turned away.
        if (chan >= channelCount || priority < channels[chan].priority)
            continue;
        startProgram(chan, priority, header + 2);
    }
}

void AdlibDriver::startProgram(int chan, std::uint8_t priority, DataPos start) {
    Channel& channel = channels[chan];
    // Must come first, since it resets the whole channel and would wipe the values set below.
    initChannel(channel);
    channel.priority = priority;
    channel.dataPtr = start;
    channel.tempo = 0xFF;
    // Primed to read its first event at once: 0xFF + 0xFF wraps to 0xFE, which counts as an
    // overflow, and the duration of 1 then drops to 0.
    channel.position = 0xFF;
    channel.duration = 1;
    unkOutput2(static_cast<std::uint8_t>(chan));
}

void AdlibDriver::executePrograms() {
    // Channels run from the highest down, so a change to shared state by a higher one is seen by
    // the lower ones in the same tick.
    for (int chan = channelCount - 1; chan >= 0; --chan) {
        curChannel = chan;
        executeChannel(channels[chan]);
    }
    curChannel = -1;
}

void AdlibDriver::executeChannel(Channel& channel) {
    if (channel.dataPtr == nullPos)
        return;
    // The table covers nine channels; for a higher one curOperatorOffset keeps its earlier value.
    if (curChannel < 9)
        curOperatorOffset = _regOffset[curChannel];
    if (channel.tempoReset)
        channel.tempo = globalTempo;

    // Effects run only while this stays 1; an opcode that ends the reading with another value
    // suppresses them for this tick.
    int result = 1;
    const std::uint8_t before = channel.position;
    // The tempo is a fraction of 256: at 128 the position overflows every second tick. duration
    // counts overflows, not ticks.
    channel.position = static_cast<std::uint8_t>(channel.position + channel.tempo);
    if (channel.position < before) {
        if (--channel.duration) {
            // The key is released when this many steps remain before the next event. A spacing of
            // 0 never matches, because duration is not 0 here.
            if (channel.duration == channel.fractionalSpacingPoint)
                noteOff(channel);
            if (channel.duration == channel.noteSpacing)
                noteOff(channel);
        } else {
            result = readEvents(channel);
        }
    }

    if (result == 1) {
        if (channel.primaryEffect)
            (this->*channel.primaryEffect)(channel);
        if (channel.secondaryEffect)
            (this->*channel.secondaryEffect)(channel);
    }
}

// Reads events until an opcode returns nonzero, a note has a nonzero duration or the cursor
// becomes nullPos. Both emergency stops go through update_stopChannel, like a regular stop.
int AdlibDriver::readEvents(Channel& channel) {
    int result = 1;
    DataPos cursor = channel.dataPtr;
    int events = 0;
    while (cursor != nullPos) {
        // Without this limit, a program that jumps in a circle without ever waiting would never
        // leave the loop.
        if (++events > maxEventsPerTick) {
            warnings.warn("AdlibDriver: channel %d read more than %d events in one tick, stopping it",
                    curChannel, maxEventsPerTick);
            result = update_stopChannel(cursor, channel, 0);
            break;
        }

        // Both bytes are read before the bounds check, which works because dataByte gives 0
        // outside the data.
        const std::uint8_t opcode = dataByte(cursor);
        const std::uint8_t value = dataByte(cursor + 1);
        const ParserOpcodeEntry* entry = nullptr;
        std::int32_t length = 2;
        if (opcode & 0x80) {
            // A set high bit marks an opcode: 0x85 is index 5. Numbers past the table's end use
            // its last entry.
            int index = opcode - 0x80;
            if (index >= parserOpcodeTableSize)
                index = parserOpcodeTableSize - 1;
            entry = &parserOpcodeTable[index];
            length = std::max<std::int32_t>(length, entry->length);
        }
        if (!fits(cursor, length)) {
            warnings.warn("AdlibDriver: program of channel %d runs off the sound data at %d, stopping it",
                    curChannel, cursor);
            result = update_stopChannel(cursor, channel, 0);
            break;
        }
        // Moved before the call, so a handler finds any further parameters at the cursor.
        cursor += 2;

        if (entry) {
            result = (this->*entry->function)(cursor, channel, value);
            channel.dataPtr = cursor;
            if (result)
                break;
        } else {
            setupNote(opcode, channel, false);
            noteOn(channel);
            setupDuration(value, channel);
            // A duration of 0 does not wait: the next event is read in the same tick.
            if (value) {
                channel.dataPtr = cursor;
                break;
            }
        }
    }
    channel.dataPtr = cursor;
    return result;
}

void AdlibDriver::initChannel(Channel& channel) {
    // The one value that survives a program start or a reset; everything else returns to its
    // default before tempo and noteSpacing are set.
    const std::uint8_t keptLevel = channel.extraLevel2;
    channel = Channel{};
    channel.extraLevel2 = keptLevel;
    channel.tempo = 0xFF;
    channel.noteSpacing = 1;
}

void AdlibDriver::noteOff(Channel& channel) {
    if (curChannel < 0 || curChannel > 8)
        return;
    // In rhythm mode, channels 6 to 8 belong to the percussion and must not be keyed here.
    if (rhythmBits && curChannel > 5)
        return;
    // Clears only the key-on bit, 0x31 becoming 0x11; octave and frequency stay, so the note fades
    // at its own pitch.
    channel.regBx &= ~0x20;
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), channel.regBx);
}

// Silences what the channel was playing: both operators get the fastest envelope rates, then the
// key goes off and on again so the envelope restarts with them. It takes the channel as an
// argument because curChannel is not set while programs are being started.
void AdlibDriver::unkOutput2(std::uint8_t chan) {
    if (chan > 8)
        return;
    if (rhythmBits && chan > 5)
        return;
    const std::uint8_t offset = _regOffset[chan];
    writeOPL(0x60 + offset, 0xFF);
    writeOPL(0x63 + offset, 0xFF);
    writeOPL(0x80 + offset, 0xFF);
    writeOPL(0x83 + offset, 0xFF);
    writeOPL(0xB0 + chan, 0x00);
    writeOPL(0xB0 + chan, 0x20);
}

void AdlibDriver::resetAdlibState() {
    // A fixed seed, so that the random sequence repeats after each reset.
    randomState = 0x1234;
    writeOPL(0x01, 0x20);
    writeOPL(0x08, 0x00);
    writeOPL(0xBD, 0x00);
    for (int chan = channelCount - 1; chan >= 0; --chan) {
        // Channel 9 has no operators in the table. For the others, 0x3F is the strongest
        // attenuation, which mutes both operators.
        if (chan != 9) {
            const std::uint8_t offset = _regOffset[chan];
            writeOPL(0x40 + offset, 0x3F);
            writeOPL(0x43 + offset, 0x3F);
        }
        initChannel(channels[chan]);
    }
}

// --- State hash ---

namespace {

// Fed value by value: the values are packed by their widths into 64-bit words, and each
// word goes through a step that is a bijection of the running hash. Two states that differ
// in a single value therefore never hash alike.
class StateHasher {
public:
    template <typename T>
    void add(T value) {
        static_assert(sizeof(T) <= 4);
        constexpr int bits = 8 * sizeof(T);
        // A value is never split: with 48 bits pending, a 32-bit one starts a new word.
        if (pendingBits + bits > 64)
            flush();
        // Made unsigned before widening, so that a negative value does not fill the bits above it:
        // an 8-bit -1 adds just 0xFF.
        pending |= static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value)) << pendingBits;
        pendingBits += bits;
    }
    // std::make_unsigned is not defined for bool, hence the detour.
    void add(bool value) { add(static_cast<std::uint8_t>(value)); }

    // Call once per hasher: the flush changes the running hash even with nothing pending, so a
    // second call gives another number.
    std::uint64_t value() {
        flush();
        // A final avalanche, so that similar states spread over the whole range.
        std::uint64_t h = hash;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

private:
    void flush() {
        hash = (std::rotl(hash, 23) ^ pending) * 0x9E3779B97F4A7C15ull;
        pending = 0;
        pendingBits = 0;
    }

    std::uint64_t hash = 0xCBF29CE484222325ull;
    std::uint64_t pending = 0;
    int pendingBits = 0;
};

} // namespace

// Gives effect pointers small fixed numbers for the hash. An effect not listed here becomes 0xFF,
// so two such effects would look the same.
std::uint8_t AdlibDriver::effectId(EffectFunction effect) const {
    if (effect == nullptr)
        return 0;
    if (effect == &AdlibDriver::primaryEffect1)
        return 1;
    if (effect == &AdlibDriver::primaryEffect2)
        return 2;
    if (effect == &AdlibDriver::secondaryEffect1)
        return 3;
    return 0xFF;
}

// musicalStateHash leaves these fields out, so a comparison that should include the beat needs
// both hashes.
std::uint64_t AdlibDriver::beatStateHash() const {
    StateHasher h;
    h.add(beatDivisor);
    h.add(beatCountdown);
    h.add(beatAccumulator);
    h.add(beatCounter);
    h.add(beatWaitArmed);
    return h.value();
}

std::uint64_t AdlibDriver::programPositionHash() const {
    StateHasher h;
    for (const Channel& c : channels) {
        h.add(c.dataPtr);
        h.add(c.duration);
    }
    return h.value();
}

// The order and width of the values are part of the result, so changing either changes every hash.
// A new field that can affect later writes has to be added, or states that will sound different
// may hash alike.
std::uint64_t AdlibDriver::musicalStateHash() const {
    StateHasher h;
    for (const Channel& c : channels) {
        h.add(c.extraLevel2);
        h.add(c.dataPtr);
        h.add(c.duration);
        h.add(c.repeatCounter);
        h.add(c.baseOctave);
        h.add(c.priority);
        h.add(c.stackPos);
        // Entries above stackPos are never read again before being overwritten.
        for (int i = 0; i < c.stackPos && i < static_cast<int>(c.returnStack.size()); ++i)
            h.add(c.returnStack[i]);
        h.add(c.baseNote);
        h.add(c.slideSpeed);
        h.add(c.slideTimer);
        h.add(c.slideStep);
        h.add(c.vibratoStep);
        h.add(c.vibratoDepth);
        h.add(c.vibratoCountdown);
        h.add(c.vibratoPeriod);
        h.add(c.vibratoDelay);
        h.add(c.vibratoSpeed);
        h.add(c.vibratoTimer);
        h.add(c.vibratoDelayCountdown);
        h.add(c.extraLevel1);
        h.add(c.fractionalSpacingPoint);
        h.add(c.baseFreq);
        h.add(c.tempo);
        h.add(c.position);
        h.add(c.regAx);
        h.add(c.regBx);
        h.add(effectId(c.primaryEffect));
        h.add(effectId(c.secondaryEffect));
        h.add(c.fractionalNoteSpacing);
        h.add(c.opLevel1);
        h.add(c.opLevel2);
        h.add(c.extraLevel3);
        h.add(c.additive);
        h.add(c.noteSpacing);
        h.add(c.durationRandomness);
        h.add(c.regSeqSpeed);
        h.add(c.regSeqTimer);
        h.add(c.regSeqLength);
        h.add(c.regSeqIndex);
        h.add(c.regSeqRegister);
        h.add(c.regSeqDataOffset);
        h.add(c.tempoReset);
        h.add(c.rawNote);
        h.add(c.pitchBend);
    }
    // Only waiting programs are added, but both indices are too, so equal queues at different
    // places in the ring hash differently.
    h.add(programQueueStart);
    h.add(programQueueEnd);
    for (int i = programQueueStart; i != programQueueEnd; i = (i + 1) & (programQueueSize - 1))
        h.add(programQueue[i]);
    h.add(randomState);
    h.add(flags);
    // The countdown only matters while bit 3 is set: every start that sets the bit also
    // reloads it, so while the bit is clear its value cannot change a future write.
    h.add(static_cast<std::int8_t>((flags & 8u) ? startFlagCountdown : 0));
    h.add(globalTempo);
    h.add(amVibratoBits);
    h.add(rhythmBits);
    // One index serves three arrays, so they must have the same length.
    for (std::size_t i = 0; i < drumBaseLevel.size(); ++i) {
        h.add(drumBaseLevel[i]);
        h.add(drumLevelA[i]);
        h.add(drumLevelB[i]);
    }
    h.add(soundTrigger);
    // Carried from tick to tick, because channels from 9 on do not set it.
    h.add(curOperatorOffset);
    return h.value();
}

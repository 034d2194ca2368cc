#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/AdlibWarnings.h"
#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/WriteTimeline.h"

// The interpreter of ADL sound data. Programs (byte code, one per channel) are queued
// through the control interface `callback(int, ...)`, started and run by the tick
// `callback()`, 72 times per second of rendered audio, and every change to the sound
// ends as an OPL register write through `writeOPL`.
//
// Sound data: the driver does not own it. The sound file keeps the buffer and outlives
// the driver's use of it; `snd_setSoundData` only records where it is and how large it
// is. Every read or write of it is checked against that size: positions inside it are
// kept as offsets (`DataPos`), never as raw pointers, so crafted data can stop a channel
// or make a program absent but can never make the driver touch memory outside it.
//
// Not synchronised: control calls and ticks for one driver come from one thread at a time.
class AdlibDriver {
public:
    // A position in the sound data, counted from its first byte; `nullPos` for none.
    using DataPos = std::int32_t;
    static constexpr DataPos nullPos = -1;

    struct Channel;
    using EffectFunction = void (AdlibDriver::*)(Channel&);

    struct Channel {
        std::uint8_t extraLevel2 = 0;
        DataPos dataPtr = nullPos;     // next byte of the program; nullPos: idle
        std::uint8_t duration = 0;
        std::uint8_t repeatCounter = 0;
        std::int8_t baseOctave = 0;
        std::uint8_t priority = 0;
        std::uint8_t stackPos = 0;
        std::array<DataPos, 4> returnStack{nullPos, nullPos, nullPos, nullPos};
        std::int8_t baseNote = 0;
        std::uint8_t slideSpeed = 0;
        std::uint8_t slideTimer = 0;
        std::int16_t slideStep = 0;
        std::uint16_t vibratoStep = 0;
        std::uint8_t vibratoDepth = 0;
        std::uint8_t vibratoCountdown = 0;
        std::uint8_t vibratoPeriod = 0;
        std::uint8_t vibratoDelay = 0;
        std::uint8_t vibratoSpeed = 0;
        std::uint8_t vibratoTimer = 0;
        std::uint8_t vibratoDelayCountdown = 0;
        std::uint8_t extraLevel1 = 0;
        std::uint8_t fractionalSpacingPoint = 0;
        std::uint8_t baseFreq = 0;
        std::uint8_t tempo = 0;
        std::uint8_t position = 0;
        std::uint8_t regAx = 0;
        std::uint8_t regBx = 0;
        EffectFunction primaryEffect = nullptr;
        EffectFunction secondaryEffect = nullptr;
        std::uint8_t fractionalNoteSpacing = 0;
        std::uint8_t opLevel1 = 0;
        std::uint8_t opLevel2 = 0;
        std::uint8_t extraLevel3 = 0;
        bool additive = false;
        std::uint8_t noteSpacing = 0;
        std::uint8_t durationRandomness = 0;
        std::uint8_t regSeqSpeed = 0;
        std::uint8_t regSeqTimer = 0;
        std::uint8_t regSeqLength = 0;
        std::int8_t regSeqIndex = 0;
        std::uint8_t regSeqRegister = 0;
        std::uint16_t regSeqDataOffset = 0;
        std::uint8_t tempoReset = 0;
        std::uint8_t rawNote = 0;
        std::int8_t pitchBend = 0;
    };

    using DriverOpcodeFunction = int (AdlibDriver::*)(va_list&);
    struct DriverOpcodeEntry {
        DriverOpcodeFunction function;
        const char* name;
    };

    using ParserOpcodeFunction = int (AdlibDriver::*)(DataPos& dataptr, Channel& channel, std::uint8_t value);
    struct ParserOpcodeEntry {
        ParserOpcodeFunction function;
        const char* name;
        // Bytes of the event including the opcode byte (before any jump). The tick makes
        // sure they all lie inside the sound data before the handler runs.
        std::uint8_t length;
    };

    static constexpr int controlOpcodeCount = 18;
    static constexpr int parserOpcodeCount = 75;
    static constexpr int channelCount = 10;
    static constexpr int programQueueSize = 16;
    static constexpr int instrumentTableStart = 250;
    static constexpr int maxInstrument = 255;
    static constexpr int instrumentSize = 11;
    static constexpr int ticksPerSecond = 72;
    // Bound on the events one channel may read in one tick; sound data that loops without
    // ever waiting would otherwise hang the audio thread.
    static constexpr int maxEventsPerTick = 1024;

    // Operator offset of the modulator of channels 0 to 8; the carrier is at + 3
    // (oplvoice::modulatorSlot).
    static const std::array<std::uint8_t, 9> _regOffset;
    // F-numbers of the twelve semitones.
    static constexpr std::array<std::uint16_t, 12> _unkTable{0x134, 0x147, 0x15A, 0x16F, 0x184, 0x19C,
                                                             0x1B4, 0x1CE, 0x1E9, 0x207, 0x225, 0x246};
    // Pitch-bend table: F-number change per semitone position (row) and bend amount (column).
    static constexpr std::array<std::array<std::uint8_t, 32>, 14> _unkTables{{
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
         0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21},
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
         0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x22, 0x24},
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13,
         0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x24, 0x25, 0x26},
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13,
         0x14, 0x15, 0x16, 0x17, 0x18, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x25, 0x27, 0x28},
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x13, 0x15,
         0x16, 0x17, 0x18, 0x19, 0x1B, 0x1D, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x28, 0x2A},
        {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15,
         0x16, 0x17, 0x18, 0x19, 0x1B, 0x1D, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D},
        {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15,
         0x16, 0x17, 0x18, 0x1A, 0x1C, 0x1E, 0x21, 0x24, 0x25, 0x26, 0x27, 0x29, 0x2B, 0x2D, 0x2F, 0x30},
        {0x00, 0x01, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15, 0x18,
         0x19, 0x1A, 0x1C, 0x1D, 0x1F, 0x21, 0x23, 0x25, 0x26, 0x27, 0x29, 0x2B, 0x2D, 0x2F, 0x30, 0x32},
        {0x00, 0x01, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x17, 0x1A,
         0x19, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x25, 0x28, 0x29, 0x2A, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35},
        {0x00, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0E, 0x0F, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1B,
         0x1C, 0x1D, 0x1E, 0x20, 0x22, 0x24, 0x26, 0x29, 0x2A, 0x2C, 0x2E, 0x30, 0x32, 0x34, 0x36, 0x39},
        {0x00, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0E, 0x0F, 0x10, 0x12, 0x14, 0x16, 0x19, 0x1B, 0x1E,
         0x1F, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2E, 0x2F, 0x31, 0x32, 0x34, 0x36, 0x39, 0x3C},
        {0x00, 0x01, 0x03, 0x05, 0x07, 0x0A, 0x0C, 0x0F, 0x10, 0x11, 0x13, 0x15, 0x17, 0x19, 0x1B, 0x1E,
         0x1F, 0x20, 0x22, 0x24, 0x26, 0x28, 0x2B, 0x2E, 0x2F, 0x30, 0x32, 0x34, 0x36, 0x39, 0x3C, 0x3F},
        {0x00, 0x02, 0x04, 0x06, 0x08, 0x0B, 0x0D, 0x10, 0x11, 0x12, 0x14, 0x16, 0x18, 0x1B, 0x1E, 0x21,
         0x22, 0x23, 0x25, 0x27, 0x29, 0x2C, 0x2F, 0x32, 0x33, 0x34, 0x36, 0x38, 0x3B, 0x34, 0x41, 0x44},
        {0x00, 0x02, 0x04, 0x06, 0x08, 0x0B, 0x0D, 0x11, 0x12, 0x13, 0x15, 0x17, 0x1A, 0x1D, 0x20, 0x23,
         0x24, 0x25, 0x27, 0x29, 0x2C, 0x2F, 0x32, 0x35, 0x36, 0x37, 0x39, 0x3B, 0x3E, 0x41, 0x44, 0x47},
    }};
    // Only the first byte of each of these tables is ever read.
    static constexpr std::array<std::uint8_t, 1> _unkTable2_1{0x50};
    static constexpr std::array<std::uint8_t, 1> _unkTable2_2{0x00};
    static constexpr std::array<std::uint8_t, 1> _unkTable2_3{0x40};
    static constexpr std::array<const std::uint8_t*, 6> _unkTable2{
        _unkTable2_1.data(), _unkTable2_2.data(), _unkTable2_1.data(),
        _unkTable2_2.data(), _unkTable2_3.data(), _unkTable2_2.data()};

    static const std::array<DriverOpcodeEntry, controlOpcodeCount> _opcodeList;
    static const std::array<ParserOpcodeEntry, parserOpcodeCount> _parserOpcodeTable;

    explicit AdlibDriver(int rate);
    AdlibDriver(int rate, std::unique_ptr<Copl> chip);
    ~AdlibDriver();
    AdlibDriver(const AdlibDriver&) = delete;
    AdlibDriver& operator=(const AdlibDriver&) = delete;

    // Whether channel `channel` (0 to 9) runs a program: snd_isChannelPlaying, without the
    // control interface's variable arguments (the sound file asks after every rendering call).
    bool channelPlaying(int channel) const {
        return channel >= 0 && channel < channelCount && channels[channel].dataPtr != nullPos;
    }

    // Control interface: opcode number, then its arguments (each an int, except for
    // snd_setSoundData: `std::uint8_t* data, int size`). Returns the opcode's result.
    int callback(int opcode, ...);
    // One tick.
    void callback();

    // Hash of everything that decides the driver's future register writes under ticks
    // alone, but the beat clock: channels (positions as offsets), queue, random state,
    // flags and the global levels and bits.
    std::uint64_t musicalStateHash() const;
    // A hash of a few of those values alone, where each channel stands in its program: cheap,
    // and equal for any two states whose musical hashes are equal, so that a search compares
    // it first.
    std::uint64_t programPositionHash() const;
    // The beat clock's state, which only `waitbeat` (opcode 0x9D) reads; and how many times
    // it has been read. Two ticks whose musical states are equal, and whose beat clocks are
    // equal or were not read in between, begin passes that repeat for ever.
    std::uint64_t beatStateHash() const;
    std::uint64_t beatReads() const { return beatReadCount; }

    // Instrument `instrument`'s 11-byte record in the sound data (registers 0x20, 0x23,
    // 0xC0, 0xE0, 0xE3, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83 of a voice), or null when it is
    // absent or does not fit.
    const std::uint8_t* instrumentRecord(int instrument) const { return instrumentData(instrument); }

    // --- State read and advanced by the renderer ---
    AdlibLogger* logger = &nullAdlibLogger;  // not owned; never null
    // Where the driver's warnings go (and the sound file's); new sound data starts a new song.
    AdlibWarnings warnings;
    std::uint32_t sampleTime = 0;
    // The frames the driver's writes take (WriteTimeline.h); the renderer holds a tick back
    // until the writes of the one before have all had their frames.
    WriteTimeline writeTimeline;

    // --- Driver state (plain record; the renderer, tools and tests read it) ---
    const DriverOpcodeEntry* opcodeList = nullptr;
    std::int32_t opcodeCount = 0;
    const ParserOpcodeEntry* parserOpcodeTable = nullptr;
    std::int32_t parserOpcodeTableSize = 0;
    std::int32_t samplesPerTick = 0;
    std::int32_t samplesPerTickRemainder = 0;
    std::int32_t samplesTillTick = 0;
    std::int32_t tickRemainderAccumulator = 0;
    std::int32_t programQueueStart = 0;
    std::int8_t startFlagCountdown = 0;
    std::int32_t curChannel = 0;
    std::uint8_t soundTrigger = 0;
    std::int32_t programQueueEnd = 0;
    std::uint16_t randomState = 0x1234;
    std::uint8_t beatDivisor = 0;
    std::uint8_t beatCountdown = 0;
    std::uint8_t beatAccumulator = 0xFF;
    std::uint8_t beatCounter = 0;
    std::uint8_t beatWaitArmed = 0;
    std::uint64_t beatReadCount = 0;
    std::array<std::uint8_t, 5> drumBaseLevel{};
    std::array<std::uint8_t, 5> drumLevelA{};
    std::array<std::uint8_t, 5> drumLevelB{};
    std::uint32_t flags = 0;
    std::unique_ptr<Copl> opl;
    std::int32_t rate = 0;
    std::uint8_t* soundData = nullptr;  // not owned, see above
    std::int32_t soundDataSize = 0;
    std::array<std::uint8_t, programQueueSize> programQueue{};
    std::array<Channel, channelCount> channels{};
    std::uint8_t amVibratoBits = 0;
    std::uint8_t rhythmBits = 0;
    std::uint8_t curOperatorOffset = 0;
    std::uint8_t globalTempo = 0;

private:
    // --- Core (AdlibDriver.cpp) ---
    void writeOPL(unsigned char reg, unsigned char val);
    void setupPrograms();
    void executePrograms();
    void executeChannel(Channel& channel);
    int readEvents(Channel& channel);
    void startProgram(int channel, std::uint8_t priority, DataPos start);
    // What a stop opcode does, for a channel stopped from elsewhere (an effect).
    void stopChannel(Channel& channel);
    void initChannel(Channel& channel);
    void noteOff(Channel& channel);
    void unkOutput2(std::uint8_t chan);
    void resetAdlibState();
    void setupOpcodeList();
    void setupParserOpcodeTable();

    // Bounds of the sound data; the only places that decide what lies inside it.
    bool fits(DataPos pos, std::int32_t count) const;
    std::uint8_t dataByte(DataPos pos) const;   // 0 outside the data
    std::uint16_t dataLE16(DataPos pos) const;  // 0xFFFF outside the data
    // Offset of program p's header, or nullPos when absent or not fitting.
    DataPos getProgram(int program) const;
    // Offset of instrument i's record (0 to 255, entry 250 + i), or nullPos when absent or
    // not fitting.
    DataPos getInstrument(int instrument) const;
    const std::uint8_t* instrumentData(int instrument) const;

    // --- Control opcodes (AdlibDriverControl.cpp) ---
    int snd_ret0x100(va_list& list);
    int snd_ret0x1983(va_list& list);
    int snd_initDriver(va_list& list);
    int snd_deinitDriver(va_list& list);
    int snd_setSoundData(va_list& list);
    int snd_unkOpcode1(va_list& list);
    int snd_startSong(va_list& list);
    int snd_isChannelPlaying(va_list& list);
    int snd_unkOpcode3(va_list& list);
    int snd_readByte(va_list& list);
    int snd_writeByte(va_list& list);
    int snd_getSoundTrigger(va_list& list);
    int snd_unkOpcode4(va_list& list);
    int snd_dummy(va_list& list);
    int snd_getNullvar4(va_list& list);
    int snd_setNullvar3(va_list& list);
    int snd_setFlag(va_list& list);
    int snd_clearFlag(va_list& list);

    // --- Byte code (AdlibDriverBytecode.cpp) ---
    int update_setRepeat(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_checkRepeat(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupProgram(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setNoteSpacing(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_jump(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_jumpToSubroutine(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_returnFromSubroutine(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setBaseOctave(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_stopChannel(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_playRest(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_writeAdlib(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupNoteAndDuration(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setBaseNote(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupSecondaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_stopOtherChannel(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_waitForEndOfProgram(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupInstrument(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupPrimaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_removePrimaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setBaseFreq(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupPrimaryEffect2(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setPriority(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback23(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback24(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setExtraLevel1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupDuration(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_playNote(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setFractionalNoteSpacing(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setTempo(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_removeSecondaryEffect1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setChannelTempo(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setExtraLevel3(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setExtraLevel2(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_changeExtraLevel2(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setAMDepth(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setVibratoDepth(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_changeExtraLevel1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback38(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback39(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_removePrimaryEffect2(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback41(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_resetToGlobalTempo(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_nop1(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setDurationRandomness(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_changeChannelTempo(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback46(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_nop2(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setupRhythmSection(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_playRhythmSection(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_removeRhythmSection(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback51(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback52(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback53(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setSoundTrigger(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int update_setTempoReset(DataPos& dataptr, Channel& channel, std::uint8_t value);
    int updateCallback56(DataPos& dataptr, Channel& channel, std::uint8_t value);

    // --- Notes, durations, instruments, levels (AdlibDriverNotes.cpp) ---
    void setupNote(std::uint8_t rawNote, Channel& channel, bool flag);
    void noteOn(Channel& channel);
    void setupDuration(std::uint8_t duration, Channel& channel);
    std::uint16_t getRandomNr();
    void setupInstrument(std::uint8_t regOffset, const std::uint8_t* dataptr, Channel& channel);
    // Instrument `instrument` into channel curChannel's voice, told to the logger first.
    void loadInstrument(std::uint8_t regOffset, int instrument, Channel& channel);
    std::uint8_t calculateOpLevel1(Channel& channel);
    std::uint8_t calculateOpLevel2(Channel& channel);
    void adjustVolume(Channel& channel);
    // Level change of channel `chan` requested by another channel's program.
    void adjustVolumeOf(int chan);

    // --- Effects and rhythm section (AdlibDriverEffects.cpp) ---
    void primaryEffect1(Channel& channel);
    void primaryEffect2(Channel& channel);
    void secondaryEffect1(Channel& channel);
    // Drum levels: for each drum selected by `drums`, writes its level register with the
    // value `level` computes from the drum's index.
    template <typename LevelFunction>
    void writeDrumLevels(std::uint8_t drums, LevelFunction level);

    std::uint8_t effectId(EffectFunction effect) const;
};

/*
 * Runs the driver's control commands: callback takes a command number with its arguments and calls
 * the table entry at that index, which reads its own arguments from the list. The commands work on
 * shared driver state, mainly the sound data pointer, the flags, the program queue and the
 * channels. Sound data has to be set before a song can be queued or a program's bytes read or
 * written. Songs are only queued here, not started.
 */
#include "FileClasses/adl/AdlibDriver.h"


// An entry's position is its opcode: snd_startSong stands at index 6 and snd_setFlag at 16, the
// numbers SoundAdlibPC.cpp passes. Moving or inserting an entry would send those calls to another
// function.
constexpr std::array<AdlibDriver::DriverOpcodeEntry, AdlibDriver::controlOpcodeCount> AdlibDriver::_opcodeList{{
    {&AdlibDriver::snd_ret0x100, "snd_ret0x100"},
    {&AdlibDriver::snd_ret0x1983, "snd_ret0x1983"},
    {&AdlibDriver::snd_initDriver, "snd_initDriver"},
    {&AdlibDriver::snd_deinitDriver, "snd_deinitDriver"},
    {&AdlibDriver::snd_setSoundData, "snd_setSoundData"},
    {&AdlibDriver::snd_unkOpcode1, "snd_unkOpcode1"},
    {&AdlibDriver::snd_startSong, "snd_startSong"},
    {&AdlibDriver::snd_isChannelPlaying, "snd_isChannelPlaying"},
    {&AdlibDriver::snd_unkOpcode3, "snd_unkOpcode3"},
    {&AdlibDriver::snd_readByte, "snd_readByte"},
    {&AdlibDriver::snd_writeByte, "snd_writeByte"},
    {&AdlibDriver::snd_getSoundTrigger, "snd_getSoundTrigger"},
    {&AdlibDriver::snd_unkOpcode4, "snd_unkOpcode4"},
    {&AdlibDriver::snd_dummy, "snd_dummy"},
    {&AdlibDriver::snd_getNullvar4, "snd_getNullvar4"},
    {&AdlibDriver::snd_setNullvar3, "snd_setNullvar3"},
    {&AdlibDriver::snd_setFlag, "snd_setFlag"},
    {&AdlibDriver::snd_clearFlag, "snd_clearFlag"},
}};

int AdlibDriver::callback(int opcode, ...) {
    if (opcode < 0 || opcode >= opcodeCount) {
        warnings.warn("AdlibDriver: calling unknown opcode '%d'", opcode);
        return 0;
    }
    va_list args;
    va_start(args, opcode);
    // Each handler pulls its arguments with va_arg, so the caller must pass exactly the types and
    // order it reads; nothing checks them.
    const int result = (this->*opcodeList[opcode].function)(args);
    va_end(args);
    return result;
}

int AdlibDriver::snd_ret0x100(va_list&) {
    return 0x100;
}

int AdlibDriver::snd_ret0x1983(va_list&) {
    return 0x1983;
}

int AdlibDriver::snd_initDriver(va_list&) {
    programQueueStart = programQueueEnd = 0;
    resetAdlibState();
    return 0;
}

int AdlibDriver::snd_deinitDriver(va_list&) {
    resetAdlibState();
    return 0;
}

int AdlibDriver::snd_setSoundData(va_list& list) {
    std::uint8_t* data = va_arg(list, std::uint8_t*);
    const int size = va_arg(list, int);
    // The caller owns the buffer; nothing is freed here. Other data is another song.
    warnings.report();
    // A null buffer and an empty one both end as a null pointer, so the other commands need to
    // test only the pointer.
    if (data == nullptr || size <= 0) {
        soundData = nullptr;
        soundDataSize = 0;
    } else {
        soundData = data;
        soundDataSize = size;
    }
    return 0;
}

int AdlibDriver::snd_unkOpcode1(va_list&) {
    warnings.warn("unimplemented snd_unkOpcode1");
    return 0;
}

int AdlibDriver::snd_startSong(va_list& list) {
    const int program = va_arg(list, int);
    if (soundData == nullptr)
        return 0;

    const std::uint32_t flagsBefore = flags;
    // The flag and the countdown are set before the program is looked up, so they change even when
    // the call returns without queuing anything.
    flags |= 8;
    startFlagCountdown = 1;

    const DataPos header = getProgram(program);
    if (header == nullPos)
        return 0;
    // Program 0 skips these tests. For others, flag 2 holds back programs whose first byte is 9
    // and flag 1 holds back the rest; with flags at 4, both kinds are queued.
    if (program != 0) {
        const bool controlChannel = dataByte(header) == 9;
        if (controlChannel && (flagsBefore & 2))
            return 0;
        if (!controlChannel && (flagsBefore & 1))
            return 0;
    }
    programQueue[programQueueEnd] = static_cast<std::uint8_t>(program);
    // The mask wraps the index only if programQueueSize is a power of two: with a size of 16,
    // index 15 is followed by 0.
    programQueueEnd = (programQueueEnd + 1) & (programQueueSize - 1);
    return 0;
}

int AdlibDriver::snd_isChannelPlaying(va_list& list) {
    return channelPlaying(va_arg(list, int)) ? 1 : 0;
}

// Stops one channel, or all of them when the value is negative, as SoundAdlibPC does with -1
// before it loads data. Values past the last channel do nothing.
int AdlibDriver::snd_unkOpcode3(va_list& list) {
    const int value = va_arg(list, int);
    if (value >= channelCount)
        return 0;
    const int first = value < 0 ? 0 : value;
    const int last = value < 0 ? channelCount - 1 : value;
    for (int chan = first; chan <= last; ++chan) {
        curChannel = chan;
        Channel& channel = channels[chan];
        channel.priority = 0;
        channel.dataPtr = nullPos;
        noteOff(channel);
    }
    return 0;
}

// Bytes come back as 0 to 255, so -1 is free to mean that there was no data, no such program or an
// index out of range.
int AdlibDriver::snd_readByte(va_list& list) {
    const int program = va_arg(list, int);
    const int index = va_arg(list, int);
    if (soundData == nullptr)
        return -1;
    const DataPos header = getProgram(program);
    if (header == nullPos) {
        warnings.warn("AdlibDriver::snd_readByte(): ptr == NULL!");
        return -1;
    }
    if (index < 0 || !fits(header + index, 1))
        return -1;
    return soundData[header + index];
}

// Changes the caller's own buffer and returns the byte that was there, so the change lasts until
// somebody writes the old value back.
int AdlibDriver::snd_writeByte(va_list& list) {
    const int program = va_arg(list, int);
    const int index = va_arg(list, int);
    const int value = va_arg(list, int);
    if (soundData == nullptr)
        return -1;
    const DataPos header = getProgram(program);
    if (header == nullPos || index < 0 || !fits(header + index, 1))
        return -1;
    const std::uint8_t old = soundData[header + index];
    soundData[header + index] = static_cast<std::uint8_t>(value);
    return old;
}

int AdlibDriver::snd_getSoundTrigger(va_list&) {
    return soundTrigger;
}

int AdlibDriver::snd_unkOpcode4(va_list&) {
    warnings.warn("unimplemented snd_unkOpcode4");
    return 0;
}

int AdlibDriver::snd_dummy(va_list&) {
    return 0;
}

int AdlibDriver::snd_getNullvar4(va_list&) {
    warnings.warn("unimplemented snd_getNullvar4");
    return 0;
}

int AdlibDriver::snd_setNullvar3(va_list&) {
    warnings.warn("unimplemented snd_setNullvar3");
    return 0;
}

// Adds bits without touching the others and returns the flags as they were: 1 with an argument of
// 4 becomes 5, and 1 is returned.
int AdlibDriver::snd_setFlag(va_list& list) {
    const std::uint32_t before = flags;
    flags |= static_cast<std::uint32_t>(va_arg(list, int));
    return static_cast<int>(before);
}

int AdlibDriver::snd_clearFlag(va_list& list) {
    const std::uint32_t before = flags;
    flags &= ~static_cast<std::uint32_t>(va_arg(list, int));
    return static_cast<int>(before);
}

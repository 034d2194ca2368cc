#pragma once

#include <string>

// The sound card, opened through the mixer for real-time playback exactly as the renderer
// needs it: at the rate it renders at, stereo, signed 16-bit.
//
// Sound libraries print their own diagnostics while they look for a card (ALSA lists every
// configuration it could not use): holding them back is the program's business. The sound
// library is told to leave the signals alone.
class AudioDevice {
public:
    explicit AudioDevice(int rate);
    ~AudioDevice() { close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const { return open; }
    // Why the device could not be opened.
    const std::string& errorText() const { return error; }
    void close();

private:
    bool open = false;
    std::string error;
};

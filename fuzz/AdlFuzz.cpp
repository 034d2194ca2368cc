// Fuzz target of the ADL sound file and its driver: the input is an ADL file. Loads it,
// starts one of its tracks and then a track named by an input byte, and renders a second
// of audio in all through the real OPL emulator at a low rate, in calls of varied sizes.
// The emulator runs at its own rate whatever the output rate, so the length of audio is
// what an execution costs.
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "FuzzCheck.h"

#include <SDL_rwops.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int rate = 11025;
constexpr int bytesPerFrame = 4;

struct RWopsCloser {
    void operator()(SDL_RWops* stream) const { SDL_RWclose(stream); }
};

// Every write carries the time of the tick that made it: never running backwards, never
// ahead of what has been rendered.
class TimeCheckingLogger final : public AdlibLogger {
public:
    explicit TimeCheckingLogger(const SoundAdlibPC& sound) : sound(sound) {}
    void logOPL(unsigned int time, unsigned char, unsigned char) override {
        FUZZ_CHECK(time >= last);
        FUZZ_CHECK(time == sound.getDriver().sampleTime);
        last = time;
    }

private:
    const SoundAdlibPC& sound;
    unsigned int last = 0;
};

bool anyChannelRuns(const AdlibDriver& driver) {
    return std::any_of(driver.channels.begin(), driver.channels.end(),
                       [](const AdlibDriver::Channel& c) { return c.dataPtr != AdlibDriver::nullPos; });
}

void render(SoundAdlibPC& sound, int frames, int chunkBytes) {
    std::vector<Uint8> buffer(static_cast<std::size_t>(chunkBytes));
    const std::uint32_t start = sound.getDriver().sampleTime;
    const int calls = frames * bytesPerFrame / chunkBytes;
    for (int i = 0; i < calls; ++i) {
        SoundAdlibPC::callback(&sound, buffer.data(), chunkBytes);
        FUZZ_CHECK(sound.isPlaying() == anyChannelRuns(sound.getDriver()));
    }
    FUZZ_CHECK(sound.getDriver().sampleTime - start == static_cast<std::uint32_t>(calls * (chunkBytes / bytesPerFrame)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // SDL makes no stream over zero bytes; the sound file then simply has no data.
    std::unique_ptr<SDL_RWops, RWopsCloser> stream(SDL_RWFromConstMem(data, static_cast<int>(size)));
    SoundAdlibPC sound(stream.get(), rate);
    FUZZ_CHECK(sound.hasSoundData() == (size >= SoundAdlibPC::trackTableSize));
    FUZZ_CHECK(sound.getDriver().soundDataSize == sound.getSoundDataSize());
    TimeCheckingLogger logger(sound);
    sound.setLogger(&logger);

    const std::vector<int> tracks = sound.getSubsongs();
    // Without a file the table is all zeros: every track then names program 0.
    const int first = tracks.empty() || size == 0 ? 0 : tracks[data[size - 1] % tracks.size()];
    const int second = size > 0 ? data[size / 2] : 255;

    sound.playTrack(static_cast<std::uint8_t>(first));
    render(sound, rate * 6 / 10, 256);
    sound.playTrack(static_cast<std::uint8_t>(second));
    Uint8 tiny[3];
    SoundAdlibPC::callback(&sound, tiny, 0);
    SoundAdlibPC::callback(&sound, tiny, 3); // less than a frame: nothing is rendered
    render(sound, rate * 4 / 10, 1100);
    sound.setLogger(nullptr);
    return 0;
}

#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/Copl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AdlibDriver;
class AdlibWarnings;

struct MixChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using MixChunkPtr = std::unique_ptr<Mix_Chunk, MixChunkDeleter>;

// One ADL music file in memory with the driver that plays it. Renders stereo signed 16-bit
// PCM at 72 driver ticks per second of output; `callback` has the signature of the mixer's
// music hook and serves real-time playback and offline rendering alike.
//
// Thread safety: in real-time playback `callback` runs on the mixer's audio thread while the
// main thread may ask `isPlaying` and replace the logger. Both go through atomics: the
// playing state is published by every rendering call and control operation, and a new
// logger is handed over at the start of the next rendering call, so it never changes in the
// middle of a write.
class SoundAdlibPC {
public:
    static constexpr int trackTableSize = static_cast<int>(AdlFile::trackTableSize);
    // The rate rendered at when no mixer says otherwise; also the VGM clock.
    static constexpr int defaultFrequency = 44100;

    // Plays `music`, taking its own copy of the sound data. Any number of objects may play
    // one AdlFile at the same time, on different threads.
    //
    // Takes frequency, format and channels from the open mixer. Without an open mixer, or
    // with a mixer that is not stereo 16-bit, the object refuses to render (and tells the
    // music's message handler why). The driver's warnings go to that handler too.
    explicit SoundAdlibPC(const AdlFile& music);
    // Renders at `frequency`, stereo 16-bit, without any audio device.
    SoundAdlibPC(const AdlFile& music, int frequency);
    // The same with a chip of the caller's (tests, tools that only need the driver's clock).
    SoundAdlibPC(const AdlFile& music, int frequency, std::unique_ptr<Copl> chip);

    // The same, loading the file from `stream` first (AdlFile::load), for music whose
    // messages go to `messages`. A file that cannot be loaded leaves the object without
    // sound data: it plays nothing (and `messages` hears why).
    explicit SoundAdlibPC(SDL_RWops* stream, const kestplay::MessageHandler& messages = {});
    SoundAdlibPC(SDL_RWops* stream, int frequency, const kestplay::MessageHandler& messages = {});
    SoundAdlibPC(SDL_RWops* stream, int frequency, std::unique_ptr<Copl> chip,
                 const kestplay::MessageHandler& messages = {});
    ~SoundAdlibPC();

    SoundAdlibPC(const SoundAdlibPC&) = delete;
    SoundAdlibPC& operator=(const SoundAdlibPC&) = delete;

    // Null means the do-nothing logger. Takes effect at the next rendering call.
    void setLogger(AdlibLogger* logger);

    void playTrack(std::uint8_t track) { play(track); }
    void play(std::uint8_t track);
    bool isPlaying() const { return playing.load(std::memory_order_acquire); }

    // The output scale: 128 leaves the samples unchanged. Limited to 0..128.
    void setVolume(int newVolume);
    int getVolume() const { return volume; }

    static void callback(void* userdata, Uint8* stream, int len);
    // Renders `frames` frames as callback() does, and the parts of the chip's output asked
    // for (Copl::Parts, 2 x frames values each), at the same volume.
    void renderParts(std::int16_t* stream, int frames, const Copl::Parts& parts);
    // Takes the music `frames` frames on as callback() does, with no samples asked for: the
    // driver runs its ticks and the chip keeps time (Copl::advance, with the parts asked
    // for). For passes that only need the driver's writes and state, or a chip that hands
    // its own samples on.
    void advance(int frames, const Copl::PartSet& parts = {});

    bool init();
    void haltTrack();
    void playSoundEffect(std::uint8_t track) { play(track); }
    void beginFadeOut() { play(1); }
    void unk1() { play(0); }
    void unk2() { play(0); }
    void process();

    std::vector<int> getSubsongs() const;
    MixChunkPtr getSubsong(int track);

    int getFrequency() const { return mixerFrequency; }
    bool canRender() const { return renderable; }
    bool hasSoundData() const { return soundData != nullptr; }
    // The driver, for tools and tests that need its clock or its state.
    const AdlibDriver& getDriver() const { return *driver; }
    // The song's warnings: silence() them for a pass whose messages nobody should see.
    AdlibWarnings& getWarnings();
    // The sound data as the driver sees it (track starts patch it in place).
    const std::uint8_t* getSoundData() const { return soundData.get(); }
    int getSoundDataSize() const { return soundDataSize; }

private:
    SoundAdlibPC(const AdlFile* music, int frequency, Uint16 format, int channels, bool fromMixer,
                 std::unique_ptr<Copl> chip);

    void internalLoadFile(const AdlFile* music);
    void render(Uint8* stream, int len);
    void renderFrames(std::int16_t* stream, int frames, const Copl::Parts* parts);
    // The driver's ticks over `frames` frames, the chip taken on between them by
    // `chipStep(first, n)`, frames first to first + n of the call.
    template <typename ChipStep>
    bool runFrames(int frames, ChipStep chipStep);
    void runTickIfDue();
    void applyVolume(std::int16_t* samples, int count) const;
    void publishPlaying();
    bool anyChannelPlaying() const;

    std::unique_ptr<AdlibDriver> driver;
    std::uint8_t trackTable[500] = {};
    std::unique_ptr<std::uint8_t[]> soundData;
    int soundDataSize = 0;
    int lastProgram = -1;
    std::uint8_t lastProgramByte1 = 0;
    std::uint8_t lastProgramByte3 = 0;
    int triggerCount = 0;
    const int* triggerPrograms = nullptr;
    int mixerChannels = 2;
    int mixerFrequency = defaultFrequency;
    Uint16 mixerFormat = AUDIO_S16LSB;
    bool trackStarted = false;
    int volume = 64;
    bool renderable = true;
    kestplay::MessageHandler messages;   // the music's

    std::atomic<bool> playing{false};
    std::atomic<AdlibLogger*> requestedLogger{&nullAdlibLogger};
};

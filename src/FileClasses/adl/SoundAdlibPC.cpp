/*
 * Plays a music file through the driver and renders it as stereo 16-bit frames. Starting a track
 * looks up its program and queues it in the driver; a rendering call then handles the sound
 * trigger and alternates driver ticks with chip output until its frames are done. The playing
 * state is published after a start, a halt and each rendering call. The driver reads sound data
 * owned here, so that data has to outlive its use by the driver.
 */
#include "FileClasses/adl/SoundAdlibPC.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "misc/exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Control opcodes of the driver used here.
enum DriverOpcode : int {
    // Each value is the index of the same-named entry in the driver's opcode table, and the two
    // have to change together.
    snd_initDriver = 2,
    snd_setSoundData = 4,
    snd_startSong = 6,
    snd_isChannelPlaying = 7,
    snd_unkOpcode3 = 8,
    snd_readByte = 9,
    snd_writeByte = 10,
    snd_getSoundTrigger = 11,
    snd_setFlag = 16,
};

constexpr int bytesPerFrame = 4; // stereo, signed 16-bit
constexpr std::size_t subsongLimit = 16 * 1024 * 1024;
constexpr int subsongStep = 1024;

void tell(const kestplay::MessageHandler& messages, const char* text) {
    if (messages)
        messages(kestplay::Message{kestplay::MessageKind::Notice, text});
}

} // namespace

SoundAdlibPC::SoundAdlibPC(const AdlFile& music) : SoundAdlibPC(&music, 0, 0, 0, true, nullptr) {}

SoundAdlibPC::SoundAdlibPC(const AdlFile& music, int frequency)
    : SoundAdlibPC(&music, frequency, AUDIO_S16LSB, 2, false, nullptr) {}

SoundAdlibPC::SoundAdlibPC(const AdlFile& music, int frequency, std::unique_ptr<Copl> chip)
    : SoundAdlibPC(&music, frequency, AUDIO_S16LSB, 2, false, std::move(chip)) {}

// The loaded file is a temporary that lives until the delegated constructor returns. That is long
// enough because internalLoadFile copies the track table and the sound data.
SoundAdlibPC::SoundAdlibPC(SDL_RWops* stream, const kestplay::MessageHandler& messages)
    : SoundAdlibPC(AdlFile::load(stream, messages).get(), 0, 0, 0, true, nullptr) {}

SoundAdlibPC::SoundAdlibPC(SDL_RWops* stream, int frequency, const kestplay::MessageHandler& messages)
    : SoundAdlibPC(AdlFile::load(stream, messages).get(), frequency, AUDIO_S16LSB, 2, false, nullptr) {}

SoundAdlibPC::SoundAdlibPC(SDL_RWops* stream, int frequency, std::unique_ptr<Copl> chip,
                           const kestplay::MessageHandler& messages)
    : SoundAdlibPC(AdlFile::load(stream, messages).get(), frequency, AUDIO_S16LSB, 2, false, std::move(chip)) {}

SoundAdlibPC::SoundAdlibPC(const AdlFile* music, int frequency, Uint16 format, int channels, bool fromMixer,
                           std::unique_ptr<Copl> chip) {
    // Taken first, so that the messages about the audio device below already reach the file's
    // handler.
    if (music != nullptr)
        messages = music->messages();
    if (fromMixer) {
        if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
            tell(messages, "SoundAdlibPC: the audio device is not open; this music cannot be rendered.");
            renderable = false;
            frequency = defaultFrequency;
            format = AUDIO_S16LSB;
            channels = 2;
        } else if (channels != 2 || SDL_AUDIO_BITSIZE(format) != 16 || !SDL_AUDIO_ISSIGNED(format)) {
            tell(messages, "SoundAdlibPC: the audio device is not stereo signed 16-bit; this music cannot be rendered.");
            renderable = false;
        }
    }
    mixerFrequency = frequency > 0 ? frequency : defaultFrequency;
    mixerFormat = format;
    mixerChannels = channels;

    driver = chip ? std::make_unique<AdlibDriver>(mixerFrequency, std::move(chip))
                  : std::make_unique<AdlibDriver>(mixerFrequency);
    init();
    internalLoadFile(music);
    publishPlaying();
}

SoundAdlibPC::~SoundAdlibPC() {
    // The driver points into the sound data, so it goes first.
    driver.reset();
    soundData.reset();
}

bool SoundAdlibPC::init() {
    driver->callback(snd_initDriver);
    driver->callback(snd_setFlag, 4);
    return true;
}

void SoundAdlibPC::internalLoadFile(const AdlFile* music) {
    if (music == nullptr)
        return;
    driver->warnings.sendTo(messages);
    // Stops all channels before the data is replaced, so none keeps a position that belongs to the
    // old data.
    driver->callback(snd_unkOpcode3, -1);
    const auto tracks = music->trackTable();
    std::copy(tracks.begin(), tracks.end(), trackTable);

    const auto sound = music->soundData();
    soundDataSize = static_cast<int>(sound.size());
    // At least one byte is allocated, but the driver is told the true size, and a size of 0 makes
    // it hold no data.
    soundData = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(sound.size(), 1));
    std::copy(sound.begin(), sound.end(), soundData.get());
    driver->callback(snd_setSoundData, soundData.get(), soundDataSize);
}

AdlibWarnings& SoundAdlibPC::getWarnings() {
    return driver->warnings;
}

void SoundAdlibPC::setLogger(AdlibLogger* logger) {
    // The request is only stored here; runFrames hands it to the driver at the start of a
    // rendering call, so the old logger can stay in use until then. Null becomes the null logger,
    // which leaves the driver a valid pointer.
    requestedLogger.store(logger != nullptr ? logger : &nullAdlibLogger, std::memory_order_release);
}

void SoundAdlibPC::setVolume(int newVolume) {
    volume = std::clamp(newVolume, 0, MIX_MAX_VOLUME);
}

// Queues the program of a track. An entry of 0xFF means there is none, and the call then changes
// nothing.
void SoundAdlibPC::play(std::uint8_t track) {
    const int program = trackTable[track];
    if (program == 0xFF || !soundData)
        return;

    // The old bytes go back before any are read. If the same program is started again, its lowered
    // bytes would otherwise be saved as the originals and sink further with each start.
    if (lastProgram != -1) {
        driver->callback(snd_writeByte, lastProgram, 1, static_cast<int>(lastProgramByte1));
        driver->callback(snd_writeByte, lastProgram, 3, static_cast<int>(lastProgramByte3));
        lastProgram = -1;
    }

    const int channel = driver->callback(snd_readByte, program, 0);
    // A negative result means the byte could not be read; programs with 9 as their first byte are
    // played unchanged.
    if (channel >= 0 && channel != 9) {
        // Music programs start a little softer and at a slightly lower priority than their
        // data says; the original bytes come back when the next track starts.
        lastProgram = program;
        lastProgramByte1 = static_cast<std::uint8_t>(driver->callback(snd_readByte, program, 1));
        lastProgramByte3 = static_cast<std::uint8_t>(driver->callback(snd_readByte, program, 3));

        // A byte 3 of 20 gives 43 * 255 = 10965, shifted down to 42, and 63 - 42 = 21 is written.
        // A byte 1 of 100 becomes 25500 >> 8 = 99.
        const std::int32_t product = (63 - lastProgramByte3) * 255;
        const auto u = static_cast<std::uint8_t>((static_cast<std::uint32_t>(product) >> 8) & 0xFF);
        driver->callback(snd_writeByte, program, 3, static_cast<int>(static_cast<std::uint8_t>(63 - u)));
        driver->callback(snd_writeByte, program, 1, (lastProgramByte1 * 255) >> 8);
    }

    driver->callback(snd_startSong, program);
    // The program is only queued so far, so this keeps the published state true until a rendering
    // call has run.
    trackStarted = true;
    publishPlaying();
}

// Nothing is silenced directly: track 0 is played twice, which queues its program if it has one.
// With trackStarted cleared, the published state depends on the channels alone.
void SoundAdlibPC::haltTrack() {
    play(0);
    play(0);
    trackStarted = false;
    publishPlaying();
}

bool SoundAdlibPC::anyChannelPlaying() const {
    bool any = false;
    // The call stands before the ||, so every channel is asked even after one was found playing.
    for (int channel = 0; channel <= 9; ++channel)
        any = driver->channelPlaying(channel) || any;
    return any;
}

void SoundAdlibPC::publishPlaying() {
    playing.store(trackStarted || anyChannelPlaying(), std::memory_order_release);
}

void SoundAdlibPC::process() {
    const auto trigger = static_cast<std::uint8_t>(driver->callback(snd_getSoundTrigger));
    // The table holds track numbers, not driver programs, so play looks them up once more.
    // Triggers 0 and 1 without an entry pass without a warning.
    if (trigger < triggerCount && triggerPrograms[trigger] != 0)
        play(static_cast<std::uint8_t>(triggerPrograms[trigger]));
    else if (trigger > 1)
        driver->warnings.warn("Unknown sound trigger %d", trigger);
}

void SoundAdlibPC::runTickIfDue() {
    if (driver->samplesTillTick != 0)
        return;
    driver->callback();
    driver->samplesTillTick = driver->samplesPerTick;
    // The remainder counts in 72nds of a sample. With a remainder of 30 the sum goes 30, 60, 90;
    // the third tick gets one extra sample and 18 is carried on, so the tempo does not drift.
    driver->tickRemainderAccumulator += driver->samplesPerTickRemainder;
    if (driver->tickRemainderAccumulator > 71) {
        driver->tickRemainderAccumulator -= 72;
        driver->samplesTillTick += 1;
    }
    // The next tick waits for the last write of this one to have its frame.
    const std::uint32_t busyUntil = driver->writeTimeline.firstFree();
    // At sample time 1000 with writes busy until 1900, a wait of 700 becomes 900. Comparing first
    // keeps the unsigned difference from wrapping.
    if (busyUntil > driver->sampleTime)
        driver->samplesTillTick =
            std::max(driver->samplesTillTick, static_cast<std::int32_t>(busyUntil - driver->sampleTime));
}

// The count is in samples, two for each frame. At half volume a sample of -3 becomes -1.
void SoundAdlibPC::applyVolume(std::int16_t* samples, int count) const {
    if (volume == MIX_MAX_VOLUME)
        return;
    for (int i = 0; i < count; ++i) {
        // Division truncates toward zero; the clamp guards the 16-bit range.
        const std::int32_t scaled = samples[i] * volume / MIX_MAX_VOLUME;
        samples[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(scaled, -32768, 32767));
    }
}

void SoundAdlibPC::render(Uint8* stream, int len) {
    // The length is in bytes; up to three bytes beyond the last whole frame are left untouched.
    renderFrames(reinterpret_cast<std::int16_t*>(stream), std::max(len, 0) / bytesPerFrame, nullptr);
}

void SoundAdlibPC::renderParts(std::int16_t* stream, int frames, const Copl::Parts& parts) {
    renderFrames(stream, frames, &parts);
}

// False, with nothing run, when the object cannot render.
template <typename ChipStep>
bool SoundAdlibPC::runFrames(int frames, ChipStep chipStep) {
    driver->logger = requestedLogger.load(std::memory_order_acquire);
    // The trigger is handled even when nothing can be rendered.
    process();
    if (!renderable) {
        trackStarted = false;
        publishPlaying();
        return false;
    }
    int done = 0;
    while (done < frames) {
        runTickIfDue();
        // A step never crosses a tick: with 700 frames left before it, a call for 1024 runs 700,
        // ticks, and goes on with at most 324. A tick has to leave samplesTillTick above 0, or the
        // loop would not move on.
        const int n = std::min(frames - done, driver->samplesTillTick);
        driver->samplesTillTick -= n;
        chipStep(done, n);
        done += n;
        driver->sampleTime += static_cast<std::uint32_t>(n);
    }
    // A queued program has had its chance to start by now, so from here the channels alone tell
    // whether music is playing.
    trackStarted = false;
    publishPlaying();
    return true;
}

void SoundAdlibPC::renderFrames(std::int16_t* stream, int frames, const Copl::Parts* parts) {
    frames = std::max(frames, 0);
    const bool ran = runFrames(frames, [&](int first, int n) {
        if (parts != nullptr)
            driver->opl->updateParts(stream + 2 * first, n, parts->from(static_cast<std::size_t>(first)));
        else
            driver->opl->update(stream + 2 * first, n);
    });
    if (!ran) {
        if (frames > 0)
            std::memset(stream, 0, static_cast<std::size_t>(frames) * bytesPerFrame);
        return;
    }
    applyVolume(stream, 2 * frames);
    if (parts != nullptr) {
        // Only the pointers are copied, so the volume is applied in the caller's own part buffers,
        // just as in the main output.
        Copl::Parts scaled = *parts;
        for (short** buffer : scaled.all())
            if (*buffer != nullptr)
                applyVolume(*buffer, 2 * frames);
    }
}

// Triggers and ticks run as they do in rendering, so a later render continues from the right
// place; there is no buffer to scale.
void SoundAdlibPC::advance(int frames, const Copl::PartSet& parts) {
    runFrames(std::max(frames, 0), [&](int, int n) { driver->opl->advance(n, parts); });
}

void SoundAdlibPC::callback(void* userdata, Uint8* stream, int len) {
    static_cast<SoundAdlibPC*>(userdata)->render(stream, len);
}

std::vector<int> SoundAdlibPC::getSubsongs() const {
    std::vector<int> tracks;
    for (int track = 0; track < trackTableSize; ++track)
        if (trackTable[track] != 0xFF)
            tracks.push_back(track);
    return tracks;
}

// Decodes by playing the track on this object, so whatever it was playing is affected. The result
// is an independent chunk owned by the caller.
MixChunkPtr SoundAdlibPC::getSubsong(int track) {
    playTrack(static_cast<std::uint8_t>(track));

    std::vector<Uint8> pcm;
    std::vector<Uint8> step(subsongStep);
    for (;;) {
        callback(this, step.data(), subsongStep);
        pcm.insert(pcm.end(), step.begin(), step.end());
        const bool silent = std::all_of(step.begin(), step.end(), [](Uint8 b) { return b == 0; });
        // Both conditions are needed: a pause in a running song is silent too, and notes can ring
        // on after the channels have ended. The last silent step stays in the result.
        if (!isPlaying() && silent)
            break;
        // Ends songs that loop forever; at 44100 Hz the limit is about 95 seconds.
        if (pcm.size() >= subsongLimit) {
            tell(messages, "SoundAdlibPC::getSubsong(): Decoding aborted after 16MB have been decoded.");
            break;
        }
    }

    // The mixer frees the chunk and its samples with SDL_free when `allocated` is set.
    auto* samples = static_cast<Uint8*>(SDL_malloc(pcm.size()));
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (samples == nullptr || chunk == nullptr) {
        // Either allocation may have succeeded, and SDL_free accepts null, so both are released.
        SDL_free(samples);
        SDL_free(chunk);
        THROW(std::runtime_error, "Cannot allocate memory!");
    }
    std::memcpy(samples, pcm.data(), pcm.size());
    chunk->allocated = 1;
    chunk->abuf = samples;
    chunk->alen = static_cast<Uint32>(pcm.size());
    chunk->volume = MIX_MAX_VOLUME;
    return MixChunkPtr(chunk);
}

/*
 * Reads files out of the demo archive and plays single tracks from raw sound data, giving tests
 * either the chip register writes or the rendered samples. The writes come from the driver running
 * on a silent chip, with a logger noting each write and its frame. The samples, mixed or split by
 * voice, come from the track renderer, following a plan that both sample functions build the same
 * way. The list of set-up writes also fixes the frame from which the song's first write is
 * counted.
 */
#include "DemoSoundtrack.h"

#include "FileClasses/adl/CWemuopl.h"

#include "FileClasses/Pakfile.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "RecordingLogger.h"
#include "FileClasses/adl/SilentOpl.h"
#include "RecordingOpl.h"
#include "SoundFixtures.h"
#include "music/MusicTracks.h"
#include "music/LoopFinder.h"
#include "render/TrackRenderer.h"

#include <algorithm>
#include <limits>

#ifndef KESTPLAY_BINARY_DIR
// Without a directory from the build, the archive is looked for in the working directory.
#define KESTPLAY_BINARY_DIR "."
#endif

std::string demoArchivePath() {
    return std::string(KESTPLAY_BINARY_DIR) + "/SOUND.PAK";
}

Bytes demoFile(const std::string& name) {
    Pakfile archive(demoArchivePath());
    StreamHandle stream = archive.openFile(name);
    Bytes bytes(static_cast<std::size_t>(SDL_RWsize(stream.get())));
    SDL_RWread(stream.get(), bytes.data(), 1, bytes.size());
    return bytes;
}

std::vector<VgmWrite> referenceWrites(const Bytes& adlFile, int track, std::uint32_t maxFrames) {
    auto stream = fixtures::memoryStream(adlFile);
    SoundAdlibPC sound(stream.get(), 44100, std::make_unique<SilentOpl>());
    RecordingLogger logger;
    sound.setLogger(&logger);
    sound.playTrack(static_cast<std::uint8_t>(track));
    Uint8 buffer[256];
    // The limit is checked only between calls, so the last buffer can carry the log past
    // maxFrames. The samples in the buffer are dropped; only the logged writes count.
    while (sound.isPlaying() && sound.getDriver().sampleTime < maxFrames)
        SoundAdlibPC::callback(&sound, buffer, sizeof buffer);

    std::vector<VgmWrite> writes;
    // Set-up writes sit one frame apart from frame 0, so the last of the 30 is on frame 29. A song
    // write logged on frame 30 thus gets distance 1, and each later one is measured from the write
    // before it.
    auto previous = static_cast<std::uint32_t>(chipSetupWrites().size() - 1);
    for (std::size_t i = 0; i < logger.writes.size(); ++i) {
        writes.push_back({logger.frames[i] - previous, logger.writes[i].reg, logger.writes[i].val});
        previous = logger.frames[i];
    }
    return writes;
}

namespace {

// The song's own plan, as the audio of `play -W` has it but without a fade.
RenderPlan playedPlan(const AdlFile& music, int track) {
    RenderOptions options;
    // With this many passes and no fade, it is the caller's frame count that cuts a looping song
    // short.
    options.loops = std::numeric_limits<int>::max();
    options.fadeSeconds = 0;
    return planRender(findSongShape(music, track, musicRate, framesOf(options.timeLimit, musicRate)), options,
                      musicRate);
}

} // namespace

std::vector<std::int16_t> referenceAudio(const Bytes& adlFile, int track, std::uint32_t frames, int rate,
                                         DacFormat dac) {
    auto stream = fixtures::memoryStream(adlFile);
    const auto music = AdlFile::load(stream.get());
    const RenderPlan plan = playedPlan(*music, track);
    const MusicTrackEntry row{MUSIC_PEACE, "", track, ""};
    TrackRenderer renderer(row, *music, plan, {}, 1.0, rate, dac);
    std::vector<std::int16_t> samples(2 * audioFrameAt(frames, rate));
    std::size_t made = 0;
    while (made < samples.size() / 2 && !renderer.finished())
        made += renderer.render(samples.data() + 2 * made, static_cast<std::uint32_t>(samples.size() / 2 - made));
    // A song that ends early leaves the buffer partly filled; the unused rest is cut off.
    samples.resize(2 * made);
    return samples;
}

ReferenceParts referenceParts(const Bytes& adlFile, int track, std::uint32_t frames, int rate, DacFormat dac) {
    auto stream = fixtures::memoryStream(adlFile);
    const auto music = AdlFile::load(stream.get());
    const RenderPlan plan = playedPlan(*music, track);
    const MusicTrackEntry row{MUSIC_PEACE, "", track, ""};
    TrackRenderer::Outputs outputs;
    outputs.apart = oplvoice::VoiceSet::all();
    TrackRenderer renderer(row, *music, plan, outputs, 1.0, rate, dac);
    const std::size_t length = audioFrameAt(frames, rate);
    ReferenceParts parts;
    parts.mix.resize(2 * length);
    for (auto& voice : parts.voices)
        voice.resize(2 * length);
    std::size_t made = 0;
    while (made < length && !renderer.finished()) {
        Copl::Parts buffers;
        // The voice pointers must advance with the mix, two samples a frame, so they are set again
        // before each call. The vectors keep their full size until the loop is done.
        for (std::size_t v = 0; v < parts.voices.size(); ++v)
            buffers.voices[v] = parts.voices[v].data() + 2 * made;
        made += renderer.render(parts.mix.data() + 2 * made, static_cast<std::uint32_t>(length - made), buffers);
    }
    parts.mix.resize(2 * made);
    for (auto& voice : parts.voices)
        voice.resize(2 * made);
    return parts;
}

// The entry count matters too: referenceWrites takes the last set-up frame from it, so each entry
// after the first must keep distance 1.
const std::vector<VgmWrite>& chipSetupWrites() {
    // One frame apart, the first at frame 0.
    static const std::vector<VgmWrite> writes{
        {0, 0x01, 0x20}, {1, 0x08, 0x00}, {1, 0xBD, 0x00},
        {1, 0x52, 0x3F}, {1, 0x55, 0x3F}, {1, 0x51, 0x3F}, {1, 0x54, 0x3F}, {1, 0x50, 0x3F}, {1, 0x53, 0x3F},
        {1, 0x4A, 0x3F}, {1, 0x4D, 0x3F}, {1, 0x49, 0x3F}, {1, 0x4C, 0x3F}, {1, 0x48, 0x3F}, {1, 0x4B, 0x3F},
        {1, 0x42, 0x3F}, {1, 0x45, 0x3F}, {1, 0x41, 0x3F}, {1, 0x44, 0x3F}, {1, 0x40, 0x3F}, {1, 0x43, 0x3F},
        {1, 0xB0, 0x00}, {1, 0xB1, 0x00}, {1, 0xB2, 0x00}, {1, 0xB3, 0x00}, {1, 0xB4, 0x00},
        {1, 0xB5, 0x00}, {1, 0xB6, 0x00}, {1, 0xB7, 0x00}, {1, 0xB8, 0x00},
    };
    return writes;
}

#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "render/RenderPlan.h"
#include "render/TrackRenderer.h"
#include "recording/AudioFileWriter.h"
#include "recording/Gd3Tag.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VGMrecorder;

// Frames of music time as "m:ss.mmm", as the tags and the rip's info text give lengths.
std::string durationText(std::uint32_t frames);

// What audio at `rate` from the chip's samples in `dac`'s format is, for tags and info
// texts: "48000 Hz 16-bit stereo, band-limited from the chip's 49716 Hz by libsoxr (high
// quality); DAC: the OPL2's format (10-bit mantissa, 3-bit exponent)"; the linear sum is
// the text without the DAC.
std::string audioDescription(int rate, DacFormat dac);

// Where one offline render goes: a VGM recording, an audio file, or both; and stems, an
// audio file for each voice alone (null: not wanted).
struct OfflineOutputs {
    VGMrecorder* recorder = nullptr;
    AudioFileWriter* audio = nullptr;
    std::array<AudioFileWriter*, oplvoice::count> stems{};

    bool anyStem() const;
};

// How a render is watched and called off; both run on the rendering thread.
struct RenderControl {
    std::function<bool()> stopRequested;                   // asked before every step
    std::function<void(std::uint32_t frames)> progress;    // frames rendered so far, after every step
};

// One track rendered offline, as fast as the machine allows, from its music loaded once.
// Finding the song's shape (the loop search, no synthesis) comes first and settles the
// plan; the outputs, which may depend on it, are then opened by the caller and rendered
// into by render(), through the track renderer that real-time playback plays from too.
//
// Several renders may run at once on different threads, sharing the music.
class OfflineRender {
public:
    OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                  RenderControl control = {});
    // The same for a song whose shape was found before (with the same time limit).
    OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                  RenderControl control, const SongShape& shape);

    // The loop search that the first constructor runs.
    static SongShape findShape(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                               const std::function<bool()>& cancel = {});

    const RenderPlan& getPlan() const { return plan; }
    // What the audio file needs to know before its first sample: how long it may get, the
    // loop it carries, its tags.
    AudioFileWriter::Setup audioSetup() const;

    // Renders into the outputs and tags the recording; the caller finishes the files.
    RenderOutcome render(const OfflineOutputs& outputs);

    // The recording's GD3 tag for what the render made.
    static Gd3Tag recordingTag(const MusicTrackEntry& row, const RenderOutcome& outcome);

private:
    const MusicTrackEntry& row;
    std::shared_ptr<const AdlFile> music;
    RenderControl control;
    RenderPlan plan;
    double volume;
    int rate;
    DacFormat dac;
    oplvoice::VoiceSet heard;
};

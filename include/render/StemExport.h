#pragma once

#include "render/OfflineRender.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputSet.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The stems of one track: an audio file for each voice alone, as the chip sounds it while
// it plays the whole song (every write made, every voice computed; only the output is
// taken apart), in the audio's format, with the audio's length, loop and fade. A voice
// whose output never rises above what an idle chip gives (at most SilenceWatch's
// inaudible level, below -63 dBFS: the -1s of silent operators) gets no file.
//
// At the chip's rate, through the linear sum, the stems add up to the mix exactly, in the
// fade too (each takes its share of the faded sum), the idle -1s of the voices without a
// file and the mix's clamp to 16 bits apart; at another rate each stem is converted on its
// own, so the sum is the mix within their rounding.
//
// The files are made in the caller's OutputSet, which commits them (with the track's other
// files, say) once they are complete.
class StemExport {
public:
    // `pathOf` names voice v's file.
    StemExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
               AudioFileWriter::Format format, std::function<std::string(int voice)> pathOf, RenderControl control,
               const SongShape& shape, OutputSet& files);

    // Creates a file for every voice; false, with the reason in errors(), when one cannot be
    // (or one is refused: it is a file the run reads, or another of its outputs).
    bool open();
    const RenderOutcome& render();
    // Completes the files; those of the voices that never sounded leave the set. False when
    // writing failed, when every file leaves it, as when the render was stopped early and
    // `keepInterrupted` is false.
    bool finish(bool keepInterrupted = true);

    // The voices with a file, once finished (and committed).
    oplvoice::VoiceSet kept() const { return keptVoices; }
    const std::vector<std::string>& errors() const { return errorLines; }

private:
    const MusicTrackEntry& row;
    AudioFileWriter::Format format;
    std::function<std::string(int)> pathOf;
    OfflineRender offline;
    OutputSet& files;
    std::array<OutputFile*, oplvoice::count> voiceFiles{};
    std::array<AudioFileWriter, oplvoice::count> writers;
    RenderOutcome outcome;
    oplvoice::VoiceSet keptVoices;
    std::vector<std::string> errorLines;
};

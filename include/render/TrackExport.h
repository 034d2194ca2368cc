#pragma once

#include "render/OfflineRender.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputFiles.h"
#include "recording/VGMrecorder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One track rendered offline into its files: a VGM (".vgz": compressed) recording, an
// audio file in the format its name asks for, or both. Opens the files, renders, finishes
// them; whatever fails is described in errors(), one line each, and the files this export
// created are removed again. `play -V/-W` and the rip both export through it.
class TrackExport {
public:
    struct Paths {
        std::optional<std::string> vgm;
        std::optional<std::string> audio;   // its format must be one AudioFileWriter knows
    };

    TrackExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                Paths paths, RenderControl control = {});

    // The song's shape, when it was found before: open() then skips the loop search.
    void useShape(const SongShape& shape) { knownShape = shape; }

    // Creates the files and plans the render (the loop search runs here). False when a
    // file cannot be opened, or when both names turn out to be one file (usageError()).
    bool open();
    // Renders the track into the open files.
    const RenderOutcome& render();
    // Completes the files. False when writing failed; the files are then removed, as they
    // are when `keepInterrupted` is false and the render was stopped early.
    bool finish(bool keepInterrupted = true);

    bool usageError() const { return bothOneFile; }
    const std::vector<std::string>& errors() const { return errorLines; }
    const RenderOutcome& getOutcome() const { return outcome; }
    // The plan, once open() has made it; null before.
    const RenderPlan* getPlan() const { return offline ? &offline->getPlan() : nullptr; }

private:
    void fail(const std::string& line);

    const MusicTrackEntry& row;
    std::shared_ptr<const AdlFile> music;
    RenderOptions options;
    Paths paths;
    AudioFileWriter::Format audioFormat = AudioFileWriter::Format::Wav;
    RenderControl control;

    // Declared before the writers: when the export goes, they close their files first.
    OutputFiles files;
    VGMrecorder recorder;
    AudioFileWriter audio;
    std::optional<SongShape> knownShape;
    std::unique_ptr<OfflineRender> offline;
    RenderOutcome outcome;
    std::vector<std::string> errorLines;
    bool bothOneFile = false;
};

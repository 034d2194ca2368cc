#pragma once

#include "render/OfflineRender.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputSet.h"
#include "recording/VGMrecorder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One track rendered offline into its files: a VGM (".vgz": compressed) recording, an
// audio file in the format its name asks for, or both. Opens the files, renders, finishes
// them; whatever fails is described in errors(), one line each. The files are made under
// temporary names and put in place together once both are complete, so a run that fails
// leaves the files it would have replaced as they were. `play -V/-W` and the rip both
// export through it. No output may be a file the run reads, nor both outputs one file.
//
// The files are those of an OutputSet of the export's own, or of one the caller shares
// with other exports of one run: the caller then commits them all together.
class TrackExport {
public:
    struct Paths {
        std::optional<std::string> vgm;
        std::optional<std::string> audio;   // its format must be one AudioFileWriter knows
        // Files the run reads (the archives, the music file): no output may be one of them.
        std::vector<std::string> inputs;
    };

    // With `shared`, the files are made in that set (whose inputs count then) and finish()
    // leaves committing them to its owner.
    TrackExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                Paths paths, RenderControl control = {}, OutputSet* shared = nullptr);

    // The song's shape, when it was found before: open() then skips the loop search.
    void useShape(const SongShape& shape) { knownShape = shape; }

    // Creates the files and plans the render (the loop search runs here). False when a
    // file cannot be opened, or when an output is refused (refusal()).
    bool open();
    // Renders the track into the open files.
    const RenderOutcome& render();
    // Completes the files and puts them in place (with a shared set: only completes what
    // the writers write). False when writing failed; the files are then dropped, as they
    // are when `keepInterrupted` is false and the render was stopped early.
    bool finish(bool keepInterrupted = true);

    // The refusal of a VGM file and an audio file that name one file: "The VGM file and
    // the FLAC file must differ.".
    static std::string sameFileMessage(AudioFileWriter::Format audio);

    // Why an output was refused before anything was written: both name one file, or one
    // is an input of the run. Empty when none was.
    const std::string& refusal() const { return refused; }
    const std::vector<std::string>& errors() const { return errorLines; }
    // What the user is to know of files that were written: a recording cut at the largest
    // size a VGM file can have. One line each.
    const std::vector<std::string>& notices() const { return noticeLines; }
    bool recordingCut() const { return cut; }
    const RenderOutcome& getOutcome() const { return outcome; }
    // The plan, once open() has made it; null before.
    const RenderPlan* getPlan() const { return offline ? &offline->getPlan() : nullptr; }

private:
    void fail(const std::string& line);
    bool cannotCreate();
    std::string vgmWriteError() const;
    void dropFiles();
    AudioFileWriter::Setup audioSetup();

    const MusicTrackEntry& row;
    std::shared_ptr<const AdlFile> music;
    RenderOptions options;
    Paths paths;
    AudioFileWriter::Format audioFormat = AudioFileWriter::Format::Wav;
    RenderControl control;

    // Declared before the writers: when the export goes, they close their files first.
    std::unique_ptr<OutputSet> ownFiles;
    OutputSet& files;
    OutputFile* vgmFile = nullptr;
    OutputFile* audioFile = nullptr;
    VGMrecorder recorder;
    AudioFileWriter audio;
    std::optional<SongShape> knownShape;
    std::unique_ptr<OfflineRender> offline;
    RenderOutcome outcome;
    std::vector<std::string> errorLines;
    std::vector<std::string> noticeLines;
    std::string refused;
    bool cut = false;
};

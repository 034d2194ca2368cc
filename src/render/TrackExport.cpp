/*
 * Renders one song into a VGM file, an audio file or both, in a single pass. open() checks both
 * paths, creates the files and builds the renderer, so it must succeed before render(), which
 * stores the outcome that finish() reads and corrects. finish() closes both writers, then drops
 * the files or, when this object owns the output set, commits them. Failures gather as error
 * lines, while a refused path is kept apart in its own message.
 */
#include "render/TrackExport.h"

#include "misc/string_util.h"
#include "recording/VGMwriter.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* vgmKind = "VGM";

} // namespace

// Without a shared set the object makes its own and commits it in finish(). The set is built from
// this->paths and this->control because the parameters of those names have already been moved
// from, so both members must be initialised before it.
TrackExport::TrackExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                         Paths paths, RenderControl control, OutputSet* shared)
    : row(row), music(std::move(music)), options(options), paths(std::move(paths)), control(std::move(control)),
      ownFiles(shared ? nullptr : std::make_unique<OutputSet>(this->paths.inputs, this->control.stopRequested)),
      files(shared ? *shared : *ownFiles) {
    // An audio path whose format is not recognised falls back to Wav.
    if (this->paths.audio)
        audioFormat = AudioFileWriter::formatOf(*this->paths.audio).value_or(AudioFileWriter::Format::Wav);
}

std::string TrackExport::sameFileMessage(AudioFileWriter::Format audio) {
    return std::string("The VGM file and the ") + AudioFileWriter::formatName(audio) + " file must differ.\n";
}

void TrackExport::fail(const std::string& line) {
    errorLines.push_back(line);
}

// The set refused the file or could not make it. Refusals of inputs were asked before
// either file was made, so a refusal now is of the two outputs as one file.
bool TrackExport::cannotCreate() {
    if (!files.refused().empty())
        refused = sameFileMessage(audioFormat);
    else if (!files.errors().empty())
        fail(files.errors().back());
    return false;
}

bool TrackExport::open() {
    const char* audioKind = AudioFileWriter::formatName(audioFormat);
    // Asked before either output is touched: replacing an archive the run reads would lose it.
    for (const auto& [kind, path] : {std::pair{vgmKind, paths.vgm}, std::pair{audioKind, paths.audio}}) {
        // The first refusal stands: once the VGM path is refused, the audio path is not asked
        // about.
        if (path && refused.empty())
            refused = files.refusal(kind, *path);
    }
    if (!refused.empty())
        return false;
    if (paths.vgm) {
        // The header is written last, at the start: a pipe gets the file from a spool.
        vgmFile = files.create(vgmKind, *paths.vgm, true);
        if (!vgmFile)
            return cannotCreate();
        if (!recorder.writeInto(vgmFile->descriptor(), VGMwriter::isCompressedName(paths.vgm->c_str()))) {
            fail(fmt::format("Cannot open VGM file '{}': {}", printable(*paths.vgm), std::strerror(errno)));
            return false;
        }
    }
    if (paths.audio) {
        audioFile = files.create(audioKind, *paths.audio);
        if (!audioFile)
            return cannotCreate();
        if (!audio.open(audioFile->descriptor(), audioFormat)) {
            fail(fmt::format("Cannot open {} file '{}': {}", audioKind, printable(*paths.audio), audio.errorText()));
            return false;
        }
    }
    // Built before the audio writer starts, because audioSetup() asks it for the setup and the
    // plan.
    offline = knownShape ? std::make_unique<OfflineRender>(row, music, options, control, *knownShape)
                         : std::make_unique<OfflineRender>(row, music, options, control);
    if (paths.audio && !audio.start(audioSetup())) {
        fail(fmt::format("Cannot write {} file '{}': {}", audioKind, printable(*paths.audio), audio.errorText()));
        return false;
    }
    return true;
}

// A stream's header tells its length before the first sample: for a song that ends, whose
// tail is found by listening, a silent render finds it first.
AudioFileWriter::Setup TrackExport::audioSetup() {
    AudioFileWriter::Setup setup = offline->audioSetup();
    if (audioFile->canSeek())
        return setup;
    // The output cannot seek, so the length must be right from the start. A cancelled shape gives
    // 0 frames; a song that ends costs a whole extra render with no outputs, whose recordingFrames
    // count gives the length; any other ending takes the planned audio end.
    const RenderPlan& plan = offline->getPlan();
    if (plan.shape.cancelled)
        setup.frames = 0;
    else if (plan.ending == RenderPlan::Ending::Ends)
        setup.frames = plan.audioUpTo(offline->render({}).recordingFrames, options.rate);
    else
        setup.frames = plan.audioUpTo(plan.audioEnd, options.rate);
    return setup;
}

const RenderOutcome& TrackExport::render() {
    OfflineOutputs outputs;
    outputs.recorder = paths.vgm ? &recorder : nullptr;
    outputs.audio = paths.audio ? &audio : nullptr;
    outcome = offline->render(outputs);
    return outcome;
}

std::string TrackExport::vgmWriteError() const {
    if (vgmFile && !vgmFile->spoolPlace().empty())
        return fmt::format("its spool in {} cannot be written (nothing was sent to it): {}", vgmFile->spoolPlace(),
                           recorder.errorText());
    return recorder.errorText();
}

void TrackExport::dropFiles() {
    for (OutputFile* file : {vgmFile, audioFile})
        if (file)
            files.drop(file);
    // Cleared so that a later call finds nothing to drop twice.
    vgmFile = audioFile = nullptr;
}

bool TrackExport::finish(bool keepInterrupted) {
    bool written = true;
    const char* audioKind = AudioFileWriter::formatName(audioFormat);
    if (!recorder.finish()) {
        fail(fmt::format("Cannot write VGM file '{}': {}", printable(*paths.vgm), vgmWriteError()));
        written = false;
    } else if (recorder.sizeLimitReached()) {
        // Reaching the size limit is not a failure: written stays true and the shortened file is
        // kept. The outcome takes the recorder's own sample count, since the render went on past
        // the cut.
        cut = true;
        outcome.recordingCut = true;
        outcome.recordingFrames = recorder.recordedSamples();
        noticeLines.push_back(fmt::format("The VGM file '{}' was cut after {}: a VGM file holds at most 4 GiB.",
                                          printable(*paths.vgm), durationText(outcome.recordingFrames)));
    }
    // Finished even when the VGM file has failed, so that both errors are told.
    if (paths.audio && !audio.finish()) {
        fail(fmt::format("Cannot write {} file '{}': {}", audioKind, printable(*paths.audio), audio.errorText()));
        written = false;
    }
    // The two outputs share one fate: if either fails, both are dropped. An interrupted run that
    // is not to be kept drops them as well, but returns true.
    if (!written || (!keepInterrupted && outcome.interrupted)) {
        dropFiles();
        return written;
    }
    // The files of a shared set wait for its owner to commit them.
    if (!ownFiles)
        return true;
    // Earlier errors in the set may have been reported already, so just those that commit() adds
    // are copied: with 2 before and 3 after, the third alone.
    const std::size_t before = ownFiles->errors().size();
    if (ownFiles->commit())
        return true;
    errorLines.insert(errorLines.end(), ownFiles->errors().begin() + static_cast<std::ptrdiff_t>(before),
                      ownFiles->errors().end());
    return false;
}

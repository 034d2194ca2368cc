/*
 * Exports one track to a VGM file, an audio file or both, from one offline render. open() turns
 * down unsuitable outputs, creates the files, builds the renderer and starts the audio writer;
 * render() feeds the outputs that were asked for; finish() completes them and commits or discards
 * the files. The calls must come in that order, since render() needs the renderer made by open(),
 * and finish() reads the outcome stored by render(). Refusals are told in refused, other failures
 * in errorLines.
 */
#include "render/TrackExport.h"

#include "recording/VGMwriter.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* vgmKind = "VGM";

} // namespace

TrackExport::TrackExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                         Paths paths, RenderControl control)
    : row(row), music(std::move(music)), options(options), paths(std::move(paths)), control(std::move(control)) {
    // A path whose format is not recognised is written as WAV.
    if (this->paths.audio)
        audioFormat = AudioFileWriter::formatOf(*this->paths.audio).value_or(AudioFileWriter::Format::Wav);
}

void TrackExport::fail(const std::string& line) {
    errorLines.push_back(line);
}

// Asked before the output is touched: replacing an archive the run reads would lose it.
bool TrackExport::refuseInputs(const std::string& kind, const std::string& path) {
    const auto identity = identityOf(path);
    // A path without an identity cannot be matched with an input, and standard output is exempt
    // from the check.
    if (!identity || path == OutputFile::standardOutputName)
        return false;
    for (const std::string& input : paths.inputs) {
        // Identities are compared instead of path strings, so an input can be recognised under
        // another spelling of its path.
        if (identityOf(input) == identity) {
            refused = fmt::format("The {} file '{}' is '{}', which this run reads its music from.\n", kind, path, input);
            return true;
        }
    }
    return false;
}

bool TrackExport::open() {
    const char* audioKind = AudioFileWriter::formatName(audioFormat);
    // Both paths are checked before either file is created, so a refused audio path leaves the VGM
    // path untouched as well.
    if ((paths.vgm && refuseInputs(vgmKind, *paths.vgm)) || (paths.audio && refuseInputs(audioKind, *paths.audio)))
        return false;
    if (paths.vgm) {
        if (!vgmFile.create(*paths.vgm) ||
            !recorder.writeInto(vgmFile.descriptor(), VGMwriter::isCompressedName(paths.vgm->c_str()))) {
            fail(fmt::format("Cannot open VGM file '{}': {}", *paths.vgm,
                             vgmFile.errorText().empty() ? std::strerror(errno) : vgmFile.errorText()));
            return false;
        }
    }
    if (paths.audio) {
        if (!audioFile.create(*paths.audio) || !audio.open(audioFile.descriptor(), audioFormat)) {
            fail(fmt::format("Cannot open {} file '{}': {}", audioKind, *paths.audio,
                             audioFile.errorText().empty() ? audio.errorText() : audioFile.errorText()));
            return false;
        }
        // Caught here rather than by name: a hard link, or a symbolic link to a file that
        // does not exist yet.
        if (paths.vgm && audioFile.sameFileAs(vgmFile)) {
            refused = sameFileMessage;
            return false;
        }
    }
    // Must come before audio.start(): audioSetup() asks this renderer for the setup and the plan.
    offline = knownShape ? std::make_unique<OfflineRender>(row, music, options, control, *knownShape)
                         : std::make_unique<OfflineRender>(row, music, options, control);
    if (paths.audio && !audio.start(audioSetup())) {
        fail(fmt::format("Cannot write {} file '{}': {}", audioKind, *paths.audio, audio.errorText()));
        return false;
    }
    return true;
}

// A stream's header tells its length before the first sample: for a song that ends, whose
// tail is found by listening, a silent render finds it first.
AudioFileWriter::Setup TrackExport::audioSetup() {
    AudioFileWriter::Setup setup = offline->audioSetup();
    if (audioFile.canSeek())
        return setup;
    // Without seeking, the length must be settled now. A cancelled search gives 0 frames, a song
    // that ends is rendered once with no outputs to learn its recordingFrames, and any other takes
    // the planned audioEnd. For a song that ends, open() thus takes as long as that extra render.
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

bool TrackExport::commit(OutputFile& file, const std::string& kind, const std::string& path) {
    if (file.commit())
        return true;
    fail(fmt::format("Cannot write {} file '{}': {}", kind, path, file.errorText()));
    return false;
}

bool TrackExport::finish(bool keepInterrupted) {
    bool written = true;
    const char* audioKind = AudioFileWriter::formatName(audioFormat);
    if (!recorder.finish()) {
        fail(fmt::format("Cannot write VGM file '{}': {}", *paths.vgm, recorder.errorText()));
        written = false;
    }
    if (paths.audio && !audio.finish()) {
        fail(fmt::format("Cannot write {} file '{}': {}", audioKind, *paths.audio, audio.errorText()));
        written = false;
    }
    // The two files stand or fall together up to here: if either output could not be completed,
    // both are discarded. Dropping an interrupted run is no failure, so written is still true
    // then.
    if (!written || (!keepInterrupted && outcome.interrupted)) {
        vgmFile.discard();
        audioFile.discard();
        return written;
    }
    // Each commit has its own variable, so that a failed VGM commit does not keep the audio file
    // from being committed.
    const bool vgmCommitted = !paths.vgm || commit(vgmFile, vgmKind, *paths.vgm);
    const bool audioCommitted = !paths.audio || commit(audioFile, audioKind, *paths.audio);
    return vgmCommitted && audioCommitted;
}

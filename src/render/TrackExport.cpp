#include "render/TrackExport.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

TrackExport::TrackExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                         Paths paths, RenderControl control)
    : row(row), music(std::move(music)), options(options), paths(std::move(paths)), control(std::move(control)) {
    if (this->paths.audio)
        audioFormat = AudioFileWriter::formatOf(*this->paths.audio).value_or(AudioFileWriter::Format::Wav);
}

void TrackExport::fail(const std::string& line) {
    errorLines.push_back(line);
}

bool TrackExport::open() {
    if (paths.vgm) {
        if (!recorder.openOutputFile(paths.vgm->c_str())) {
            fail(fmt::format("Cannot open VGM file '{}': {}", *paths.vgm, std::strerror(errno)));
            return false;
        }
        files.opened(*paths.vgm);
    }
    if (paths.audio) {
        // Caught here rather than by name: a hard link, or a symbolic link to a file that
        // did not exist before the recording was opened.
        if (files.isOpened(*paths.audio)) {
            bothOneFile = true;
            return false;
        }
        if (!audio.open(*paths.audio, audioFormat)) {
            fail(fmt::format("Cannot open {} file '{}': {}", AudioFileWriter::formatName(audioFormat), *paths.audio,
                             audio.errorText()));
            return false;
        }
        files.opened(*paths.audio);
    }
    offline = knownShape ? std::make_unique<OfflineRender>(row, music, options, control, *knownShape)
                         : std::make_unique<OfflineRender>(row, music, options, control);
    if (paths.audio && !audio.start(offline->audioSetup())) {
        fail(fmt::format("Cannot write {} file '{}': {}", AudioFileWriter::formatName(audioFormat), *paths.audio,
                         audio.errorText()));
        return false;
    }
    return true;
}

const RenderOutcome& TrackExport::render() {
    OfflineOutputs outputs;
    outputs.recorder = paths.vgm ? &recorder : nullptr;
    outputs.audio = paths.audio ? &audio : nullptr;
    outcome = offline->render(outputs);
    return outcome;
}

bool TrackExport::finish(bool keepInterrupted) {
    bool written = true;
    if (!recorder.finish()) {
        fail(fmt::format("Cannot write VGM file '{}': {}", *paths.vgm, recorder.errorText()));
        written = false;
    }
    if (paths.audio && !audio.finish()) {
        fail(fmt::format("Cannot write {} file '{}': {}", AudioFileWriter::formatName(audioFormat), *paths.audio,
                         audio.errorText()));
        written = false;
    }
    if (written && (keepInterrupted || !outcome.interrupted))
        files.keep();
    else
        files.removeAll();
    return written;
}

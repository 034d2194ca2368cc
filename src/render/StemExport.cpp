/*
 * Writes one audio file per voice from a single offline render of a song. open() makes each file
 * in the caller's output set and starts a writer on it with that voice's title; render() then
 * feeds all the writers in one pass, and finish() closes them and decides which files stay. They
 * must run in that order, since finish() judges by the outcome that render() stored. Nothing here
 * commits the set: that is left to its owner.
 */
#include "render/StemExport.h"

#include "misc/string_util.h"

#include <fmt/format.h>

StemExport::StemExport(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music, const RenderOptions& options,
                       AudioFileWriter::Format format, std::function<std::string(int voice)> pathOf,
                       RenderControl control, const SongShape& shape, OutputSet& files)
    : row(row), format(format), pathOf(std::move(pathOf)), offline(row, std::move(music), options, control, shape),
      files(files) {}

bool StemExport::open() {
    const char* kind = AudioFileWriter::formatName(format);
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        const std::string path = pathOf(voice);
        voiceFiles[voice] = files.create(kind, path);
        if (!voiceFiles[voice]) {
            // A refusal comes before the list of errors and loses its last character here; an
            // error is taken whole, the newest one.
            errorLines.push_back(!files.refused().empty() ? files.refused().substr(0, files.refused().size() - 1)
                                                          : files.errors().back());
            return false;
        }
        if (!writers[voice].open(voiceFiles[voice]->descriptor(), format)) {
            errorLines.push_back(
                fmt::format("Cannot open {} file '{}': {}", kind, printable(path), writers[voice].errorText()));
            return false;
        }
        AudioFileWriter::Setup setup = offline.audioSetup();
        setup.tags.title = fmt::format("{} ({})", row.name, oplvoice::isDrum(voice)
                                                                 ? std::string(oplvoice::name(voice))
                                                                 : "voice " + std::string(oplvoice::name(voice)));
        if (!writers[voice].start(setup)) {
            errorLines.push_back(fmt::format("Cannot write {} file '{}': {}", kind, path, writers[voice].errorText()));
            return false;
        }
    }
    return true;
}

const RenderOutcome& StemExport::render() {
    OfflineOutputs outputs;
    for (int voice = 0; voice < oplvoice::count; ++voice)
        outputs.stems[voice] = &writers[voice];
    outcome = offline.render(outputs);
    return outcome;
}

bool StemExport::finish(bool keepInterrupted) {
    const char* kind = AudioFileWriter::formatName(format);
    bool written = true;
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        if (!writers[voice].finish()) {
            errorLines.push_back(fmt::format("Cannot write {} file '{}': {}", kind, printable(pathOf(voice)),
                                             writers[voice].errorText()));
            written = false;
        }
    }
    // All or nothing: one voice that fails to finish takes the others' files with it. An
    // interrupted render drops them too unless keepInterrupted is set, but the result stays true,
    // as no write failed.
    const bool keep = written && (keepInterrupted || !outcome.interrupted);
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        // Even in a good run a voice that never sounded loses its file: if voices 0 and 3 sounded,
        // keptVoices gains those two.
        if (keep && outcome.soundingVoices.has(voice)) {
            keptVoices.add(voice);
        } else if (voiceFiles[voice]) {
            files.drop(voiceFiles[voice]);
            voiceFiles[voice] = nullptr;
        }
    }
    return written;
}

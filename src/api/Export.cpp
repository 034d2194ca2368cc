/*
 * Exports one soundtrack row to files, and passes lookups of audio format, DAC and file names on
 * to the classes that know them. The constructor only stores what it is given; open() checks the
 * options, loads the music and builds the TrackExport that does the work. render(), commit() and
 * plan() throw until open() has returned true. refusal(), errors(), notices() and outcome() can be
 * asked at any time and give empty results until a TrackExport exists.
 */
#include "kestplay/Export.hpp"

#include "FileClasses/adl/DacFormat.h"
#include "api/SoundtrackImpl.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputFile.h"
#include "render/TrackExport.h"

#include <filesystem>
#include <system_error>

struct __attribute__((visibility("hidden"))) kestplay::Export::Impl {
    // The export once open() has made it; throws Error before.
    TrackExport& opened() const;

    // Shared, so the data stays alive even if the Soundtrack object goes first.
    std::shared_ptr<Soundtrack::Impl> soundtrack;
    std::size_t row;
    RenderOptions options;
    Paths paths;
    WorkControl control;
    // Null until open() builds it. It stays set when opening is refused, so that refusal() and
    // errors() can still be read from it.
    std::unique_ptr<TrackExport> output;
    bool isOpen = false;
};

TrackExport& kestplay::Export::Impl::opened() const {
    // Testing `output` would not do: after a refused open() it is set, yet there is nothing to
    // render into.
    if (!isOpen)
        throw api::plainError("The export is not open: open() it first.");
    return *output;
}

namespace kestplay {

std::optional<AudioFormat> audioFormatOf(const std::string& fileName) {
    return AudioFileWriter::formatOf(fileName);
}

std::optional<AudioFormat> audioFormatNamed(std::string_view word) {
    return AudioFileWriter::formatNamed(word);
}

const char* audioFormatName(AudioFormat format) {
    return AudioFileWriter::formatName(format);
}

const char* audioExtension(AudioFormat format) {
    return AudioFileWriter::extensionOf(format);
}

const char* acceptedAudioExtensions() {
    return AudioFileWriter::acceptedExtensions();
}

const char* dacFormatName(DacFormat format) {
    return dacName(format);
}

std::optional<DacFormat> dacFormatNamed(std::string_view name) {
    return dacNamed(name);
}

Export::Export(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Paths paths,
               WorkControl control)
    : self(std::make_unique<Impl>(
          Impl{soundtrack.self, row, options, std::move(paths), std::move(control), nullptr, false})) {}

Export::~Export() = default;

bool Export::open() {
    return api::guarded([&] {
        api::check(self->options);
        // Loaded before any file is made: music that cannot be loaded leaves nothing behind.
        auto music = self->soundtrack->musicOf(self->row);
        // The list of files read is asked for after the load, so it can include what that load has
        // just read.
        TrackExport::Paths paths{self->paths.vgm, self->paths.audio, self->soundtrack->filesRead()};
        RenderControl control{self->control.stop, self->control.progress};
        self->output = std::make_unique<TrackExport>(api::rowOf(self->row), std::move(music), self->options,
                                                     std::move(paths), control);
        self->isOpen = self->output->open();
        return self->isOpen;
    });
}

const RenderOutcome& Export::render() {
    return api::guarded([&]() -> const RenderOutcome& { return self->opened().render(); });
}

bool Export::commit(bool keepInterrupted) {
    return api::guarded([&] { return self->opened().finish(keepInterrupted); });
}

std::string Export::refusal() const {
    return self->output ? self->output->refusal() : std::string();
}

std::vector<Error> Export::errors() const {
    return self->output ? api::plainErrors(self->output->errors()) : std::vector<Error>();
}

std::vector<std::string> Export::notices() const {
    return self->output ? self->output->notices() : std::vector<std::string>();
}

const RenderOutcome& Export::outcome() const {
    static const RenderOutcome none;
    // Static, because the caller gets a reference that must outlive this call.
    return self->output ? self->output->getOutcome() : none;
}

const RenderPlan& Export::plan() const {
    return *api::guarded([&] { return self->opened().getPlan(); });
}

// Compares resolved paths first, so "x/../a.wav" matches "a.wav" where x is a plain folder, then
// file identities, for one file reached by two different paths. A file without an identity matches
// nothing in that second step.
bool Export::sameFile(const std::string& a, const std::string& b) {
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const auto absolute = std::filesystem::absolute(path, error);
        // Returning early keeps the first error: weakly_canonical() would clear it on success. It
        // also accepts paths whose last parts do not exist yet.
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code errorA, errorB;
    const auto canonicalA = canonical(a, errorA);
    const auto canonicalB = canonical(b, errorB);
    // Reads as (errorA || errorB) ? a == b : canonicalA == canonicalB. If either path cannot be
    // resolved, only the same spelling counts here.
    if (errorA || errorB ? a == b : canonicalA == canonicalB)
        return true;
    const auto identityA = identityOf(a);
    return identityA && identityA == identityOf(b);
}

std::string Export::sameFileMessage(AudioFormat audio) {
    return TrackExport::sameFileMessage(audio);
}

} // namespace kestplay

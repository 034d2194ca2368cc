#include "kestplay/Export.hpp"

#include "FileClasses/adl/DacFormat.h"
#include "api/SoundtrackImpl.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputFile.h"
#include "render/TrackExport.h"

#include <filesystem>
#include <system_error>

struct __attribute__((visibility("hidden"))) kestplay::Export::Impl {
    std::shared_ptr<Soundtrack::Impl> soundtrack;
    std::size_t row;
    RenderOptions options;
    Paths paths;
    WorkControl control;
    std::unique_ptr<TrackExport> output;
};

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
    : self(std::make_unique<Impl>(Impl{soundtrack.self, row, options, std::move(paths), std::move(control), nullptr})) {}

Export::~Export() = default;

bool Export::open() {
    return api::guarded([&] {
        api::check(self->options);
        // Loaded before any file is made: music that cannot be loaded leaves nothing behind.
        auto music = self->soundtrack->musicOf(self->row);
        TrackExport::Paths paths{self->paths.vgm, self->paths.audio, self->soundtrack->filesRead()};
        RenderControl control{self->control.stopRequested, self->control.progress};
        self->output = std::make_unique<TrackExport>(api::rowOf(self->row), std::move(music), self->options,
                                                     std::move(paths), control);
        return self->output->open();
    });
}

const RenderOutcome& Export::render() {
    return api::guarded([&]() -> const RenderOutcome& { return self->output->render(); });
}

bool Export::finish(bool keepInterrupted) {
    return api::guarded([&] { return self->output->finish(keepInterrupted); });
}

const std::string& Export::refusal() const {
    static const std::string none;
    return self->output ? self->output->refusal() : none;
}

const std::vector<std::string>& Export::errors() const {
    static const std::vector<std::string> none;
    return self->output ? self->output->errors() : none;
}

const std::vector<std::string>& Export::notices() const {
    static const std::vector<std::string> none;
    return self->output ? self->output->notices() : none;
}

const RenderOutcome& Export::outcome() const {
    static const RenderOutcome none;
    return self->output ? self->output->getOutcome() : none;
}

const RenderPlan* Export::plan() const {
    return self->output ? self->output->getPlan() : nullptr;
}

bool Export::sameFile(const std::string& a, const std::string& b) {
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const auto absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code errorA, errorB;
    const auto canonicalA = canonical(a, errorA);
    const auto canonicalB = canonical(b, errorB);
    if (errorA || errorB ? a == b : canonicalA == canonicalB)
        return true;
    const auto identityA = identityOf(a);
    return identityA && identityA == identityOf(b);
}

std::string Export::sameFileMessage(AudioFormat audio) {
    return TrackExport::sameFileMessage(audio);
}

} // namespace kestplay

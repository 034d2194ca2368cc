#include "kestplay/Files.hpp"

#include "api/SoundtrackImpl.h"
#include "misc/string_util.h"
#include "recording/FileKinds.h"
#include "recording/OutputSet.h"

struct __attribute__((visibility("hidden"))) kestplay::FileSet::Impl {
    Impl(std::vector<std::string> inputs, StopFunction stop) : set(std::move(inputs), std::move(stop)) {}

    OutputSet set;
    std::vector<OutputFile*> files;
};

namespace kestplay {

FileSet::FileSet(const Soundtrack& soundtrack, StopFunction stop)
    : self(api::guarded([&] { return std::make_unique<Impl>(soundtrack.self->filesRead(), std::move(stop)); })) {}

FileSet::~FileSet() = default;

std::optional<std::size_t> FileSet::create(const std::string& kind, const std::string& path) {
    return api::guarded([&]() -> std::optional<std::size_t> {
        OutputFile* file = self->set.create(kind, path);
        if (file == nullptr)
            return std::nullopt;
        self->files.push_back(file);
        return self->files.size() - 1;
    });
}

bool FileSet::write(std::size_t file, const std::uint8_t* bytes, std::size_t size) {
    return api::guarded(
        [&] { return self->files.at(file)->writeAll({reinterpret_cast<const char*>(bytes), size}); });
}

std::string FileSet::errorText(std::size_t file) const {
    return self->files.at(file)->errorText();
}

bool FileSet::commit() {
    return api::guarded([&] { return self->set.commit(); });
}

const std::string& FileSet::refused() const {
    return self->set.refused();
}

const std::vector<std::string>& FileSet::errors() const {
    return self->set.errors();
}

std::optional<NamedFileKind> fileKindOf(std::string_view path) {
    return ::fileKindOf(path);
}

std::string fileExtension(std::string_view path) {
    return extensionOf(path);
}

std::string printableName(std::string_view text) {
    return printable(text);
}

} // namespace kestplay

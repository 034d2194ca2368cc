/*
 * Writes several output files as one set. create() adds a file and gives its index, write()
 * appends bytes by that index, and commit() has the underlying OutputSet finish them all. Errors
 * come from two sources, the set's own lines and failed writes, and are gathered in one list in
 * the order they are noticed.
 */
#include "kestplay/Files.hpp"

#include "api/SoundtrackImpl.h"
#include "misc/string_util.h"
#include "recording/FileKinds.h"
#include "recording/OutputSet.h"

#include <fmt/format.h>

struct __attribute__((visibility("hidden"))) kestplay::FileSet::Impl {
    struct File {
        // Borrowed from the set: nothing here deletes it.
        OutputFile* file;
        std::string kind;
        std::string path;
        bool failed = false;   // a write has failed, and said so
    };

    Impl(std::vector<std::string> inputs, StopFunction stop) : set(std::move(inputs), std::move(stop)) {}

    // The lines the set has told since it was last asked, as errors.
    void takeTheSetsErrors();

    OutputSet set;
    std::vector<File> files;
    std::vector<Error> errors;
    // How many of the set's lines have been copied. With 2 taken and 3 in the set, only lines[2]
    // is copied next, so the set's earlier lines must keep their places.
    std::size_t setErrorsTaken = 0;
};

void kestplay::FileSet::Impl::takeTheSetsErrors() {
    const std::vector<std::string>& lines = set.errors();
    for (; setErrorsTaken < lines.size(); ++setErrorsTaken)
        errors.push_back(api::plainError(lines[setErrorsTaken]));
}

namespace kestplay {

FileSet::FileSet(const Soundtrack& soundtrack, StopFunction stop)
    : self(api::guarded([&] { return std::make_unique<Impl>(soundtrack.self->filesRead(), std::move(stop)); })) {}

FileSet::~FileSet() = default;

std::optional<std::size_t> FileSet::create(const std::string& kind, const std::string& path) {
    return api::guarded([&]() -> std::optional<std::size_t> {
        OutputFile* file = self->set.create(kind, path);
        // Done before the null check, so that the reason for a failed create() is recorded too.
        self->takeTheSetsErrors();
        if (file == nullptr)
            return std::nullopt;
        self->files.push_back({file, kind, path});
        // Entries are never removed, so an index stays valid for the life of the set; the first
        // file gets 0.
        return self->files.size() - 1;
    });
}

bool FileSet::write(std::size_t file, const std::uint8_t* bytes, std::size_t size) {
    return api::guarded([&] {
        if (file >= self->files.size())
            throw api::plainError("There is no such file in the set.");
        Impl::File& written = self->files[file];
        if (written.file->writeAll({reinterpret_cast<const char*>(bytes), size}))
            return true;
        // Only the first failure of each file is reported. Later writes to it are still tried, and
        // return false without another error if they fail.
        if (!written.failed)
            self->errors.push_back(api::plainError(fmt::format("Cannot write {} file '{}': {}", written.kind,
                                                               printable(written.path), written.file->errorText())));
        written.failed = true;
        return false;
    });
}

bool FileSet::commit() {
    return api::guarded([&] {
        const bool committed = self->set.commit();
        self->takeTheSetsErrors();
        return committed;
    });
}

std::string FileSet::refusal() const {
    return self->set.refused();
}

std::vector<Error> FileSet::errors() const {
    return self->errors;
}

std::optional<NamedFileKind> fileKindOf(std::string_view path) {
    // The leading :: picks the global function; without it this one would call itself without end.
    return ::fileKindOf(path);
}

std::string fileExtension(std::string_view path) {
    return extensionOf(path);
}

std::string printableName(std::string_view text) {
    return printable(text);
}

} // namespace kestplay

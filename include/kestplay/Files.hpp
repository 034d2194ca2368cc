#pragma once

#include "kestplay/Exports.h"
#include "kestplay/FileKinds.hpp"
#include "kestplay/Soundtrack.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestplay {

// Files that one run writes and puts in place together, as the library's own outputs are
// written: each checked before anything is written into it (it may not be a file the
// soundtrack reads, under any name or link, nor one file with another of the set), made
// under a temporary name, and committed all at once: every file complete and on the disk
// before the first replaces what was there. Files not committed go when the set goes.
class KESTPLAY_API FileSet {
public:
    // `stop` ends a wait for the reader of a pipe among the files.
    explicit FileSet(const Soundtrack& soundtrack, StopFunction stop = {});
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Creates `path`, a file of `kind` ("MIDI", "instrument bank": messages name it so);
    // its number in the set, or nothing when it is refused (refused(): then nothing was
    // touched) or cannot be made (the reason the last of errors()).
    std::optional<std::size_t> create(const std::string& kind, const std::string& path);
    // Writes all of `bytes` into file `file`, after what was written before; false when
    // that fails, with the reason in errorText(file).
    bool write(std::size_t file, const std::uint8_t* bytes, std::size_t size);
    bool write(std::size_t file, const std::vector<std::uint8_t>& bytes) { return write(file, bytes.data(), bytes.size()); }
    std::string errorText(std::size_t file) const;
    // Completes every file, then puts them all in place; false, with the reasons in
    // errors(), when that fails.
    bool commit();

    const std::string& refused() const;
    const std::vector<std::string>& errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

// The kind of file (FileKinds.hpp) the name's extension says, in any letter case, if it is
// one of those kestplay writes; none for a name without an extension or with another one.
KESTPLAY_API std::optional<NamedFileKind> fileKindOf(std::string_view path);
// The extension of the name's last part, its dot included (".FLAC"); empty for none.
KESTPLAY_API std::string fileExtension(std::string_view path);

// `text` as it may be shown on a terminal, such as a file name in a message: its control
// characters and the bytes that are no part of UTF-8 as "\xNN". The library's messages
// show names so.
KESTPLAY_API std::string printableName(std::string_view text);

} // namespace kestplay

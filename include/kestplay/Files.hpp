#pragma once

#include "kestplay/Error.hpp"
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
//
// In order: create() each file, write() into them, commit(). What fails is reported, not
// thrown: each of the three says so by its result, with a refusal() or the errors(). Error
// is thrown for a file number the set did not give (and out of memory). One thread at a
// time. The set takes from the soundtrack, when it is made, the files read so far.
class KESTPLAY_API FileSet {
public:
    // `stop` ends a wait for the reader of a pipe among the files (asked on the thread that
    // creates or commits).
    explicit FileSet(const Soundtrack& soundtrack, StopFunction stop = {});
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Creates `path`, a file of `kind` ("MIDI", "instrument bank": messages name it so);
    // its number in the set, counted from 0 in the order made, or nothing when it is
    // refused (refusal(): then nothing was touched) or cannot be made (the reason the last
    // of errors()).
    std::optional<std::size_t> create(const std::string& kind, const std::string& path);
    // Writes all of `bytes` into file `file`, after what was written before; false when
    // that fails, with the reason the last of errors() ("Cannot write MIDI file 'x': ...",
    // told once a file).
    bool write(std::size_t file, const std::uint8_t* bytes, std::size_t size);
    bool write(std::size_t file, const std::vector<std::uint8_t>& bytes) { return write(file, bytes.data(), bytes.size()); }
    // Completes every file, then puts them all in place; false, with the reasons in
    // errors(), when that fails: the files that had been there are then as they were, or
    // the errors say which names hold the new ones.
    bool commit();

    // Why the last file asked for was refused: it is a file the soundtrack reads, or one
    // file with another of the set. A whole line; empty when it was not.
    std::string refusal() const;
    // What failed, in order.
    std::vector<Error> errors() const;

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

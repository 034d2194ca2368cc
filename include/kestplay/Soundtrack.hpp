#pragma once

#include "kestplay/Exports.h"
#include "kestplay/Messages.hpp"
#include "kestplay/Options.hpp"
#include "kestplay/Plan.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestplay {

// Asked now and then by long work (the loop search, a render, a rip) on the thread that
// does it, between its steps: true calls the work off. An empty one never does.
using StopFunction = std::function<bool()>;

// The game's soundtrack as the data folders hold it: the PAK archives found there and the
// music files, loose or inside them (a loose file first). Music is loaded once, when first
// needed, and shared by everything that plays it.
//
// Errors throw kestplay::Error. A soundtrack may be used from several threads at once, and
// the renders, exports, rips and notes made from it may work at the same time on different
// threads. Each of them, and a player, keeps what it needs of the soundtrack: it may
// outlive the Soundtrack object. A soundtrack moved from may only be assigned to or
// destroyed.
class KESTPLAY_API Soundtrack {
public:
    struct Options {
        // The one folder to look in; none: the program's own search (programSearchPath()).
        std::optional<std::string> dataDir;
        // Each archive as it is found, with its MD5 checksum, before its index is read (the
        // program's listing). Without it no archive is read whole at start: a checksum is
        // computed when first asked for (archiveChecksum()).
        std::function<void(const std::string& path, const std::string& md5)> listArchive;
        // Where the messages of the music go (the driver's warnings, load notices): on the
        // thread where they arise, any of the library's (Messages.hpp).
        MessageHandler messages;
    };

    // Finds and opens the archives. Throws Error when an archive found cannot be read or
    // its index is broken ("./data/SOUND.PAK: not a PAK archive (...)"). Finding no
    // archive and no music is no error: has() and describeSearch() tell what is missing.
    explicit Soundtrack(Options options);
    // The program's own search, no listing, messages dropped.
    Soundtrack();
    ~Soundtrack();
    Soundtrack(Soundtrack&&) noexcept;
    Soundtrack& operator=(Soundtrack&&) noexcept;

    // The program's own search: KESTPLAY_DATA_DIR when set, else the installed data
    // directory (or the executable's own), then the per-user folder (made when missing),
    // then ./data.
    static std::vector<std::string> programSearchPath();
    // Where the messages of the music go from now on (all of it, loaded or not, and what
    // plays already).
    void setMessageHandler(MessageHandler handler);

    // The folders this soundtrack looks in, in order.
    const std::vector<std::string>& searchPath() const;

    // The archives opened, in the order they were found, by path.
    std::vector<std::string> archives() const;
    // The MD5 of archives()[index], 32 lower-case hexadecimal digits, computed once.
    // Throws Error when the archive cannot be read again, or for an index beyond them.
    std::string archiveChecksum(std::size_t index) const;

    // Whether a data file is anywhere (a loose file or an archive's entry); where it is
    // taken from ("./data/KEST1.ADL", "KEST1.ADL in ./data/SOUND.PAK"), empty when nowhere.
    bool has(const std::string& file) const;
    std::string whereIs(const std::string& file) const;
    // What to tell a user when `files` cannot be found: the files and archives looked
    // for, the folders searched in order, the archives found, and how to point kestplay at
    // the game's data. Whole lines.
    std::string describeSearch(const std::vector<std::string>& files) const;
    // The paths of every file read so far: the archives and the loose files. No output of
    // a run should be one of them.
    std::vector<std::string> filesRead() const;

    // Loads the music of a row of the track table, once (later calls share it). Throws
    // Error when it cannot be found or loaded ("Cannot load ./data/KEST1.ADL: it is empty").
    void loadMusic(std::size_t row) const;

    // Plans a row as `options` say: the loop search (no sound), the plan, and the length
    // where the plan cuts the song. Nothing when `stop` calls it off. Throws Error when
    // the music cannot be loaded.
    std::optional<TrackPlan> planTrack(std::size_t row, const RenderOptions& options,
                                       const StopFunction& stop = {}) const;
    // The length of a planned song that ends by itself, with its release tail: found by
    // rendering it once, unheard. Nothing when `stop` calls it off. Throws Error as
    // planTrack() does.
    std::optional<std::uint32_t> measureLength(const TrackPlan& plan, const StopFunction& stop = {}) const;

private:
    // The classes made from a soundtrack share its insides.
    friend class Render;
    friend class Export;
    friend class Rip;
    friend class NoteTable;
    friend class MidiNotes;
    friend class Player;
    friend class FileSet;
    struct Impl;
    std::shared_ptr<Impl> self;
};

} // namespace kestplay

/*
 * Finds game data by name across a list of folders and a set of PAK archives. The constructor
 * opens the archives it finds and keeps them; openFile() then tries the folders for a loose file
 * before it asks the archives, so a loose file overrides an archived one. looseFile() and
 * whereIs() follow the same order without opening anything. archives and checksums share their
 * indexes, and checksums left out at the start are made on request.
 */
#include "FileClasses/FileManager.h"

#include "misc/FileSystem.h"
#include "misc/exceptions.h"
#include "misc/fnkdat.h"
#include "misc/md5_file.h"
#include "misc/string_util.h"

#include <SDL_rwops.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// The path as a user would write it: one separator, also after a directory that ends
// with one (the executable's directory does).
std::string candidatePath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// "ENGLISH.PAK, FINALE.PAK, ... and VOC.PAK".
std::string listOfNames(const std::vector<std::string>& names) {
    std::string text;
    // The first name is tested before the last, so a single name gets no " and ": {A} gives "A",
    // {A, B, C} gives "A, B and C".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// The per-user data directory, however long the user's folder is: the lookup is repeated
// with a larger buffer for as long as the path does not fit. Empty when there is none.
std::string userDataDirectory() {
    constexpr std::size_t firstSize = 260;
    constexpr std::size_t largestSize = std::size_t{1} << 20; // beyond any path the system takes
    // The sizes run 260, 520, 1040 and so on; the last one tried is 532480, as the next doubling
    // passes the limit.
    for (std::size_t size = firstSize; size <= largestSize; size *= 2) {
        // The buffer starts zeroed, so it reads as an empty string when fnkdat writes nothing.
        std::vector<char> buffer(size);
        // Cleared first, since an ENOMEM left from an earlier call would make another failure look
        // like a short buffer.
        errno = 0;
        const int result = fnkdat("data", buffer.data(), static_cast<int>(size), fnkdatUserData | fnkdatCreate);
        // Any other failure leaves either the whole path (a directory that could not be
        // made: the data may still be there) or nothing.
        if (result == 0 || errno != ENOMEM)
            return buffer.data();
    }
    return {};
}

} // namespace

FileManager::FileManager(SearchPath searchPath, const ArchiveListing& listing) : searchPath(std::move(searchPath)) {
    for (const std::string& name : getNeededFiles()) {
        for (const std::string& directory : this->searchPath.folders) {
            // Found even when it cannot be read: an archive that is there but unreadable is
            // an error the user must hear of, not one passed over in silence.
            std::string candidate = candidatePath(directory, name);
            if (!findRegularFile(candidate))
                continue;
            try {
                std::string checksum;
                if (listing) {
                    checksum = md5FromFilename(candidate);
                    listing(candidate, checksum);
                }
                archives.push_back(std::make_unique<Pakfile>(candidate, false));
                // Pushed even when empty, to keep the index of each checksum that of its archive.
                checksums.push_back(std::move(checksum));
            } catch (const std::exception& e) {
                // One archive that fails gives up the whole set: those already opened are dropped
                // before the error goes out.
                archives.clear();
                checksums.clear();
                THROW_TELLING(io_error, candidate + ": " + reasonOf(e), "Error while opening '%s': %s!", candidate,
                              e.what());
            }
            // The first folder that has the archive wins; copies in later folders are not opened.
            break;
        }
    }
}

FileManager::~FileManager() {
    // In the order they were opened, as the vector alone would not guarantee.
    for (auto& archive : archives)
        archive.reset();
}

FileManager::SearchPath FileManager::programSearchPath() {
    // The data directory must stay first, as describeSearch() names the role of folder 0 by its
    // index.
    SearchPath searchPath{{getVantorDataDir()}, userDataDirectory()};
    if (!searchPath.perUserFolder.empty())
        searchPath.folders.push_back(searchPath.perUserFolder);
    searchPath.folders.emplace_back("./data");
    return searchPath;
}

// The archives are opened and later searched in this order, so of two that hold the same file the
// earlier name wins: INTRO.PAK before INTROVOC.PAK, as '.' sorts below 'V'. The constructor passes
// over a name found in no folder.
std::vector<std::string> FileManager::getNeededFiles() {
    std::vector<std::string> needed{"MAROVA.PAK", "TORVALE.PAK", "GFXHD.PAK", "KEST.PAK",
                                    "SCENARIO.PAK", "VESTIR.PAK", "VOC.PAK", "MERC.PAK",
                                    "FINALE.PAK", "INTRO.PAK", "INTROVOC.PAK", "SOUND.PAK"};
    for (std::string& languagePack : splitStringToStringVector("ENGLISH.PAK,TOLV.PAK,PELU.PAK,SKAVE.PAK", ","))
        needed.push_back(std::move(languagePack));
    // std::string compares its bytes as unsigned char, so this is the byte-wise order.
    std::sort(needed.begin(), needed.end());
    return needed;
}

std::string FileManager::md5FromFilename(const std::string& filename) const {
    unsigned char digest[16];
    // Cleared so that the reason given belongs to this call; if it stays 0, the text goes without
    // one.
    errno = 0;
    if (md5_file(filename.c_str(), digest) != 0) {
        const int reason = errno;
        THROW_TELLING(io_error, reason != 0 ? fmt::format("cannot be opened: {}", std::strerror(reason)) : "cannot be opened",
                      "Cannot open or read '%s'!", filename);
    }

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text.push_back(hexDigits[byte >> 4]);
        text.push_back(hexDigits[byte & 0x0F]);
    }
    return text;
}

// Loose files come first, in the order openFile() opened them and once for each opening; lookups
// through looseFile() leave no trace here.
std::vector<std::string> FileManager::getFilesRead() const {
    std::vector<std::string> files = looseFilesRead;
    for (const auto& archive : archives)
        files.push_back(archive->getPath());
    return files;
}

StreamHandle FileManager::openFile(const std::string& filename) {
    for (const std::string& directory : searchPath.folders) {
        std::string candidate = candidatePath(directory, filename);
        if (!getCaseInsensitiveFilename(candidate))
            continue;
        // A file that is found but gives no stream does not end the search: the next folder is
        // tried, then the archives. Only opened files are recorded.
        if (StreamHandle stream = openRegularFile(candidate)) {
            looseFilesRead.push_back(candidate);
            return stream;
        }
    }

    for (auto& archive : archives)
        if (archive->exists(filename))
            return archive->openFile(filename);

    THROW(missing_file_error, "Cannot find '%s'!", filename);
}

// Asks only whether the name is there, so it can return a path that openFile() would try and pass
// over.
std::string FileManager::looseFile(const std::string& filename) const {
    for (const std::string& directory : searchPath.folders) {
        std::string candidate = candidatePath(directory, filename);
        if (getCaseInsensitiveFilename(candidate))
            return candidate;
    }
    return {};
}

std::string FileManager::whereIs(const std::string& filename) const {
    if (std::string loose = looseFile(filename); !loose.empty())
        return loose;
    for (const auto& archive : archives)
        if (archive->exists(filename))
            return filename + " in " + archive->getPath();
    return {};
}

// An empty entry means not made yet, since a finished checksum has 32 characters; the first
// request reads the archive and stores the result, later ones return it. An index past the end
// throws std::out_of_range from at().
const std::string& FileManager::archiveChecksum(std::size_t index) const {
    if (checksums.at(index).empty())
        checksums[index] = md5FromFilename(archives.at(index)->getPath());
    return checksums[index];
}

// Explains a failed search to the user. It does not look for the names itself: the caller must
// have found them missing, or the statement that the archives hold none of them would be untrue.
std::string FileManager::describeSearch(const std::vector<std::string>& names) const {
    const std::vector<std::string>& folders = searchPath.folders;
    const std::string& userDirectory = searchPath.perUserFolder;
    std::string text = fmt::format("kestplay looked for {}, as {} or inside the game's archives ({}, in any "
                                   "letter case), in these folders, in this order:\n",
                                   listOfNames(names), names.size() == 1 ? "a loose file" : "loose files",
                                   listOfNames(getNeededFiles()));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const char* role = i == 0                          ? "kestplay's data directory"
                           : folders[i] == userDirectory ? "your per-user folder"
                                                         : "below the current folder";
        text += fmt::format("  {:<40} {}\n", folders[i], role);
    }
    if (archives.empty()) {
        text += "It found none of the archives.\n";
    } else {
        std::vector<std::string> found;
        for (const auto& archive : archives)
            found.push_back(archive->getPath());
        text += fmt::format("It found {}, which hold{} none of them.\n", listOfNames(found),
                            found.size() == 1 ? "s" : "");
    }
    text += fmt::format("To play the game's music, copy the game's PAK files into {}, or set KESTPLAY_DATA_DIR to "
                        "the folder that holds them.\n",
                        userDirectory.empty() ? std::string("a folder named data below the current one")
                                              : userDirectory);
    return text;
}

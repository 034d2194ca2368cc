#include "FileClasses/FileManager.h"

#include "misc/FileSystem.h"
#include "misc/exceptions.h"
#include "misc/fnkdat.h"
#include "misc/md5_file.h"
#include "misc/string_util.h"

#include <SDL_log.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

std::unique_ptr<FileManager> pFileManager;

namespace {

std::string candidatePath(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

// The per-user data directory, however long the user's folder is: the lookup is repeated
// with a larger buffer for as long as the path does not fit. Empty when there is none.
std::string userDataDirectory() {
    constexpr std::size_t firstSize = 260;
    constexpr std::size_t largestSize = std::size_t{1} << 20; // beyond any path the system takes
    for (std::size_t size = firstSize; size <= largestSize; size *= 2) {
        std::vector<char> buffer(size);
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

FileManager::FileManager() {
    SDL_Log("\nFileManager is loading PAK-Files...");
    SDL_Log("\nMD5-Checksum                      Filename");

    const std::vector<std::string> searchPath = getSearchPath();
    for (const std::string& name : getNeededFiles()) {
        for (const std::string& directory : searchPath) {
            std::string candidate = candidatePath(directory, name);
            if (!getCaseInsensitiveFilename(candidate))
                continue;
            try {
                const std::string checksum = md5FromFilename(candidate);
                SDL_Log("%s  %s", checksum.c_str(), candidate.c_str());
                archives.push_back(std::make_unique<Pakfile>(candidate, false));
            } catch (const std::exception& e) {
                archives.clear();
                THROW(io_error, "Error while opening '%s': %s!", candidate, e.what());
            }
            break;
        }
    }

    SDL_Log("%s", "");
}

FileManager::~FileManager() {
    // In the order they were opened, as the vector alone would not guarantee.
    for (auto& archive : archives)
        archive.reset();
}

std::vector<std::string> FileManager::getSearchPath() {
    std::vector<std::string> searchPath{getVantorDataDir()};

    if (std::string userDirectory = userDataDirectory(); !userDirectory.empty())
        searchPath.push_back(std::move(userDirectory));

    searchPath.emplace_back("./data");
    return searchPath;
}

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
    if (md5_file(filename.c_str(), digest) != 0)
        THROW(io_error, "Cannot open or read '%s'!", filename);

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text.push_back(hexDigits[byte >> 4]);
        text.push_back(hexDigits[byte & 0x0F]);
    }
    return text;
}

std::vector<std::string> FileManager::getFilesRead() const {
    std::vector<std::string> files = looseFilesRead;
    for (const auto& archive : archives)
        files.push_back(archive->getPath());
    return files;
}

StreamHandle FileManager::openFile(const std::string& filename) {
    for (const std::string& directory : getSearchPath()) {
        std::string candidate = candidatePath(directory, filename);
        if (!getCaseInsensitiveFilename(candidate))
            continue;
        if (StreamHandle stream = openRegularFile(candidate)) {
            looseFilesRead.push_back(candidate);
            return stream;
        }
    }

    for (auto& archive : archives)
        if (archive->exists(filename))
            return archive->openFile(filename);

    THROW(io_error, "Cannot find '%s'!", filename);
}

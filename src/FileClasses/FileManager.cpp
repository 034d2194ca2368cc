#include "FileClasses/FileManager.h"

#include "misc/FileSystem.h"
#include "misc/exceptions.h"
#include "misc/fnkdat.h"
#include "misc/md5_file.h"
#include "misc/string_util.h"

#include <SDL_log.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <exception>

std::unique_ptr<FileManager> pFileManager;

namespace {

constexpr int userDirectoryBufferSize = 260;

std::string candidatePath(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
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

    char userDirectory[userDirectoryBufferSize];
    fnkdat("data", userDirectory, userDirectoryBufferSize, fnkdatUserData | fnkdatCreate);
    if (userDirectory[0] != '\0')
        searchPath.emplace_back(userDirectory);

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

StreamHandle FileManager::openFile(const std::string& filename) {
    for (const std::string& directory : getSearchPath()) {
        std::string candidate = candidatePath(directory, filename);
        if (!getCaseInsensitiveFilename(candidate))
            continue;
        if (SDL_RWops* stream = SDL_RWFromFile(candidate.c_str(), "rb"))
            return StreamHandle(stream);
    }

    for (auto& archive : archives)
        if (archive->exists(filename))
            return archive->openFile(filename);

    THROW(io_error, "Cannot find '%s'!", filename);
}

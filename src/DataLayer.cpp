/*
 * Keeps the one FileManager through which the program reads its game data, and ties it to the
 * program's message output. startDataLayer() has to run before dataFiles() or programMusic(),
 * which both dereference the pointer it fills. Calling it again replaces the manager and so ends
 * the life of references handed out earlier.
 */
#include "DataLayer.h"

#include "misc/Verbosity.h"
#include "music/ADLPlayer.h"

#include <SDL_log.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<FileManager> files;

} // namespace

FileManager& startDataLayer() {
    // Without the listing no archive is read whole at start (a checksum is made when asked).
    const bool listing = !isQuiet();
    if (listing) {
        SDL_Log("\nFileManager is loading PAK-Files...");
        SDL_Log("\nMD5-Checksum                      Filename");
    }
    FileManager::ArchiveListing list;
    if (listing)
        list = [](const std::string& path, const std::string& md5) { SDL_Log("%s  %s", md5.c_str(), path.c_str()); };
    files = std::make_unique<FileManager>(FileManager::programSearchPath(), list);
    if (listing)
        SDL_Log("%s", "");
    return *files;
}

FileManager& dataFiles() {
    return *files;
}

const kestplay::MessageHandler& programMessages() {
    // Static, so the returned reference stays valid after the call.
    static const kestplay::MessageHandler messages = [](const kestplay::Message& message) {
        if (message.kind == kestplay::MessageKind::Warning)
            std::fprintf(stderr, "%s\n", message.text.c_str());
        else
            SDL_Log("%s", message.text.c_str());
    };
    return messages;
}

std::shared_ptr<const AdlFile> programMusic(const std::string& filename) {
    return ADLPlayer::loadMusic(dataFiles(), filename, programMessages());
}

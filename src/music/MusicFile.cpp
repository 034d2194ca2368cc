/*
 * Opens a music file by name through the file manager and hands its stream to the AdlFile loader,
 * turning a null result into an io_error that carries the loader's reason.
 */
#include "music/MusicFile.h"

#include "misc/exceptions.h"

#include <fmt/format.h>

std::shared_ptr<const AdlFile> loadMusicFile(FileManager& files, const std::string& filename,
                                             const kestplay::MessageHandler& messages) {
    StreamHandle stream = files.openFile(filename);
    std::string problem;
    auto music = AdlFile::load(stream.get(), problem, messages);
    if (!music)
        THROW_TELLING(io_error, fmt::format("Cannot load {}: {}", files.whereIs(filename), problem),
                      "Cannot load '%s'! (%s)", filename, problem);
    return music;
}

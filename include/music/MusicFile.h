#pragma once

#include "FileClasses/FileManager.h"
#include "FileClasses/adl/AdlFile.h"
#include "kestplay/Messages.hpp"

#include <memory>
#include <string>

// Opens `filename` through `files` and loads it, for music whose warnings go to `messages`.
// Raises io_error when the file is found nowhere ("Cannot find '<name>'!") or cannot be
// loaded (its user text: "Cannot load <where>: <why>").
std::shared_ptr<const AdlFile> loadMusicFile(FileManager& files, const std::string& filename,
                                             const kestplay::MessageHandler& messages = {});

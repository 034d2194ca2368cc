#pragma once

#include "FileClasses/FileManager.h"
#include "FileClasses/adl/AdlFile.h"

#include <memory>
#include <string>

// Makes the data layer ready for a command: the file manager, which lists the archives it
// opens (not under -q). Commands call this once their command line has been read: a usage
// error needs no data.
FileManager& startDataLayer();

// The file manager that startDataLayer() made; it lives until the process exits.
FileManager& dataFiles();

// Where the music's messages go: warnings on standard error, notices through the SDL log.
const kestplay::MessageHandler& programMessages();

// A music file loaded from the program's files, its warnings going to the program's
// messages. Throws io_error when it cannot be.
std::shared_ptr<const AdlFile> programMusic(const std::string& filename);

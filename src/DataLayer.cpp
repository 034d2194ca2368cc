#include "DataLayer.h"

#include "FileClasses/FileManager.h"
#include "misc/Verbosity.h"
#include "misc/fnkdat.h"

#include <memory>

void startDataLayer() {
    fnkdat(nullptr, nullptr, 0, fnkdatInit);
    // Without the listing no archive is read whole at start (a checksum is made when asked).
    pFileManager = std::make_unique<FileManager>(verbosity() != Verbosity::Quiet);
}

void shutdownDataLayer() {
    fnkdat(nullptr, nullptr, 0, fnkdatRelease);
}

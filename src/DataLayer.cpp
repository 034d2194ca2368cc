#include "DataLayer.h"

#include "FileClasses/FileManager.h"
#include "misc/fnkdat.h"
#include "settings.h"

#include <memory>

void startDataLayer() {
    initSettings();
    fnkdat(nullptr, nullptr, 0, fnkdatInit);
    pFileManager = std::make_unique<FileManager>();
}

void shutdownDataLayer() {
    fnkdat(nullptr, nullptr, 0, fnkdatRelease);
}

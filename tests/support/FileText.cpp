/*
 * Moves whole files in and out in binary mode, so that line ends and zero bytes pass unchanged.
 */
#include "FileText.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An empty file opens and gives "", so only a file that cannot be opened throws.
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> fileNamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // Being a set, the names come sorted, whatever order the directory gave.
    return names;
}

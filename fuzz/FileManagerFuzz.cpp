// Fuzz target of the file manager: the input describes a tree of game data, which is laid
// out in a scratch directory as the per-user data directory and ./data. Builds the file
// manager on it, checks the archives it opens and lists (paths, order, checksums, the error
// of a corrupt one) against a model of the tree, then looks names up and checks that each
// comes from the loose file or the archive entry that the search order gives.
//
// The input is a sequence of records: kind (1 byte), payload length (2 bytes,
// little-endian), payload. Kinds, taken modulo 5:
//   0 folder   the per-user folder, below the scratch directory: "/" separates directories,
//              every other byte becomes a letter or digit
//   1 archive  place, needed-name number, archive bytes: a file named like an archive
//   2 file     place, name up to a zero byte, content: a loose file of any name
//   3 lookup   a name to open
//   4 odd      place, needed-name number, what: a FIFO, a directory or a link to a device
//              named like an archive, which must be passed over
// The place's bit 0 chooses the per-user directory over ./data, bit 1 a lower-case name.
#include "FileClasses/FileManager.h"
#include "FuzzCheck.h"
#include "PakModel.h"
#include "ScratchDirectory.h"
#include "misc/FileSystem.h"
#include "misc/exceptions.h"

#include <SDL_rwops.h>
#include <mbedtls/md5.h>
#include <mbedtls/version.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class NodeType { file, fifo, directory, device };

struct Node {
    NodeType type = NodeType::file;
    Bytes content;
};

// The two directories the input fills, by name.
using Directory = std::map<std::string, Node>;

struct Tree {
    std::string userFolder;  // below the scratch directory
    Directory user;          // <userFolder>/vantor/data
    Directory dotData;       // ./data
    std::vector<std::string> lookups;
};

std::uint16_t readLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Letters and digits only, in components short enough for any file system.
std::string folderFrom(const Bytes& payload) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string folder;
    std::size_t component = 0;
    for (std::uint8_t byte : payload) {
        if (byte == '/' || component == 200) {
            if (component > 0)
                folder.push_back('/');
            component = 0;
            if (byte == '/')
                continue;
        }
        folder.push_back(alphabet[byte % (sizeof alphabet - 1)]);
        ++component;
    }
    return folder;
}

// Names of loose files: no separator (it would leave the directory), never "." or "..",
// and short enough for any file system.
std::string fileNameFrom(const Bytes& bytes) {
    std::string name(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 200)));
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string neededName(std::uint8_t number, bool lower) {
    const std::vector<std::string> needed = FileManager::getNeededFiles();
    const std::string& name = needed[number % needed.size()];
    return lower ? lowerCase(name) : name;
}

Tree parseTree(const std::uint8_t* data, std::size_t size) {
    Tree tree;
    for (std::size_t pos = 0; size - pos >= 3;) {
        const std::uint8_t kind = data[pos] % 5;
        const std::size_t length = std::min<std::size_t>(readLE16(data + pos + 1), size - pos - 3);
        const Bytes payload(data + pos + 3, data + pos + 3 + length);
        pos += 3 + length;

        const std::uint8_t place = payload.empty() ? 0 : payload[0];
        Directory& directory = (place & 1) != 0 ? tree.user : tree.dotData;
        const bool lower = (place & 2) != 0;
        switch (kind) {
        case 0:
            tree.userFolder = folderFrom(payload);
            break;
        case 1:
            if (payload.size() >= 2)
                directory[neededName(payload[1], lower)] = Node{NodeType::file, Bytes(payload.begin() + 2, payload.end())};
            break;
        case 2: {
            if (payload.empty())
                break;
            const auto nameEnd = std::find(payload.begin() + 1, payload.end(), 0);
            const auto contentStart = nameEnd == payload.end() ? nameEnd : nameEnd + 1;
            directory[fileNameFrom(Bytes(payload.begin() + 1, nameEnd))] =
                Node{NodeType::file, Bytes(contentStart, payload.end())};
            break;
        }
        case 3:
            if (tree.lookups.size() < 32)
                tree.lookups.emplace_back(payload.begin(), payload.end());
            break;
        case 4:
            if (payload.size() >= 3)
                directory[neededName(payload[1], lower)] = Node{static_cast<NodeType>(1 + payload[2] % 3), {}};
            break;
        }
    }
    return tree;
}

bool writeNode(const fs::path& path, const Node& node) {
    std::error_code error;
    switch (node.type) {
    case NodeType::file: {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(node.content.data()), static_cast<std::streamsize>(node.content.size()));
        return static_cast<bool>(out);
    }
    case NodeType::fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    case NodeType::directory:
        return fs::create_directory(path, error);
    case NodeType::device:
        fs::create_symlink("/dev/zero", path, error);
        return !error;
    }
    return false;
}

// Lays the directory out; false when the system refuses it (a per-user folder longer than
// paths may be), which leaves that directory out of the model.
bool layOut(const fs::path& path, const Directory& directory) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        return false;
    for (const auto& [name, node] : directory)
        FUZZ_CHECK(writeNode(path / name, node));
    return true;
}

// How the file manager's probe resolves a name in a directory: the name as given when it is
// a regular file, otherwise the first regular file, in byte order, whose name differs from
// it only in letter case.
const std::pair<const std::string, Node>* resolve(const Directory& directory, const std::string& name) {
    const auto exact = directory.find(name);
    if (exact != directory.end() && exact->second.type == NodeType::file)
        return &*exact;
    const std::string lower = lowerCase(name);
    for (const auto& entry : directory)
        if (entry.second.type == NodeType::file && lowerCase(entry.first) == lower)
            return &entry;
    return nullptr;
}

struct SearchDirectory {
    std::string path;
    const Directory* contents;
};

std::string md5Of(const Bytes& bytes) {
    unsigned char digest[16];
#if MBEDTLS_VERSION_MAJOR >= 3
    mbedtls_md5(bytes.data(), bytes.size(), digest);
#else
    mbedtls_md5_ret(bytes.data(), bytes.size(), digest);
#endif
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text.push_back(hexDigits[byte >> 4]);
        text.push_back(hexDigits[byte & 0x0F]);
    }
    return text;
}

struct ExpectedArchive {
    std::string path;
    Input bytes;
    std::optional<std::vector<ExpectedEntry>> index;
};

// The archives the manager listed, as "md5  path".
std::vector<std::string> logLines;

void captureListing(const std::string& path, const std::string& md5) {
    logLines.push_back(md5 + "  " + path);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void checkStream(StreamHandle stream, const Bytes& bytes, std::uint64_t firstByte, std::uint64_t size) {
    FUZZ_CHECK(stream);
    FUZZ_CHECK(SDL_RWsize(stream.get()) == static_cast<Sint64>(size));
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, 256));
    std::array<std::uint8_t, 256> buffer{};
    const std::size_t got = SDL_RWread(stream.get(), buffer.data(), 1, wanted);
    if (firstByte + wanted <= bytes.size()) {
        FUZZ_CHECK(got == wanted);
        FUZZ_CHECK(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got),
                              bytes.begin() + static_cast<std::ptrdiff_t>(firstByte)));
    } else {
        FUZZ_CHECK(got == 0); // an entry that claims bytes beyond the end of its archive
    }
}

// Which names the data directory (the fuzzer's own) holds, in lower case: names the model
// cannot answer for are not looked up.
const std::set<std::string>& dataDirectoryNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> found;
        std::error_code error;
        for (fs::directory_iterator it(getVantorDataDir(), error), end; !error && it != end; it.increment(error))
            found.insert(lowerCase(it->path().filename().string()));
        return found;
    }();
    return names;
}

void checkLookup(FileManager& manager, const std::string& name, const std::vector<SearchDirectory>& searchPath,
                 const std::vector<ExpectedArchive>& archives) {
    for (const SearchDirectory& directory : searchPath) {
        if (const auto* loose = resolve(*directory.contents, name)) {
            checkStream(manager.openFile(name), loose->second.content, 0, loose->second.content.size());
            return;
        }
    }
    for (const ExpectedArchive& archive : archives) {
        if (const ExpectedEntry* entry = findEntry(*archive.index, name)) {
            const Bytes bytes(archive.bytes.data, archive.bytes.data + archive.bytes.size);
            checkStream(manager.openFile(name), bytes, entry->firstByte, entry->size);
            return;
        }
    }
    try {
        manager.openFile(name);
        FUZZ_CHECK(false);
    } catch (const io_error& e) {
        FUZZ_CHECK(endsWith(e.what(), ": Cannot find '" + name + "'!"));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The data directory comes first in the search; archives there would hide the input's.
    for (const std::string& name : FileManager::getNeededFiles())
        FUZZ_CHECK(dataDirectoryNames().count(lowerCase(name)) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Tree tree = parseTree(data, size);
    const InScratchDirectory inScratch;
    std::error_code error;
    fs::remove_all("data", error);
    fs::remove_all("xdg", error);

    const std::string userFolder = (scratchDirectory() / "xdg").string() + (tree.userFolder.empty() ? "" : "/") + tree.userFolder;
    setenv("XDG_DATA_HOME", userFolder.c_str(), 1);
    const std::string userData = userFolder + "/vantor/data";
    const Directory none;
    const Directory& user = layOut(userData, tree.user) ? tree.user : none;
    FUZZ_CHECK(layOut("data", tree.dotData));
    const std::vector<SearchDirectory> searchPath{{userData, &user}, {"./data", &tree.dotData}};

    // The archives the search order finds, up to the first corrupt one.
    std::vector<ExpectedArchive> expected;
    std::vector<std::string> expectedLog;
    const ExpectedArchive* corrupt = nullptr;
    for (const std::string& needed : FileManager::getNeededFiles()) {
        for (const SearchDirectory& directory : searchPath) {
            const auto* found = resolve(*directory.contents, needed);
            if (found == nullptr)
                continue;
            const Bytes& bytes = found->second.content;
            const Input in{bytes.data(), bytes.size()};
            expected.push_back({directory.path + "/" + found->first, in, expectedIndex(in)});
            expectedLog.push_back(md5Of(bytes) + "  " + expected.back().path);
            break;
        }
        if (!expected.empty() && !expected.back().index) {
            corrupt = &expected.back();
            break;
        }
    }

    logLines.clear();
    std::optional<FileManager> manager;
    try {
        manager.emplace(FileManager::programSearchPath(), captureListing);
    } catch (const io_error& e) {
        FUZZ_CHECK(corrupt != nullptr);
        FUZZ_CHECK(logLines == expectedLog);
        const std::string message = e.what();
        FUZZ_CHECK(message.find(": Error while opening '" + corrupt->path + "': ") != std::string::npos);
        // Its index ends early or holds a name too long to be one (the archive fuzz target
        // tells the two apart).
        FUZZ_CHECK(endsWith(message, ": Pakfile::readIndex(): SDL_RWread() failed!!") ||
                   endsWith(message, ": Pakfile::readIndex(): Entry name too long!!"));
        return 0;
    }
    FUZZ_CHECK(corrupt == nullptr);
    FUZZ_CHECK(logLines == expectedLog);
    FUZZ_CHECK(manager->getArchives().size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(manager->getArchives()[i]->getPath() == expected[i].path);

    // The input's names and every entry's name; names with a separator could reach files
    // outside the tree, and names the data directory holds are not the model's to answer.
    std::vector<std::string> names = tree.lookups;
    for (const ExpectedArchive& archive : expected)
        for (const ExpectedEntry& entry : *archive.index)
            if (names.size() < 96)
                names.push_back(entry.name);
    for (const std::string& name : names)
        if (name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
            dataDirectoryNames().count(lowerCase(name)) == 0)
            checkLookup(*manager, name, searchPath, expected);
    return 0;
}

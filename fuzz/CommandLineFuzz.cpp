// Fuzz target of the command line: the input is the arguments after the program's name,
// separated by zero bytes. Runs the whole program on them, in a scratch directory that
// holds a small soundtrack of our own in ./data, and checks what a user may rely on:
//   - the exit status is 0, 1 or 2;
//   - a usage error (1) and a failed run (2) leave no output file behind, but for a rip
//     that failed in part: it leaves the tracks it wrote, and its index names each of them;
//   - every file a run leaves is complete: a VGM file (plain or gzip-compressed) whose
//     header agrees with its commands, a WAV file whose sizes agree with the file.
// Paths stay inside the scratch directory: an argument that starts with "/" or holds ".."
// is defused first. Real-time playback finds no audio device here and fails at once.
#include "AdlBuilder.h"
#include "cli/CommandLine.h"
#include "FuzzCheck.h"
#include "music/MusicTracks.h"
#include "PakBuilder.h"
#include "ScratchDirectory.h"
#include "SoundFixtures.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxArguments = 12;
constexpr std::size_t maxArgumentLength = 64;

// Songs that end or repeat within a second and make no sound, so that even a day's time
// limit renders quickly and an ending song has no tail to wait for: every track of the
// table plays one of them. One file is missing from the archive and one is cut short, for
// the runs that cannot load their music.
Bytes soundtrack() {
    PakBuilder archive;
    for (int file = 0; file <= 20; ++file) {
        if (file == 13)
            continue;
        // Program 1 writes a register for a number of ticks and stops, program 2 does so for ever.
        AdlBuilder adl = fixtures::tickingSongs(8 + file);
        for (int track = 2; track <= 8; ++track)
            adl.track(track, static_cast<std::uint8_t>(1 + (track + file) % 2));
        Bytes bytes = adl.file();
        if (file == 14)
            bytes.resize(100);
        archive.add("KEST" + std::to_string(file) + ".ADL", bytes);
    }
    return archive.build();
}

std::string defused(std::string argument) {
    if (argument.find("..") != std::string::npos)
        std::replace(argument.begin(), argument.end(), '.', '_');
    if (!argument.empty() && argument[0] == '/')
        argument[0] = '_';
    return argument;
}

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"kestplay"};
    if (size == 0)
        return arguments;
    std::string current;
    for (std::size_t i = 0; i <= size && arguments.size() <= maxArguments; ++i) {
        if (i == size || data[i] == 0) {
            arguments.push_back(defused(current.substr(0, maxArgumentLength)));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    return arguments;
}

// Everything in the scratch directory but the soundtrack and the per-user folder.
std::set<fs::path> leftFiles() {
    std::set<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratchDirectory())) {
        const fs::path relative = fs::relative(entry.path(), scratchDirectory());
        const std::string top = relative.begin()->string();
        if (top != "data" && top != "xdg" && !entry.is_directory())
            files.insert(entry.path());
    }
    return files;
}

void removeLeftFiles() {
    for (const fs::directory_entry& entry : fs::directory_iterator(scratchDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name != "data" && name != "xdg")
            fs::remove_all(entry.path());
    }
}

bool startsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

void checkVgm(const Bytes& vgm) {
    FUZZ_CHECK(vgm.size() >= 0x54);
    FUZZ_CHECK(readLE32(vgm, 0x04) == vgm.size() - 4);
    const std::uint32_t gd3 = readLE32(vgm, 0x14);
    const std::size_t dataEnd = gd3 == 0 ? vgm.size() : 0x14 + gd3;
    FUZZ_CHECK(dataEnd <= vgm.size());
    const VgmCommands commands =
        decodeVgmCommands(Bytes(vgm.begin(), vgm.begin() + static_cast<std::ptrdiff_t>(dataEnd)), 0x34 + readLE32(vgm, 0x34));
    FUZZ_CHECK(commands.error.empty() && commands.ended);
    FUZZ_CHECK(readLE32(vgm, 0x18) == commands.totalSamples);
}

// The files a rip's playlists name, the playlists themselves and the info text: what a rip
// folder holds.
std::set<std::string> ripFolderFiles(const fs::path& folder) {
    std::set<std::string> named{"Kest.txt"};
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("Kest") || entry.path().extension() != ".m3u")
            continue;
        named.insert(name);
        std::ifstream playlist(entry.path());
        for (std::string line; std::getline(playlist, line);)
            if (!line.empty() && line[0] != '#')
                named.insert(line);
    }
    return named;
}

// A file a rip may leave: one its index names, or a stem of a track it names
// ("NN Title - voice 3.flac" beside "NN Title.flac").
bool namedByRipIndex(const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (!fs::exists(folder / "Kest.txt") || !fs::exists(folder / "Kest.m3u"))
        return false;
    const std::set<std::string> named = ripFolderFiles(folder);
    const std::string name = file.filename().string();
    if (named.contains(name))
        return true;
    const std::string extension = file.extension().string();
    return std::any_of(named.begin(), named.end(), [&](const std::string& listed) {
        const fs::path track(listed);
        return track.extension() == extension && name.starts_with(track.stem().string() + " - ");
    });
}

// What the file holds decides how it is checked, whatever its name says.
void checkOutputFile(const fs::path& path) {
    const Bytes bytes = readFileBytes(path);
    if (startsWith(bytes, {'V', 'g', 'm', ' '})) {
        checkVgm(bytes);
    } else if (startsWith(bytes, {0x1F, 0x8B})) {
        checkVgm(gunzip(bytes));
    } else if (startsWith(bytes, {'R', 'I', 'F', 'F'})) {
        FUZZ_CHECK(readWavInfo(bytes).error.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directories(scratchDirectory() / "data");
    writeFileBytes(scratchDirectory() / "data" / "SOUND.PAK", soundtrack());
    setenv("XDG_DATA_HOME", (scratchDirectory() / "xdg").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "none-here", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Nothing waits for keys from the fuzzer's terminal.
    const int nothing = open("/dev/null", O_RDONLY);
    FUZZ_CHECK(nothing >= 0 && dup2(nothing, STDIN_FILENO) == STDIN_FILENO);
    close(nothing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = argumentsOf(data, size);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const InScratchDirectory inScratch;
    const int status = kestplayMain(static_cast<int>(arguments.size()), argv.data());
    FUZZ_CHECK(status == 0 || status == 1 || status == 2);
    const std::set<fs::path> files = leftFiles();
    // Only a rip fails in part; what it leaves, its index tells.
    if (status != 0)
        for (const fs::path& file : files)
            FUZZ_CHECK(status == 2 && namedByRipIndex(file));
    for (const fs::path& file : files)
        checkOutputFile(file);
    removeLeftFiles();
    return 0;
}

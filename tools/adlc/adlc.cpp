// adlc: compiles ADL song sources into ADL music files and packs them into a PAK archive.
#include "AdlCompiler.h"
#include "PakBuilder.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: adlc [-o DIR] [-p ARCHIVE] SOURCE...\n"
                 "  compiles each SOURCE into <name of SOURCE without extension>.ADL\n"
                 "  -o DIR      write the ADL files into DIR\n"
                 "  -p ARCHIVE  pack the ADL files into the PAK archive ARCHIVE\n"
                 "  at least one of -o and -p is needed\n");
}

}   // namespace

int main(int argc, char** argv) {
    std::filesystem::path outDir, archive;
    std::vector<std::filesystem::path> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option is taken only when a value follows it. A trailing "-o" fails this test, drops
        // to the next branch because of its '-' and ends in the usage text.
        if ((arg == "-o" || arg == "-p") && i + 1 < argc) {
            (arg == "-o" ? outDir : archive) = argv[++i];
        } else if (arg.empty() || arg[0] == '-') {
            usage();
            return 1;
        } else {
            sources.emplace_back(arg);
        }
    }
    if (sources.empty() || (outDir.empty() && archive.empty())) {
        usage();
        return 1;
    }
    try {
        const AdlCompiler compiler;
        PakBuilder pak;
        for (const auto& source : sources) {
            const auto result = compiler.compileFile(source);
            for (const auto& warning : result.warnings)
                std::fprintf(stderr, "adlc: warning: %s\n", warning.c_str());
            // The directory and the last extension are dropped, so "songs/title.txt" becomes
            // "title.ADL", both on disk and inside the archive.
            const std::string name = source.stem().string() + ".ADL";
            if (!outDir.empty())
                writeFileBytes(outDir / name, result.adl);
            // Entries collect in memory even without -p and keep the order of the command line.
            pak.add(name, result.adl);
        }
        // Writing waits until the whole list has compiled, so a source that fails leaves no new
        // archive behind. ADL files already written for earlier sources stay in outDir.
        if (!archive.empty())
            pak.writeTo(archive);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "adlc: %s\n", e.what());
        return 1;
    }
    return 0;
}

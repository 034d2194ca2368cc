// Writes kestplay's manual page or its bash completion into a file, for the build:
//   kestplay-docs man kestplay.1
//   kestplay-docs completion kestplay.bash-completion
#include "cli/BashCompletion.h"
#include "cli/ManPage.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "completion") != 0)) {
        std::fprintf(stderr, "usage: kestplay-docs man|completion FILE\n");
        return 1;
    }
    const std::string text = std::strcmp(argv[1], "man") == 0 ? manPage() : bashCompletion();
    std::FILE* file = std::fopen(argv[2], "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "kestplay-docs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

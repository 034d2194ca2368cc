#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Compiles song sources written in the ADL assembler format (see FORMAT.md) into ADL music
// files: the 120-byte track table followed by the sound data with its offset table,
// instruments, programs and data blocks.
class AdlCompiler {
public:
    // Bad input; the message starts with "file:line: ".
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Result {
        std::vector<std::uint8_t> adl;       // the complete ADL file
        std::vector<std::string> warnings;   // "file:line: text", one per problem that still compiles
    };

    // Reads the text of a source file; included files are read through it as well.
    using SourceLoader = std::function<std::string(const std::filesystem::path&)>;

    explicit AdlCompiler(SourceLoader loader = readSourceFile);

    Result compileFile(const std::filesystem::path& path) const;
    // `name` stands for the file in messages; includes are looked up relative to its directory.
    Result compile(const std::string& text, const std::string& name) const;

    static std::string readSourceFile(const std::filesystem::path& path);

private:
    SourceLoader loader;
};

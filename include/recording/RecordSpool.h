#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

// An unnamed temporary file in the folder $TMPDIR names (/tmp when it is unset or empty),
// open for reading and writing, gone once closed; null, with the reason in `error`, when
// none can be made.
std::FILE* openUnnamedTemporaryFile(std::string& error);

// Records of one kind kept in an unnamed temporary file while they are made, to be read back
// once, in order: what a song's notes make grows with its length, and stays out of memory
// here. The file goes with the spool.
template <typename Record>
class RecordSpool {
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    // Appends a record; false, with the reason in errorText(), once writing failed.
    bool add(const Record& record) {
        if (!ok())
            return false;
        if (!file) {
            file.reset(openUnnamedTemporaryFile(error));
            if (!file)
                return false;
        }
        if (std::fwrite(&record, sizeof record, 1, file.get()) != 1)
            return fail("Cannot write the notes' temporary file");
        ++written;
        return true;
    }

    std::size_t size() const { return written; }
    bool ok() const { return error.empty(); }
    const std::string& errorText() const { return error; }

    // Reads the records back in order: `take(record)` for each; false when reading failed.
    template <typename Take>
    bool forEach(Take&& take) {
        if (!ok())
            return false;
        if (!file)
            return true;
        if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
            return fail("Cannot read the notes' temporary file");
        Record record;
        for (std::size_t i = 0; i < written; ++i) {
            if (std::fread(&record, sizeof record, 1, file.get()) != 1)
                return fail("Cannot read the notes' temporary file");
            take(record);
        }
        return true;
    }

private:
    bool fail(const char* what) {
        error = std::string(what) + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    std::size_t written = 0;
    std::string error;
};

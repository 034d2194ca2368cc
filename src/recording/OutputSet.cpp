/*
 * Collects a run's output files and puts them in place as a group. create() turns away a path that
 * clashes with an input or another output, then opens the file and keeps it; commit() finishes
 * every file before it places the first, so most failures come while nothing is replaced. A clash
 * is reported in refusedText, a failed open or write in errorLines. After a failed commit, and
 * again on destruction, every file still held is discarded.
 */
#include "recording/OutputSet.h"

#include "misc/string_util.h"

#include <fmt/format.h>

#include <algorithm>

OutputSet::OutputSet(std::vector<std::string> inputs, std::function<bool()> stop)
    : inputs(std::move(inputs)), stop(std::move(stop)) {}

OutputSet::~OutputSet() {
    discard();
}

std::string OutputSet::refusal(const std::string& kind, const std::string& path) const {
    if (path == OutputFile::standardOutputName)
        return {};
    // A path without an identity cannot be compared here and passes; create() compares the opened
    // files later.
    const auto identity = identityOf(path);
    if (!identity)
        return {};
    // Replacing a file the run reads would lose it.
    for (const std::string& input : inputs)
        if (identityOf(input) == identity)
            return fmt::format("The {} file '{}' is '{}', which this run reads its music from.\n", kind,
                               printable(path), printable(input));
    for (const Output& other : files)
        if (other.file->previous() == identity)
            return fmt::format("The {} file '{}' and the {} file '{}' are one file.\n", kind, printable(path),
                               other.kind, printable(other.path));
    return {};
}

OutputFile* OutputSet::create(const std::string& kind, const std::string& path, bool spoolUnseekable) {
    // Overwritten on each call, so after a null result an empty text means the open failed and
    // errorLines says why.
    refusedText = refusal(kind, path);
    if (!refusedText.empty())
        return nullptr;
    auto file = std::make_unique<OutputFile>();
    if (!file->create(path, {stop, spoolUnseekable})) {
        errorLines.push_back(fmt::format("Cannot open {} file '{}': {}", kind, printable(path), file->errorText()));
        return nullptr;
    }
    // Caught here rather than by name: a symbolic link to a file that does not exist yet.
    for (const Output& other : files) {
        // The new file is not in the list yet, so it never meets itself; on a match it is
        // destroyed on return.
        if (file->sameFileAs(*other.file)) {
            refusedText = fmt::format("The {} file '{}' and the {} file '{}' are one file.\n", kind, printable(path),
                                      other.kind, printable(other.path));
            return nullptr;
        }
    }
    files.push_back({kind, path, std::move(file)});
    // Each file sits in its own allocation, so this pointer survives growth and reordering of the
    // list. The set keeps ownership, and drop() ends the pointer's life.
    return files.back().file.get();
}

void OutputSet::drop(const OutputFile* file) {
    std::erase_if(files, [&](const Output& output) { return output.file.get() == file; });
}

std::string OutputSet::fileName(const Output& output) const {
    return fmt::format("'{}'", printable(output.path));
}

bool OutputSet::commit() {
    for (const Output& output : files) {
        if (!output.file->finish()) {
            errorLines.push_back(fmt::format("Cannot write {} file {}: {}", output.kind, fileName(output),
                                             output.file->errorText()));
            discard();
            return false;
        }
    }
    // A spool goes into its pipe first: a reader gone is the likeliest failure of all, and
    // then no file has been replaced yet.
    std::stable_partition(files.begin(), files.end(),
                          [](const Output& output) { return !output.file->spoolPlace().empty(); });
    for (const Output& output : files) {
        // With three files, a failure at the second leaves the first already placed. The names are
        // therefore sorted out before discard() runs, while each file's state still tells what
        // happened to it.
        if (!output.file->putInPlace()) {
            errorLines.push_back(fmt::format("Cannot write {} file {}: {}", output.kind, fileName(output),
                                             output.file->errorText()));
            tellWhatIsNew();
            discard();
            return false;
        }
    }
    return true;
}

// After a rename failed: which names hold this run's files, and which what they held.
void OutputSet::tellWhatIsNew() {
    std::vector<std::string> made, kept;
    for (const Output& output : files) {
        // A file written directly under its own name has new contents without being placed; one
        // with a spool counts as new only once placed.
        const bool streamed = output.file->writtenInPlace() && output.file->spoolPlace().empty();
        (output.file->isPlaced() || streamed ? made : kept).push_back(fileName(output));
    }
    if (!made.empty())
        errorLines.push_back(fmt::format("Of the run's files, new: {}; as they were before: {}.", fmt::join(made, ", "),
                                         fmt::join(kept, ", ")));
}

void OutputSet::discard() {
    for (const Output& output : files)
        output.file->discard();
}

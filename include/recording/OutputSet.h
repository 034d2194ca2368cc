#pragma once

#include "recording/OutputFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The files one run writes, kept as one. Every output is checked before anything is
// written into it: it may not be a file the run reads (an archive, a music file) under any
// name, link or hard link, nor one file with another output of the run. Committing
// completes every file and brings it to the disk before the first of them replaces what
// was there; then they take their names one after the other. Should a rename still fail,
// the errors say which of the run's files are new and which are as they were.
//
// Messages name each file by its kind ("VGM", "FLAC", "MIDI") and its name as given, with
// control characters shown escaped.
class OutputSet {
public:
    struct Output {
        std::string kind;
        std::string path;
        std::unique_ptr<OutputFile> file;
    };

    // `inputs`: the files the run reads. `stop` ends a wait for a pipe's reader.
    explicit OutputSet(std::vector<std::string> inputs = {}, std::function<bool()> stop = {});
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
    // Discards what was not committed.
    ~OutputSet();

    // Why `path` may not be one of the run's outputs, as a whole line; empty when it may.
    // Asks only what is known before the file is made: whether it is an input, or an
    // existing file that is already an output.
    std::string refusal(const std::string& kind, const std::string& path) const;

    // Creates the output `path`. Null when it is refused (the reason in refused(): then
    // nothing was touched) or cannot be opened (the reason in errors()). `spoolUnseekable`
    // as for OutputFile.
    OutputFile* create(const std::string& kind, const std::string& path, bool spoolUnseekable = false);
    // Leaves one output out: its temporary file goes, its final name stays as it was.
    void drop(const OutputFile* file);

    // Completes every output, then puts them all in place. False, with the reasons in
    // errors(), when that fails: before the first rename every final name stays as it was.
    bool commit();
    // Every output not yet in place goes.
    void discard();

    const std::vector<Output>& outputs() const { return files; }
    const std::string& refused() const { return refusedText; }
    const std::vector<std::string>& errors() const { return errorLines; }

private:
    std::string fileName(const Output& output) const;
    void tellWhatIsNew();

    std::vector<std::string> inputs;
    std::function<bool()> stop;
    std::vector<Output> files;
    std::string refusedText;
    std::vector<std::string> errorLines;
};

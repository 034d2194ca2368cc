#pragma once

#include <cstdio>

// Sends whatever anyone in the process writes to standard error into a temporary file
// until it is released: then the text goes to standard error after all, or is dropped.
// Works below stdio, at the file descriptor, so that libraries writing on their own are
// held back as well. When no temporary file can be made nothing is held back.
class StandardErrorHold {
public:
    StandardErrorHold();
    // Shows what was held, unless released before: a failure on the way out (an
    // exception) keeps its diagnostics.
    ~StandardErrorHold() { release(true); }
    StandardErrorHold(const StandardErrorHold&) = delete;
    StandardErrorHold& operator=(const StandardErrorHold&) = delete;

    // Ends the hold; `show`: copy what was held to standard error.
    void release(bool show);

private:
    void restore();

    std::FILE* held = nullptr;
    int saved = -1;
};

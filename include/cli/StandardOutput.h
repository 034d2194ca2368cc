#pragma once

#include <string_view>

// What the commands print on standard output goes through the C library's buffered
// stream, which forgets why a write failed (a full disk, a reader gone) by the time the
// run ends and its buffer is flushed. Large texts are written here instead, and the reason
// of the first failure is kept for the line that tells it.
bool writeStandardOutput(std::string_view text);
// errno of the first write here that failed; 0 when none did.
int standardOutputError();

/*
 * Writes to stdout and keeps the errno of the first failed write, or EIO if none was set, for
 * later reporting.
 */
#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>

namespace {

int firstError = 0;

} // namespace

bool writeStandardOutput(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size())
        return true;
    if (firstError == 0)
        firstError = errno != 0 ? errno : EIO;
    return false;
}

int standardOutputError() {
    return firstError;
}

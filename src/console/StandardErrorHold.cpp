/*
 * Diverts the standard error descriptor into a temporary file until release puts it back and, if
 * asked, copies the held text there. When the diversion cannot be set up, held stays null and
 * release does nothing.
 */
#include "console/StandardErrorHold.h"

#include <unistd.h>

StandardErrorHold::StandardErrorHold() {
    std::fflush(stderr);
    held = std::tmpfile();
    if (held == nullptr)
        return;
    saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fileno(held), STDERR_FILENO) < 0) {
        restore();
        std::fclose(held);
        held = nullptr;
    }
}

void StandardErrorHold::release(bool show) {
    if (held == nullptr)
        return;
    restore();
    if (show) {
        std::rewind(held);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, held)) > 0;)
            std::fwrite(chunk, 1, n, stderr);
        std::fflush(stderr);
    }
    std::fclose(held);
    held = nullptr;
}

void StandardErrorHold::restore() {
    // Flushed before the descriptor changes back, so buffered text still lands in the file.
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    saved = -1;
}

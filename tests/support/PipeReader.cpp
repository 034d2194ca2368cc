/*
 * Collects what a callback writes to a pipe, draining it on a second thread so that a full pipe
 * does not block the writer for good.
 */
#include "PipeReader.h"

#include <unistd.h>

#include <stdexcept>
#include <thread>

Bytes readThroughPipe(const std::function<void(int descriptor)>& write) {
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    Bytes received;
    std::thread reader([&] {
        std::uint8_t chunk[4096];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            received.insert(received.end(), chunk, chunk + n);
    });
    write(ends[1]);
    // The reader sees the end only once the writing end is closed, so this must precede the join.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    return received;
}

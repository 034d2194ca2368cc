// kestplay as it is started: a small program of its own, linked statically, so that it
// runs the moment it is started. It holds back the signals that end a run (SIGINT, SIGTERM,
// SIGHUP) and starts the program proper from its own folder. The signal mask, and a signal
// held back by it, stay across the exec; the program takes them once its handlers are in
// place. Loading the program and its many libraries takes milliseconds, in which such a
// signal would otherwise end it at once, with no file finished and the signal's status.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr char programName[] = "kestplay-program";

// The program beside this one: in the folder of the running executable, or, where that
// cannot be told, of the name it was started by.
bool programPath(const char* startedAs, char* path, std::size_t size) {
    ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length < 0) {
        length = static_cast<ssize_t>(std::strlen(startedAs));
        if (static_cast<std::size_t>(length) >= size)
            return false;
        std::memcpy(path, startedAs, static_cast<std::size_t>(length));
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (folder + sizeof programName > size)
        return false;
    std::memcpy(path + folder, programName, sizeof programName);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    sigset_t quit;
    sigemptyset(&quit);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quit, signalNumber);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &quit, &before);

    char path[PATH_MAX] = "";
    if (argc > 0 && programPath(argv[0], path, sizeof path))
        execv(path, argv);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    std::fprintf(stderr, "kestplay: Cannot start '%s': %s\n", path, std::strerror(error));
    return 2;
}

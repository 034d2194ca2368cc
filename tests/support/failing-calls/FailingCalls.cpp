// Preloaded into a program under test (LD_PRELOAD): its fsync, fdatasync and rename calls
// fail where the file's name holds a given text, and each of them can be logged in order.
// Set by the environment (tests/support/FailingCalls.h sets it):
//   KESTPLAY_TEST_FAIL_FSYNC   an fsync or fdatasync of a file whose path holds this text fails
//   KESTPLAY_TEST_FAIL_RENAME  a rename whose new name holds this text fails
//   KESTPLAY_TEST_FAIL_ERRNO   the error they fail with (default EIO)
//   KESTPLAY_TEST_CALL_LOG     a file each call appends a line to: "fsync PATH" or
//                              "rename OLD NEW", after the call, with " failed" when it failed
// Plain C library calls only: it runs inside the program, before and beside everything else.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The path a descriptor stands for; "" when it cannot be told.
void pathOf(int descriptor, char* path, std::size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, size - 1);
    path[length < 0 ? 0 : length] = '\0';
}

// A name relative to a folder descriptor, as an absolute path where it can be told.
void pathAt(int folder, const char* name, char* path, std::size_t size) {
    if (name[0] == '/' || folder == AT_FDCWD) {
        std::snprintf(path, size, "%s", name);
        return;
    }
    char base[PATH_MAX];
    pathOf(folder, base, sizeof base);
    std::snprintf(path, size, "%s/%s", base, name);
}

bool matches(const char* variable, const char* path) {
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' && std::strstr(path, text) != nullptr;
}

int failure() {
    const char* given = std::getenv("KESTPLAY_TEST_FAIL_ERRNO");
    return given != nullptr && *given != '\0' ? std::atoi(given) : EIO;
}

void logCall(const char* what, const char* first, const char* second, bool failed) {
    const char* log = std::getenv("KESTPLAY_TEST_CALL_LOG");
    if (log == nullptr || *log == '\0')
        return;
    const int saved = errno;
    char line[2 * PATH_MAX + 64];
    const int length = std::snprintf(line, sizeof line, "%s %s%s%s%s\n", what, first, second ? " " : "",
                                     second ? second : "", failed ? " failed" : "");
    const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) {
        [[maybe_unused]] const ssize_t written = write(file, line, static_cast<std::size_t>(length));
        close(file);
    }
    errno = saved;
}

int syncing(const char* name, int descriptor, int (*call)(int)) {
    char path[PATH_MAX];
    pathOf(descriptor, path, sizeof path);
    if (matches("KESTPLAY_TEST_FAIL_FSYNC", path)) {
        logCall(name, path, nullptr, true);
        errno = failure();
        return -1;
    }
    const int result = call(descriptor);
    logCall(name, path, nullptr, result != 0);
    return result;
}

int renaming(int oldFolder, const char* oldName, int newFolder, const char* newName,
             int (*call)(int, const char*, int, const char*, unsigned), unsigned flags) {
    char from[PATH_MAX], to[PATH_MAX];
    pathAt(oldFolder, oldName, from, sizeof from);
    pathAt(newFolder, newName, to, sizeof to);
    if (matches("KESTPLAY_TEST_FAIL_RENAME", to)) {
        logCall("rename", from, to, true);
        errno = failure();
        return -1;
    }
    const int result = call(oldFolder, oldName, newFolder, newName, flags);
    logCall("rename", from, to, result != 0);
    return result;
}

int plainRenameat(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned) {
    static const auto call = next<int (*)(int, const char*, int, const char*)>("renameat");
    return call(oldFolder, oldName, newFolder, newName);
}

int renameatWithFlags(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned flags) {
    static const auto call = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return call(oldFolder, oldName, newFolder, newName, flags);
}

} // namespace

extern "C" {

int fsync(int descriptor) {
    static const auto call = next<int (*)(int)>("fsync");
    return syncing("fsync", descriptor, call);
}

int fdatasync(int descriptor) {
    static const auto call = next<int (*)(int)>("fdatasync");
    return syncing("fdatasync", descriptor, call);
}

int rename(const char* oldName, const char* newName) {
    return renaming(AT_FDCWD, oldName, AT_FDCWD, newName, plainRenameat, 0);
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
    return renaming(oldFolder, oldName, newFolder, newName, plainRenameat, 0);
}

int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned flags) {
    return renaming(oldFolder, oldName, newFolder, newName, renameatWithFlags, flags);
}

} // extern "C"

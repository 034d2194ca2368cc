/*
 * Moves the calling thread into its own mount namespace, then mounts a size-limited tmpfs over the
 * temporary folder. The first step that fails leaves its message in the reason, which also decides
 * whether the destructor has anything to unmount.
 */
#include "SmallFileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

bool writeProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// A mount namespace for this thread, its mounts no longer shared with the system's.
std::string enterMountNamespace() {
    // Read before unshare: inside a new user namespace without a mapping, these calls no longer
    // return the real ids.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        // Without this, the kernel refuses the group mapping below to an unprivileged process.
        writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user into its namespace";
    } else if (unshare(CLONE_NEWNS) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    // A new namespace inherits the propagation of its mounts; where that is shared, the tmpfs
    // would also appear outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate: ") + std::strerror(errno);
    return {};
}

} // namespace

SmallFileSystem::SmallFileSystem(std::size_t bytes) : options("size=" + std::to_string(bytes)) {
    reason = enterMountNamespace();
    if (reason.empty() && mount("tmpfs", folder.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
        reason = std::string("mount tmpfs: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    // Detaching works even while a file on it is still open.
    if (available())
        umount2(folder.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::makeReadOnly() {
    return mount(nullptr, folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options.c_str()) == 0;
}

void SmallFileSystem::fill(const std::string& name) {
    const int descriptor = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    // Large blocks fill quickly until none can be written, then single bytes use up the remainder.
    const std::vector<char> block(1 << 16, 'x');
    while (::write(descriptor, block.data(), block.size()) > 0) {
    }
    // The last few bytes of a block that did not fit.
    while (::write(descriptor, block.data(), 1) > 0) {
    }
    ::close(descriptor);
}

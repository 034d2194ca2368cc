#include "RunProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <pty.h>
#include <unistd.h>

#include "TempDir.h"

#ifndef KESTPLAY_EXE
#define KESTPLAY_EXE "kestplay"
#endif

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    TempDir capture;
    const auto outPath = capture / "stdout";
    const auto errPath = capture / "stderr";

    int terminal = -1;
    int terminalChild = -1;
    if (options.stderrIsTerminal && openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");

    // Both ends close on exec: the child keeps only its standard output, so that once we
    // stop reading no reader is left and its writes fail.
    int outPipe[2] = {-1, -1};
    if (options.stdoutReadLimit && pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = outPipe[1] >= 0 ? outPipe[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = terminalChild >= 0 ? terminalChild : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }

    ProcessResult result;
    if (terminal >= 0) {
        close(terminalChild);
        fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    }
    int outReader = outPipe[0];
    if (outReader >= 0) {
        close(outPipe[1]);
        fcntl(outReader, F_SETFL, fcntl(outReader, F_GETFL) | O_NONBLOCK);
    }
    // Takes what the pipe holds up to the limit; there it hangs up, as `head -c` does.
    auto drainPipe = [&] {
        char chunk[4096];
        while (outReader >= 0 && result.out.size() < *options.stdoutReadLimit) {
            const std::size_t room = std::min(sizeof chunk, *options.stdoutReadLimit - result.out.size());
            const ssize_t n = read(outReader, chunk, room);
            if (n <= 0)
                break;
            result.out.append(chunk, static_cast<std::size_t>(n));
        }
        if (outReader >= 0 && result.out.size() >= *options.stdoutReadLimit) {
            close(outReader);
            outReader = -1;
        }
    };
    // A terminal holds little: read it while the child runs, so that it never blocks.
    auto drainTerminal = [&] {
        char chunk[4096];
        for (ssize_t n; terminal >= 0 && (n = read(terminal, chunk, sizeof chunk)) > 0;)
            result.err.append(chunk, static_cast<std::size_t>(n));
    };
    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    int status = 0;
    for (;;) {
        drainTerminal();
        drainPipe();
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const bool due = !signalled && ((options.signalAfter && elapsed >= *options.signalAfter) ||
                                        (options.signalWhen && options.signalWhen()));
        if (due) {
            kill(pid, options.signalNumber);
            signalled = true;
        }
        if (elapsed >= options.timeout) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.signalSent = signalled;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    if (options.stdoutReadLimit) {
        drainPipe();
        if (outReader >= 0)
            close(outReader);
    } else {
        result.out = readAll(outPath);
    }
    if (terminal >= 0) {
        drainTerminal();
        close(terminal);
    } else {
        result.err = readAll(errPath);
    }
    return result;
}

ProcessResult runKestplay(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                          ProcessOptions options) {
    std::vector<std::string> argv{KESTPLAY_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    options.workingDirectory = workingDirectory;
    options.environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    options.environment.try_emplace("SDL_VIDEODRIVER", "dummy");
    options.environment.try_emplace("XDG_DATA_HOME", (workingDirectory / "xdg-data").string());
    options.environment.try_emplace("HOME", workingDirectory.string());
    return runProcess(argv, options);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

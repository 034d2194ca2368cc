#include "RunProcess.h"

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

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (options.signalAfter && !signalled && elapsed >= *options.signalAfter) {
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
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    result.out = readAll(outPath);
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

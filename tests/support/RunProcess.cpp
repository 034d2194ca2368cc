#include "RunProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <pty.h>
#include <unistd.h>

#include "TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>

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

volatile sig_atomic_t continueAsked = 0;

extern "C" void onContinueAsked(int) {
    continueAsked = 1;
}

// What a shell does for a job in the foreground of its terminal: when the job stops the
// terminal goes back to the shell; a SIGCONT to the shell brings the job back to the
// foreground and continues it, as `fg` does. Ends when the job ends, with its status.
[[noreturn]] void actAsShell(int terminal, pid_t job) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, nullptr);
    struct sigaction onContinue{};
    onContinue.sa_handler = onContinueAsked; // no SA_RESTART: the wait below is interrupted
    sigaction(SIGCONT, &onContinue, nullptr);
    setpgid(job, job);
    tcsetpgrp(terminal, job);
    bool stopped = false;
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(job, &status, WUNTRACED);
        if (changed < 0 && errno == EINTR) {
            if (continueAsked && stopped) {
                tcsetpgrp(terminal, job);
                kill(-job, SIGCONT);
                stopped = false;
            }
            continueAsked = 0;
        } else if (changed < 0) {
            _exit(126);
        } else if (WIFSTOPPED(status)) {
            tcsetpgrp(terminal, getpgrp());
            stopped = true;
        } else if (WIFEXITED(status)) {
            _exit(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            _exit(128 + WTERMSIG(status));
        }
    }
}

// How long the process has run on a processor. Its CPU clock, which the kernel brings up to
// date when asked; the scheduler's statistics in /proc lag behind a running process by up to
// a tick, which could time a signal before the program has even started.
std::chrono::nanoseconds timeRunning(pid_t pid) {
    clockid_t clock;
    timespec running{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &running) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(running.tv_sec) + std::chrono::nanoseconds(running.tv_nsec);
}

std::chrono::nanoseconds processorTime(const rusage& usage) {
    auto time = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

// Whether the program has begun: it holds back or catches `signalNumber`, or the dynamic
// loader is at work in it. Before that (in its exec, or in the C library's start-up of a
// statically linked program, which on a busy virtual machine takes milliseconds of its own)
// nothing a program does can answer a signal.
bool programUnderWay(pid_t pid, int signalNumber) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream status(process + "/status");
    const unsigned long long bit = 1ull << (signalNumber - 1);
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
            return true;
    std::ifstream maps(process + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/ld-linux") != std::string::npos)
            return true;
    return false;
}

// Ends the child and all it started, as far as they stayed in its process group or, for a
// child on a terminal (the shell and its job), in its session: a program that ignores or
// holds back quit signals, or its own children, must not outlive the test.
void killEverythingOf(pid_t child, bool ownSession) {
    kill(-child, SIGKILL);
    if (!ownSession)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc)
        return;
    while (const dirent* entry = readdir(proc.get())) {
        const char* name = entry->d_name;
        if (*name < '0' || *name > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp session ...: the name may hold spaces and parentheses.
        const auto end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields(line.substr(end + 1));
        std::string state;
        long parent = 0, group = 0, session = 0;
        if (fields >> state >> parent >> group >> session && session == child)
            kill(-static_cast<pid_t>(group), SIGKILL);
    }
}

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    TempDir capture;
    const auto outPath = capture / "stdout";
    const auto errPath = capture / "stderr";
    const auto inPath = capture / "stdin";
    if (options.standardInput) {
        std::ofstream(inPath, std::ios::binary) << *options.standardInput;
    }

    int terminal = -1;
    int terminalChild = -1;
    struct winsize size{};
    if (options.terminalColumns) {
        size.ws_row = 24;
        size.ws_col = *options.terminalColumns;
    }
    if ((options.stderrIsTerminal || options.stdinIsTerminal) &&
        openpty(&terminal, &terminalChild, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    termios modeBefore{};
    if (options.stdinIsTerminal)
        tcgetattr(terminalChild, &modeBefore);

    // Both ends close on exec: the child keeps only its standard output, so that once we
    // stop reading no reader is left and its writes fail.
    int outPipe[2] = {-1, -1};
    if (options.stdoutReadLimit && pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Closes by itself when the child's exec succeeds: the clock of signalAfter starts then.
    // A child in a terminal is started by a shell of our own, which holds it open.
    int execPipe[2] = {-1, -1};
    if (!options.stdinIsTerminal && pipe2(execPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const auto& outFile = options.standardOutputFile ? *options.standardOutputFile : outPath;
        const int out = options.stdoutIsTerminal ? terminalChild
                        : outPipe[1] >= 0        ? outPipe[1]
                                                 : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = options.stderrIsTerminal ? terminalChild : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = options.stdinIsTerminal ? terminalChild
                                               : open(options.standardInput ? inPath.c_str() : "/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        // A process group of its own (a session, with its terminal), which a timeout ends whole.
        if (options.stdinIsTerminal ? setsid() < 0 || ioctl(terminalChild, TIOCSCTTY, 0) != 0 : setpgid(0, 0) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        constexpr uid_t nobody = 65534;
        if (options.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        if (options.stdinIsTerminal) {
            const pid_t job = fork();
            if (job < 0)
                _exit(126);
            if (job > 0)
                actAsShell(terminalChild, job);
            setpgid(0, 0);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }

    // Also here, so that the group exists whichever of the two runs first.
    if (!options.stdinIsTerminal)
        setpgid(pid, pid);
    if (execPipe[0] >= 0) {
        close(execPipe[1]);
        char ignored;
        while (read(execPipe[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        close(execPipe[0]);
    }
    // The running time of the program from when it has begun (see programUnderWay).
    std::optional<std::chrono::nanoseconds> runningAtStart;

    ProcessResult result;
    // The child's end stays open here only to read its mode once the child is gone.
    if (terminal >= 0) {
        if (!options.stdinIsTerminal)
            close(terminalChild);
        fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    }
    // The typing steps: the next one, where the output it looks at begins, and since when
    // it has been shown.
    std::size_t step = 0;
    std::size_t stepOutputStart = 0;
    bool shown = false;
    std::chrono::steady_clock::time_point shownAt{};
    auto type = [&] {
        if (step == options.typing.size())
            return;
        const auto& typing = options.typing[step];
        if (!shown && result.err.find(typing.whenShown, stepOutputStart) != std::string::npos) {
            shown = true;
            shownAt = std::chrono::steady_clock::now();
        }
        if (!shown || std::chrono::steady_clock::now() - shownAt < typing.delay)
            return;
        termios modeNow{};
        tcgetattr(terminalChild, &modeNow);
        result.terminalModeChangedAtStep.push_back(!sameMode(modeBefore, modeNow));
        if (typing.signalNumber != 0) {
            kill(pid, typing.signalNumber);
        } else if (typing.columns != 0) {
            struct winsize resized{};
            resized.ws_row = 24;
            resized.ws_col = typing.columns;
            ioctl(terminal, TIOCSWINSZ, &resized);
        } else if (write(terminal, typing.keys.data(), typing.keys.size()) != static_cast<ssize_t>(typing.keys.size())) {
            throw std::runtime_error("typing into the terminal failed");
        }
        ++step;
        stepOutputStart = result.err.size();
        shown = false;
    };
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
    std::chrono::nanoseconds runningAtSignal{0};
    rusage usage{};
    int status = 0;
    for (;;) {
        drainTerminal();
        drainPipe();
        type();
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (options.signalAfterRunning && !runningAtStart && programUnderWay(pid, options.signalNumber))
            runningAtStart = timeRunning(pid);
        const bool due = !signalled && ((options.signalAfter && elapsed >= *options.signalAfter) ||
                                        (runningAtStart &&
                                         timeRunning(pid) - *runningAtStart >= *options.signalAfterRunning) ||
                                        (options.signalWhen && options.signalWhen()));
        if (due) {
            runningAtSignal = timeRunning(pid);
            kill(pid, options.signalNumber);
            signalled = true;
        }
        if (elapsed >= options.timeout) {
            killEverythingOf(pid, options.stdinIsTerminal);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            ADD_FAILURE() << "the program ran longer than "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(options.timeout).count()
                          << " ms and was killed:" << [&] {
                                 std::string line;
                                 for (const auto& a : argv)
                                     line += " " + a;
                                 return line;
                             }();
            break;
        }
        // A moment of the child's own running is watched closely.
        const bool watchingClosely = options.signalAfterRunning && !signalled;
        std::this_thread::sleep_for(watchingClosely ? std::chrono::microseconds(20) : std::chrono::microseconds(2000));
    }
    result.signalSent = signalled;
    if (signalled && !result.timedOut)
        result.runningAfterSignal = std::chrono::duration_cast<std::chrono::microseconds>(
            processorTime(usage) - runningAtSignal);
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    if (options.stdoutReadLimit) {
        drainPipe();
        if (outReader >= 0)
            close(outReader);
    } else if (!options.standardOutputFile) {
        result.out = readAll(outPath);
    }
    if (options.stdinIsTerminal) {
        termios modeAfter{};
        tcgetattr(terminalChild, &modeAfter);
        result.terminalModeChanged = !sameMode(modeBefore, modeAfter);
        close(terminalChild);
    }
    if (options.stderrIsTerminal) {
        drainTerminal();
        close(terminal);
    } else {
        if (terminal >= 0)
            close(terminal);
        result.err = readAll(errPath);
    }
    return result;
}

namespace {

ProcessResult runExecutable(const std::string& executable, const std::vector<std::string>& args,
                            const std::filesystem::path& workingDirectory, ProcessOptions options) {
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), args.begin(), args.end());
    options.workingDirectory = workingDirectory;
    options.environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    options.environment.try_emplace("SDL_VIDEODRIVER", "dummy");
    options.environment.try_emplace("XDG_DATA_HOME", (workingDirectory / "xdg-data").string());
    options.environment.try_emplace("HOME", workingDirectory.string());
    // The data directory is the executable's own unless a test names another.
    options.environment.try_emplace("KESTPLAY_DATA_DIR", "");
    return runProcess(argv, options);
}

} // namespace

ProcessOptions keysOnTerminal(std::vector<ProcessOptions::Typing> typing, ProcessOptions base) {
    base.stdinIsTerminal = true;
    base.stderrIsTerminal = true;
    base.environment.try_emplace("TERM", "xterm");
    base.environment.try_emplace("LC_ALL", "C.UTF-8");
    base.timeout = std::min(base.timeout, std::chrono::milliseconds(20000));
    base.typing = std::move(typing);
    return base;
}

ProcessResult runKestplay(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                          ProcessOptions options) {
    return runExecutable(KESTPLAY_EXE, args, workingDirectory, std::move(options));
}

std::string commandLineText(const std::vector<std::string>& args) {
    std::string text = "kestplay";
    for (const auto& a : args)
        text += " '" + (a.size() > 40 ? a.substr(0, 40) + "..." : a) + "'";
    return text;
}

ProcessResult runKestplayExecutable(const std::filesystem::path& executable, const std::vector<std::string>& args,
                                    const std::filesystem::path& workingDirectory, ProcessOptions options) {
    return runExecutable(executable.string(), args, workingDirectory, std::move(options));
}

ProcessResult runKestplayIsolated(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                                  ProcessOptions options) {
    const std::filesystem::path executable = workingDirectory / "bin" / "kestplay";
    if (!std::filesystem::exists(executable)) {
        // The launcher and the program it starts from its own folder.
        std::filesystem::create_directories(executable.parent_path());
        std::filesystem::copy_file(KESTPLAY_EXE, executable);
        const std::filesystem::path program = std::filesystem::path(KESTPLAY_EXE).parent_path() / "kestplay-program";
        std::filesystem::copy_file(program, executable.parent_path() / program.filename());
    }
    return runExecutable(executable.string(), args, workingDirectory, std::move(options));
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

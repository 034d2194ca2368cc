#include "console/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// Shared with the signal handlers, which may run on any thread: they touch only these and
// make only async-signal-safe calls.
struct termios originalMode;
struct termios singleKeyMode;
volatile std::sig_atomic_t singleKeysOn = 0;
// What to write to standard error before the process stops: the live view's clearing.
volatile std::sig_atomic_t clearBelowOnStop = 0;
constexpr char clearBelow[] = "\x1b[J";

struct sigaction previousStopAction;
struct sigaction previousContinueAction;

bool inForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Changing the mode from the background would stop the process with SIGTTOU; the handlers
// block that signal while they run, and so does giving the mode back on the way out.
void setMode(const struct termios& mode) {
    while (tcsetattr(STDIN_FILENO, TCSADRAIN, &mode) != 0 && errno == EINTR) {
    }
}

void enterSingleKeys() {
    if (!singleKeysOn && inForeground()) {
        setMode(singleKeyMode);
        singleKeysOn = 1;
    }
}

void leaveSingleKeys() {
    if (singleKeysOn) {
        setMode(originalMode);
        singleKeysOn = 0;
    }
}

extern "C" void onStop(int) {
    const int savedErrno = errno;
    if (clearBelowOnStop)
        (void)!write(STDERR_FILENO, clearBelow, sizeof clearBelow - 1);
    leaveSingleKeys();
    // Stop for real: the default action, once this handler returns and unblocks SIGTSTP.
    struct sigaction stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    raise(SIGTSTP);
    errno = savedErrno;
}

void installStopHandler();

extern "C" void onContinue(int) {
    const int savedErrno = errno;
    installStopHandler();
    enterSingleKeys();
    errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTTOU);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, previous);
}

void installStopHandler() {
    installHandler(SIGTSTP, onStop, nullptr);
}

struct termios singleKeysOf(struct termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Reads return at once, with whatever was typed.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// Blocks SIGTTOU on the calling thread while it lives.
class NoTerminalStop {
public:
    NoTerminalStop() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &ttou, &previous);
    }
    ~NoTerminalStop() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

} // namespace

Terminal::Terminal() {
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &originalMode) != 0)
        return;
    isTerminal = true;
    singleKeyMode = singleKeysOf(originalMode);
    installHandler(SIGTSTP, onStop, &previousStopAction);
    installHandler(SIGCONT, onContinue, &previousContinueAction);
    enterSingleKeys();
}

Terminal::~Terminal() {
    if (!isTerminal)
        return;
    sigaction(SIGCONT, &previousContinueAction, nullptr);
    sigaction(SIGTSTP, &previousStopAction, nullptr);
    NoTerminalStop noStop;
    leaveSingleKeys();
}

void Terminal::clearBelowWhenStopped(bool clear) {
    clearBelowOnStop = clear ? 1 : 0;
}

std::string Terminal::pendingInput() {
    std::string input;
    if (!isTerminal || !inForeground())
        return input;
    // Back in the foreground without a SIGCONT of ours (started in the background).
    enterSingleKeys();
    if (!singleKeysOn)
        return input;
    char chunk[64];
    for (ssize_t n; (n = read(STDIN_FILENO, chunk, sizeof chunk)) > 0;)
        input.append(chunk, static_cast<std::size_t>(n));
    return input;
}

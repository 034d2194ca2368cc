#pragma once

#include <string>

// Single keys from the terminal on standard input, while an object lives: the terminal
// stops waiting for a whole line and echoing, and gets its mode back when the object goes,
// however the playback ends (the quit signals only raise a flag, so the loop that owns
// the object ends and the destructor runs; exceptions unwind through it).
//
// Ctrl-C still raises SIGINT. Ctrl-Z gives the terminal its mode back before the process
// stops, and the single-key mode returns when it continues in the foreground. In the
// background no key is read (reading would stop the process) and the mode is left alone.
//
// Only one object may live at a time. When standard input is not a terminal, the object
// does nothing and no key is ever read.
class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether keys are read at all: standard input is a terminal.
    bool readsKeys() const { return isTerminal; }
    // What was typed since the last call, without waiting; empty when nothing was or when
    // the process runs in the background.
    std::string pendingInput();

    // While set, a stop (Ctrl-Z) first clears standard error's screen below the cursor, where
    // the live view stands. Works whether or not an object lives.
    static void clearBelowWhenStopped(bool clear);

private:
    bool isTerminal = false;
};

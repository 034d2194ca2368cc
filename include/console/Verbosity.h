#pragma once

#include "kestplay/Messages.hpp"

#include <exception>
#include <functional>
#include <string>

// How much kestplay says on its way: the command line's -q and -v, set before anything
// starts and read wherever something is printed. The two are independent, so that they
// combine (-q -v: only errors, in full):
//
//   quiet     only errors: no archive listing, no progress, no "Now playing"
//   verbose   errors with their full internal text, after the plain one
//
// Neither: the listing, progress lines, and errors as one plain line each.
void setQuiet(bool quiet);
void setVerbose(bool verbose);
bool isQuiet();
bool isVerbose();

// Whether progress lines may be shown at all (not under -q); a progress line also needs a
// terminal.
inline bool progressWanted() {
    return !isQuiet();
}

// What the user is shown of an error that ended a command, after "kestplay: ": its user
// text on one line (kestplay::Error's userText()); under --verbose followed by its full
// text, where that says more: "not a PAK archive (its index ends early) (in full:
// src/...: Pakfile::readIndex(): SDL_RWread() failed!!)".
std::string userMessage(const std::exception& error);

// A line of what kestplay says on its way (the archive listing, "Now playing", "Wrote
// ..."): on standard error, as it is, but not under -q.
void logLine(const std::string& text);

// Where the messages of the music go: the driver's warnings on standard error, always; its
// notices as logLine() says. A message that arises on a thread while a route of its is set
// goes there instead (real-time playback shows it above its status line).
kestplay::MessageHandler programMessages();

// While it lives, the messages that arise on the thread that made it are shown by `show`.
class MessageRoute {
public:
    explicit MessageRoute(std::function<void(const std::string&)> show);
    ~MessageRoute();
    MessageRoute(const MessageRoute&) = delete;
    MessageRoute& operator=(const MessageRoute&) = delete;
};

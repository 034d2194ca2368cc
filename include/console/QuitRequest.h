#pragma once

// A request to end the run early, as from Ctrl-C: whoever renders or plays polls it and
// stops at the next convenient point, still finishing its files.
//
// installQuitHandlers() makes SIGINT, SIGTERM and SIGHUP raise the request (those that were
// ignored when the program started stay ignored) and ignores SIGPIPE, so that a reader
// that goes away shows up as a write error (EPIPE) instead of killing the process. It
// then lets through the quit signals the launcher held back while the program loaded.
// Call it first thing, before any output file is opened.
void installQuitHandlers();

bool quitRequested();

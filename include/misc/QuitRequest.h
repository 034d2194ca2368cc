#pragma once

// A request to end the run early, as from Ctrl-C: whoever renders or plays polls it and
// stops at the next convenient point, still finishing its files.
//
// installQuitHandlers() makes SIGINT, SIGTERM and SIGHUP raise the request and ignores
// SIGPIPE, so that a reader that goes away shows up as a write error (EPIPE) instead of
// killing the process. Call it before any output file is opened.
void installQuitHandlers();

bool quitRequested();
// Raises the request from the program itself (a key, say); safe in a signal handler.
void requestQuit();
// Withdraws it (tests; a jukebox moving on after a key).
void clearQuitRequest();
// The signal that raised the request, or 0 (none, or raised by requestQuit).
int quitSignal();

#pragma once

// A request to end the run early, as from Ctrl-C: whoever renders or plays polls it and
// stops at the next convenient point, still finishing its files.
//
// installQuitHandlers() makes SIGINT, SIGTERM and SIGHUP raise the request and ignores
// SIGPIPE, so that a reader that goes away shows up as a write error (EPIPE) instead of
// killing the process. Call it before any output file is opened.
void installQuitHandlers();

bool quitRequested();

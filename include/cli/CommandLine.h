#pragma once

// The whole program: takes the quit signals, answers help and version, and runs the
// subcommand named by argv[1] (which opens the soundtrack through libkestplay when it needs
// the data). Returns the exit status: 0 after a completed command, 1 after a usage error,
// 2 when an error ended the run.
int kestplayMain(int argc, char** argv);

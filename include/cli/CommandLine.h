#pragma once

// The whole program: initialises SDL and the mixer, starts the data layer, runs the
// subcommand named by argv[1] and shuts the data layer down. Returns the exit status:
// 0 after a completed command, 1 after a usage error, 2 when an error ended the run.
int kestplayMain(int argc, char** argv);

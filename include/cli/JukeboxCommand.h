#pragma once

// `jukebox [--shuffle] [--loops N] [--fade S] [-t seconds] [n ...]`: plays the tracks
// given (default: all of them, in order) one after the other in real time. argv starts at
// the subcommand word. Returns the exit status.
int cmd_jukebox(int argc, char** argv);

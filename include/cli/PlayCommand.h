#pragma once

// `play [-V file.vgm] [-W file.wav] [-t seconds] n`: argv starts at the subcommand word.
// Returns the exit status.
int cmd_play(int argc, char** argv);

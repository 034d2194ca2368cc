#pragma once

// `rip [--audio flac|wav|ogg] [--loops N] [--fade S] [-t seconds] [-j jobs] DIR`: the
// whole soundtrack into DIR as a tagged VGZ pack with its playlist and info text, and as
// an album of audio files when --audio asks for one. argv starts at the subcommand word.
// Returns the exit status.
int cmd_rip(int argc, char** argv);

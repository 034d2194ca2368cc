#pragma once

// `list`: the tracks of the soundtrack, numbered; with -l/--long also each one's length and
// how its song loops, ends or is cut, as the rip's Kest.txt gives them. argv starts at the
// subcommand word.
int cmd_list(int argc, char** argv);

#pragma once

// `notes [-o file.mid] [-t seconds] <n>`: the notes of track n, voice by voice, printed as
// a table or written as a MIDI file with the song's instruments as a bank beside it.
// argv starts at the subcommand word. Returns the exit status.
int cmd_notes(int argc, char** argv);

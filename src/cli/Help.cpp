#include "cli/Help.h"

#include "Version.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct SubcommandHelp {
    const char* name;
    const char* synopsis;   // the arguments, as in the usage line
    const char* summary;    // one line for the program's help
    const char* details;    // options and examples, for the subcommand's own help
};

// One entry per subcommand, in the order the program's help lists them.
constexpr SubcommandHelp subcommandHelp[] = {
    {"list", "", "print the 32 tracks of the soundtrack, numbered 0 to 31",
     R"(Prints the tracks of the soundtrack, one line each: its number, the one that play
takes, and its name.
)"},
    {"play", "[options] <track>", "play a track on the sound card, or render it into files",
     R"(Without -V or -W: plays the track in real time on the sound card until the song ends
(a song that loops plays on for ever), the limits below are reached or you quit. With
-V or -W: renders it offline, as fast as the machine allows, needing no sound card.

A track is its number 0-31 or its name as 'kestplay list' shows it, in any letter case,
with or without its number: 15, intro, "Peace 3", "16 Menu"; the start of a name does
when no other name starts so (men: the Menu).

Options (before or after the track; given twice, the later one counts):
  -V file.vgm   record the OPL register writes into a VGM file (.vgz: compressed)
  --vgm file    the same as -V
  -W file       render the music into an audio file: .wav, .flac or .ogg
  --audio file  the same as -W
  --loops N     passes of a song's loop before the fade (default: 2; in real
                time: for ever)
  --fade S      seconds of the fade-out (default: 10; 0: none)
  -t seconds    longest stretch of music to play (real time: no limit) or to
                render (default: 600); also --time

Keys while playing in real time on a terminal:
  space         pause and resume
  q, Esc        quit
  + and -       volume up and down (also the up and down arrows)
  h, ?          the list of keys

Examples:
  kestplay play intro                       the Intro, on the sound card
  kestplay play --loops 1 menu              the Menu, its loop once, then a fade
  kestplay play -V intro.vgm 15             the Intro as a VGM file
  kestplay play -V menu.vgz -W menu.flac 16 the Menu as a looping VGM and a FLAC file
)"},
    {"jukebox", "[options] [track ...]", "play tracks one after the other (default: all 32)",
     R"(Plays the tracks given (default: all 32 in order) one after the other in real time on
the sound card: a song that loops for its intro and a number of passes of the loop, then
fading out; a song that ends by itself to its end; a song that does neither up to the
time limit, fading out.

Tracks as play takes them: numbers 0-31 or names from 'kestplay list'.

Options (before or after the tracks):
  --shuffle     play the tracks in random order
  --loops N     passes of a song's loop before the fade (default: 2)
  --fade S      seconds of the fade-out (default: 10; 0: none)
  -t seconds    longest stretch of music of one song (default: 600); also --time

Keys on a terminal:
  space         pause and resume
  q, Esc        quit
  + and -       volume up and down (also the up and down arrows)
  n and b       next and previous track (also the right and left arrows)
  h, ?          the list of keys

Examples:
  kestplay jukebox                          the whole soundtrack
  kestplay jukebox --shuffle --loops 1      all of it, shuffled, each loop once
  kestplay jukebox intro menu "peace 1"     the Intro, the Menu and Peace 1
)"},
    {"rip", "[options] DIR", "render the whole soundtrack into a directory",
     R"(Renders every track into DIR (made when missing), in parallel: "NN Title.vgz", the
tagged and compressed VGM recording that play -V makes, and with --format the audio file
that play -W makes; then the playlist Kest.m3u and the info text Kest.txt. A track whose
music is missing is reported and skipped (status 2).

Options (before or after DIR):
  -f, --format F  also render audio files: flac, wav or ogg (--audio F, the old
                spelling, works too)
  --loops N     passes of a song's loop in the audio and the playlist (default: 2)
  --fade S      seconds of the fade-out at the end of the audio (default: 10; 0: none)
  -t seconds    longest stretch of music of one song (default: 600); also --time
  -j jobs       tracks rendered at once (default: the number of processors); also
                --jobs

Examples:
  kestplay rip kest-vgm                     the VGM pack
  kestplay rip --format flac kest           the pack and a FLAC album
)"},
    {"notes", "[options] <track>", "list the notes of a track, or write them as a MIDI file",
     R"(Runs the music driver of the track without sound and prints its notes, a table for each
voice that sounds (the melodic voices 1 to 9, and in rhythm mode the five drums): when
each note starts (in driver ticks, 72 a second, and as a time), how long it lasts, its
pitch as the chip sounds it (its name and MIDI key), its velocity (from the operators'
total level), its instrument and how far its pitch bends. A song that loops is listed
with its intro and one pass of the loop, a song that ends to its end.

With -o, writes the notes as a standard MIDI file instead: a track per voice, the
melodic voices on MIDI channels 1 to 9 with program changes and pitch bends, the drums
on channel 10 as General MIDI drums, one MIDI tick per driver tick; and beside it, with
the extension .ibk, the song's instruments as a Sound Blaster instrument bank (IBK)
whose programs the MIDI file's program changes choose.

Tracks as play takes them: a number 0-31 or a name from 'kestplay list'.

Options (before or after the track):
  -o file.mid   write the MIDI file and the bank file.ibk; also --output
  -t seconds    longest stretch of music to take (default: 600); also --time

Examples:
  kestplay notes intro                      the Intro's notes as a table
  kestplay notes -o menu.mid menu           the Menu as menu.mid and menu.ibk
)"},
};

constexpr const char* gameDataHelp =
    R"(Game data: kestplay looks for the game's PAK archives in the data directory (chosen
when kestplay was built; by default the directory of the kestplay executable), then in
$XDG_DATA_HOME/vantor/data (~/.local/share/vantor/data when XDG_DATA_HOME is unset),
then in ./data. Loose files there take precedence over archive entries.
)";

const SubcommandHelp* findSubcommand(std::string_view name) {
    for (const auto& help : subcommandHelp) {
        if (name == help.name)
            return &help;
    }
    return nullptr;
}

void printUsageLine(const SubcommandHelp& help) {
    std::printf("Usage: kestplay %s%s%s\n", help.name, *help.synopsis != '\0' ? " " : "", help.synopsis);
}

int printProgramHelp() {
    std::puts("Usage: kestplay <command> [options] [arguments]\n"
              "\n"
              "Plays the AdLib soundtrack of Kest on the sound card, and records its tracks\n"
              "as VGM files and as WAV, FLAC or Ogg Vorbis audio.\n"
              "\n"
              "Commands:");
    for (const auto& help : subcommandHelp)
        std::printf("  %-9s %s\n", help.name, help.summary);
    std::puts("  help      this help; 'kestplay help <command>' tells more about a command\n"
              "\n"
              "Options:\n"
              "  -h, --help     this help; after a command, the help of that command\n"
              "  --version      the version of kestplay\n"
              "  -q, --quiet    only errors: no archive listing, no progress\n"
              "  -v, --verbose  errors with their full internal text\n"
              "\n"
              "Examples:\n"
              "  kestplay list\n"
              "  kestplay play intro\n"
              "  kestplay play -V menu.vgm menu\n"
              "  kestplay jukebox --shuffle\n"
              "  kestplay rip --format flac kest\n"
              "  kestplay notes -o menu.mid menu\n");
    std::fputs(gameDataHelp, stdout);
    return 0;
}

int printSubcommandHelp(const SubcommandHelp& help) {
    printUsageLine(help);
    std::printf("\n%s\n", help.details);
    std::fputs(gameDataHelp, stdout);
    return 0;
}

bool isHelpOption(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

// `--help` among a subcommand's arguments, up to the "--" that ends its options.
bool asksForHelp(int argc, char** argv) {
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (isHelpOption(argv[i]))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (isHelpOption(first) || (first == "help" && argc == 2))
        return printProgramHelp();
    if (first == "--version") {
        std::printf("%s\n", kestplayNameAndVersion);
        return 0;
    }
    if (first == "help") {
        if (argc > 3)
            return usageError("Bad number of positional arguments.\n");
        if (const SubcommandHelp* help = findSubcommand(argv[2]))
            return printSubcommandHelp(*help);
        std::fprintf(stderr, "Unknown subcommand: %s\n", argv[2]);
        return usageError();
    }
    if (const SubcommandHelp* help = findSubcommand(first); help != nullptr && asksForHelp(argc, argv))
        return printSubcommandHelp(*help);
    return std::nullopt;
}

int usageError(const char* message) {
    if (message != nullptr)
        std::fputs(message, stderr);
    std::fputs("Try 'kestplay --help'.\n", stderr);
    return 1;
}

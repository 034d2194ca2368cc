/*
 * Holds the texts and option lists of the help as tables that are built on first use and then stay
 * unchanged. Help.cpp prints them, and BashCompletion.cpp takes command names, option names and
 * value kinds from them, so an edit here changes both the help and the completion. The tables
 * describe options but do not parse them: limits, defaults and accepted words are plain text here
 * and have to be kept in step with the code that reads the arguments. Options whose wording fits
 * several commands are constants, and a command that needs other words has a row of its own.
 */
#include "cli/HelpText.h"

#include "console/Keys.h"

namespace {

// Options more than one command takes, each written once.
const OptionHelp loopsOption{"", "--loops", "N", ValueKind::Number,
                             "passes of a song's loop before the fade (default: 2)"};
// The fields are short name, long name, value as shown, kind of value and explanation. A missing
// name or value is an empty string and not null, since optionNames() and the completion look at
// its first character. The value is read by parseTime() with zero allowed, so 2.5 and 1:30, which
// is 90 seconds, are both accepted.
const OptionHelp fadeOption{"", "--fade", "S", ValueKind::Number,
                            "seconds (fractions allowed, or m:ss) of the fade-out at the end (default: 10; 0: none)"};
// Rate is a kind apart from Number, though the completion puts both in one list and offers no
// words for either. The range is written out here while parseRate() tests against lowestRate and
// highestRate, so a new limit has to be entered in both places.
const OptionHelp rateOption{"", "--rate", "HZ", ValueKind::Rate,
                            "the audio's sample rate: 8000 to 192000, or native for the chip's own 49716 (default: "
                            "44100); band-limited from the chip's rate, the VGM file the same at every rate"};
// The kind Dac makes the completion offer opl2 and linear. Those two words also stand in the
// completion script and in the message of readRenderOption(), so another form of output has to be
// added there as well as in this row and the sound card's.
const OptionHelp dacOption{"", "--dac", "opl2|linear", ValueKind::Dac,
                           "the chip's samples as the OPL2 hands them to its DAC, a loud one losing its lowest bits "
                           "(opl2, the default), or its exact linear sum (linear); the VGM file the same either way"};
// The same for the jukebox, which writes no VGM file.
const OptionHelp soundCardRateOption{"", "--rate", "HZ", ValueKind::Rate,
                                     "the sound card's sample rate: 8000 to 192000, or native for the chip's own "
                                     "49716 (default: 44100); band-limited from the chip's rate"};
// Names, value and kind repeat dacOption, as the same parser reads both; the explanation leaves
// out the VGM file. A change to the names has to be made in both rows.
const OptionHelp soundCardDacOption{"", "--dac", "opl2|linear", ValueKind::Dac,
                                    "the chip's samples as the OPL2 hands them to its DAC, a loud one losing its "
                                    "lowest bits (opl2, the default), or its exact linear sum (linear)"};
// Used by jukebox and rip. play and notes describe -t in rows of their own, because play has no
// limit in real time and notes takes music instead of playing it.
const OptionHelp songTimeOption{"-t", "--time", "seconds", ValueKind::Number,
                                "longest stretch of music of one song, in seconds or m:ss (default: 600)"};

// The voices of real-time playback: which of them the audio holds, and the live view.
const OptionHelp soloOption{"", "--solo", "voices", ValueKind::Number,
                            "only these voices in the audio: 1 to 9 and the drums (bass drum, snare, tom-tom, "
                            "cymbal, hi-hat; or bd, sd, tt, cy, hh), separated by commas; given again, more of them"};
// "The same names" refers to the row of --solo, so a command's list must have soloOption before
// this one. When a voice is given to both options, muting wins, as VoiceChoice::heard() removes
// the muted voices last.
const OptionHelp muteOption{"", "--mute", "voices", ValueKind::Number,
                            "every voice but these in the audio (the same names)"};
// The empty value and the kind None belong together: the help shows no value after the name, and
// the completion does not treat the next word as one.
const OptionHelp viewOption{"", "--view", "", ValueKind::None,
                            "show the live view of the voices from the start (the key v shows and hides it)"};

// The keys as playback lists them when asked (h); `changesTracks`: the jukebox's.
std::vector<ItemHelp> keysOf(bool changesTracks) {
    // Turns the key entries of the console code into help items, so the help of play and jukebox
    // names the keys that playback itself lists and no second copy of them is kept here.
    std::vector<ItemHelp> keys;
    for (const KeyHelp::Entry& entry : KeyHelp::entries(changesTracks))
        keys.push_back({entry.keys, entry.action});
    return keys;
}

// For jukebox and notes, which take tracks but leave the full account of numbers and names to the
// help of play.
constexpr const char* tracksAsPlayTakes =
    "Tracks as play takes them: numbers 0-31 or names from 'kestplay list', in any letter case.";

} // namespace

// An entry holds, in this order: name, synopsis, summary, kind of operand, paragraphs of
// description, heading and rows of the options, heading and rows of the keys, and examples. The
// order of the entries is the order in the program's help and in the completion. The names must
// match those of the subcommand table in CommandLine.cpp: a command missing there would be
// described but not run, and one missing here would run without help or completion.
const std::vector<CommandHelp>& commandHelp() {
    // A null keys heading, as for list, rip and notes, makes printCommandHelp() leave that section
    // out. The operand kind decides what the completion offers after the options: track names,
    // directories or nothing. A spelling mentioned just in an explanation, such as --audio for
    // rip, is not completed, because completion reads the name fields. The numbers of tracks in
    // the texts, 32 and 0 to 31, are typed out and do not follow trackCount().
    static const std::vector<CommandHelp> commands{
        {"list",
         "[-l]",
         "print the 32 tracks of the soundtrack, numbered 0 to 31",
         ValueKind::None,
         {"Prints the tracks of the soundtrack, one line each: its number and its name, either of which the other "
          "commands take."},
         "Options:",
         {{"-l", "--long", "", ValueKind::None,
           "a table instead: each track's length, and where its song loops, or whether it ends or is cut at the "
           "time limit, as the rip renders it and its Kest.txt tells"}},
         nullptr,
         {},
         {{"kestplay list", "the tracks"}, {"kestplay list -l", "the tracks with their lengths and loops"}}},
        {"play",
         "[options] <track>",
         "play a track on the sound card, or render it into files",
         ValueKind::Track,
         {"Without -V or -W: plays the track in real time on the sound card until the song ends (a song that loops "
          "plays on for ever), the limits below are reached or you quit. With -V or -W: renders it offline, as fast "
          "as the machine allows, needing no sound card.",
          "A track is its number 0-31 or its name as 'kestplay list' shows it, in any letter case, with or without "
          "its number: 15, intro, \"Peace 3\", \"16 Menu\"; the start of a name does when no other name starts so "
          "(men: the Menu)."},
         "Options (before or after the track; given twice, the later one counts):",
         {{"-V", "--vgm", "file.vgm", ValueKind::File,
           "record the OPL register writes into a VGM file (.vgz: compressed)"},
          {"-W", "--audio", "file", ValueKind::File, "render the music into an audio file: .wav, .flac or .ogg"},
          {"", "--loops", "N", ValueKind::Number,
           "passes of a song's loop before the fade (default: 2; in real time: for ever)"},
          fadeOption,
          {"-t", "--time", "seconds", ValueKind::Number,
           "longest stretch of music to play (real time: no limit) or to render (default: 600), from the start, in seconds or m:ss"},
          {"", "--start", "S", ValueKind::Number,
           "begin S seconds (or m:ss) into the song, in real time or with -W (not with -V)"},
          rateOption,
          dacOption,
          soloOption,
          muteOption,
          viewOption},
         "Keys while playing in real time on a terminal:",
         keysOf(false),
         {{"kestplay play intro", "the Intro, on the sound card"},
          {"kestplay play --loops 1 menu", "the Menu, its loop once, then a fade"},
          {"kestplay play -V intro.vgm 15", "the Intro as a VGM file"},
          {"kestplay play -V menu.vgz -W menu.flac menu", "the Menu as a looping VGM and a FLAC file"},
          {"kestplay play --view menu", "the Menu, with a row for each voice"},
          {"kestplay play -W bass.flac --solo 3 intro", "the Intro's third voice alone"},
          {"kestplay play --mute bd,sd menu", "the Menu without bass drum and snare"},
          {"kestplay play --start 1:00 -t 30 menu", "half a minute of the Menu from its first minute on"},
          {"kestplay play -W menu.flac --rate native menu", "the Menu as the chip's own samples"}}},
        {"jukebox",
         "[options] [track ...]",
         "play tracks one after the other (default: all 32)",
         ValueKind::Track,
         {"Plays the tracks given (default: all 32 in order) one after the other in real time on the sound card: a "
          "song that loops for its intro and a number of passes of the loop, then fading out; a song that ends by "
          "itself to its end; a song that does neither up to the time limit, fading out.",
          tracksAsPlayTakes},
         "Options (before or after the tracks):",
         {{"", "--shuffle", "", ValueKind::None, "play the tracks in random order"}, loopsOption, fadeOption,
          songTimeOption,
          {"", "--start", "S", ValueKind::Number, "begin the first track S seconds (or m:ss) into its song"},
          soundCardRateOption, soundCardDacOption, soloOption, muteOption, viewOption},
         "Keys on a terminal:",
         keysOf(true),
         {{"kestplay jukebox", "the whole soundtrack"},
          {"kestplay jukebox --shuffle --loops 1", "all of it, shuffled, each loop once"},
          {"kestplay jukebox intro menu \"peace 1\"", "the Intro, the Menu and Peace 1"}}},
        {"rip",
         "[options] DIR",
         "render the whole soundtrack into a directory",
         ValueKind::Directory,
         {"Renders every track into DIR (made when missing), in parallel: \"NN Title.vgz\", the tagged and "
          "compressed VGM recording that play -V makes, and with --format the audio file that play -W makes; then "
          "the playlist Kest.m3u and the info text Kest.txt. A track whose music is missing is reported and skipped "
          "(status 2)."},
         "Options (before or after DIR):",
         {{"-f", "--format", "F", ValueKind::Format,
           "also render audio files: flac, wav or ogg, in any letter case (--audio F, the old spelling, works too)"},
          {"", "--loops", "N", ValueKind::Number,
           "passes of a song's loop in the audio and the playlist (default: 2)"},
          fadeOption,
          songTimeOption,
          rateOption,
          dacOption,
          {"-j", "--jobs", "N", ValueKind::Number, "tracks rendered at once (default: the processors kestplay may run on)"},
          {"", "--stems", "", ValueKind::None,
           "with --format: also an audio file per voice of each track that sounds, \"NN Title - voice 3\", \"NN "
           "Title - snare\"; the stems of a track add up to its audio (exactly with --dac linear)"}},
         nullptr,
         {},
         {{"kestplay rip kest-vgm", "the VGM pack"},
          {"kestplay rip --format flac kest", "the pack and a FLAC album"},
          {"kestplay rip --format flac --stems kest", "the album and every track's voices apart"}}},
        {"notes",
         "[options] <track>",
         "list the notes of a track, or write them as a MIDI file",
         ValueKind::Track,
         {"Runs the music driver of the track without sound and prints its notes, a table for each voice that "
          "sounds (the melodic voices 1 to 9, and in rhythm mode the five drums): when each note starts (in driver "
          "ticks, 72 a second, and as a time), how long it lasts, its pitch as the chip sounds it (its name and MIDI "
          "key, the fundamental of both operators; marked where their multipliers move it off the F-number's), its "
          "velocity (from the operators' level), its instrument and how far its pitch bends. A song "
          "that loops is listed with its intro and one pass of the loop, a song that ends to its end.",
          "With -o, writes the notes as a standard MIDI file instead: a track per voice, the melodic voices on MIDI "
          "channels 1 to 9 with program changes and pitch bends, the drums on channel 10 as General MIDI drums, on "
          "the song's own tempo (a quarter note is a beat of the song); and beside it, with the extension .ibk, the "
          "song's instruments as a Sound Blaster instrument bank (IBK) whose programs the MIDI file's program "
          "changes choose (not beside -o -, standard output).",
          tracksAsPlayTakes},
         "Options (before or after the track):",
         {{"-o", "--output", "file.mid", ValueKind::File, "write the MIDI file and the bank file.ibk"},
          {"", "--opl-keys", "", ValueKind::None,
           "with -o: keys for an OPL synthesiser that plays the bank, the F-number's pitch (its multipliers raise it "
           "to the one that sounds); without: the pitch that sounds, for General MIDI"},
          {"-t", "--time", "seconds", ValueKind::Number, "longest stretch of music to take, in seconds or m:ss (default: 600)"}},
         nullptr,
         {},
         {{"kestplay notes intro", "the Intro's notes as a table"},
          {"kestplay notes -o menu.mid menu", "the Menu as menu.mid and menu.ibk"}}},
    };
    // The table is static, so the reference, and the pointers that findCommandHelp() returns into
    // it, stay valid after the call.
    return commands;
}

// The name has to match exactly, letter case included: "play" is found, while "Play" and "pl" give
// null. "help" gives null as well, as it has no entry, so callers must test for null and deal with
// that word themselves.
const CommandHelp* findCommandHelp(std::string_view name) {
    for (const CommandHelp& command : commandHelp())
        if (name == command.name)
            return &command;
    return nullptr;
}

// The fields are, in this order: synopsis, description, options, the ways to name a track, the
// search for game data, then tables of folders, environment variables and exit statuses, and last
// the examples. printProgramHelp() does not print the three tables. The game data paragraph also
// closes the help of each command.
const ProgramHelp& programHelp() {
    // The options listed here are the ones offered by the completion while no command has been
    // typed. The statuses repeat what the code returns: 1 from usageError(), 2 when kestplayMain()
    // catches an exception or standard output cannot be written. Examples with an empty text are
    // printed as the bare command.
    static const ProgramHelp program{
        "[-q|-v] <command> [options] [arguments]",
        {"Plays the AdLib soundtrack of Kest on the sound card, and records its tracks as VGM files and as WAV, "
         "FLAC or Ogg Vorbis audio."},
        {{"-h", "--help", "", ValueKind::None, "this help; after a command, the help of that command"},
         {"", "--version", "", ValueKind::None, "the version of kestplay"},
         {"-q", "--quiet", "", ValueKind::None, "only errors: no archive listing, no progress"},
         {"-v", "--verbose", "", ValueKind::None, "errors with their full internal text"}},
        {"A track is its number from 'kestplay list', a whole decimal number from 0 to 31, or its name from the "
         "list in any letter case, with or without its number before it: 15, intro, \"Peace 3\", \"briefing t\", "
         "\"16 Menu\". The start of a name does when no other name starts so: men is the Menu, \"peace 3\" is Peace "
         "3, but peace could be any of nine. Anything else is a usage error."},
        {"Game data: kestplay looks for the game's PAK archives (any letter case of their names) in the data "
         "directory (the folder KESTPLAY_DATA_DIR names; else the one chosen when kestplay was built: by default "
         "the directory of the kestplay executable, for an installed kestplay its share/kestplay), then in "
         "$XDG_DATA_HOME/vantor/data (~/.local/share/vantor/data when XDG_DATA_HOME is unset), then in ./data. "
         "Loose files there take precedence over archive entries."},
        {{"share/kestplay", "the data directory of an installed kestplay, beside its bin/kestplay: it holds the "
                            "demo soundtrack SOUND.PAK, and takes the game's archives too"},
         {"$XDG_DATA_HOME/vantor/data", "the per-user folder, the place for a copy of the game's archives"},
         {"./data", "searched last, below the current folder"},
         {"*.PAK", "the game's archives: ENGLISH.PAK, FINALE.PAK, GFXHD.PAK, INTRO.PAK, INTROVOC.PAK, KEST.PAK, "
                   "MAROVA.PAK, MERC.PAK, PELU.PAK, SCENARIO.PAK, SKAVE.PAK, SOUND.PAK, TOLV.PAK, TORVALE.PAK, "
                   "VESTIR.PAK and VOC.PAK; the music is KEST0.ADL to KEST20.ADL inside them, or loose beside them"}},
        {{"KESTPLAY_DATA_DIR", "the folder of the game's data, searched first instead of kestplay's own"},
         {"XDG_DATA_HOME", "where the per-user folder vantor/data lies (default: ~/.local/share)"},
         {"SDL_AUDIODRIVER", "the sound library's audio driver for real-time playback, such as pulseaudio, alsa, "
                             "disk or dummy"}},
        {{"0", "the command was completed, also after Ctrl-C, SIGTERM or SIGHUP"},
         {"1", "a usage error"},
         {"2", "an error ended the run: missing or broken music or archives, an output that cannot be written, no "
               "sound card for real-time playback"}},
        {{"kestplay list", ""},
         {"kestplay play intro", ""},
         {"kestplay play -V menu.vgm menu", ""},
         {"kestplay jukebox --shuffle", ""},
         {"kestplay rip --format flac kest", ""},
         {"kestplay notes -o menu.mid menu", ""}},
    };
    return program;
}

// Joins the names and the value into the first column of the help: songTimeOption gives "-t,
// --time seconds", fadeOption "--fade S" and viewOption "--view".
std::string optionNames(const OptionHelp& option) {
    std::string names = option.shortName;
    // The comma goes in when a short name came before, so an option with just a long name does not
    // begin with one.
    if (*option.longName != '\0')
        names += (names.empty() ? "" : ", ") + std::string(option.longName);
    if (*option.value != '\0')
        names += std::string(" ") + option.value;
    return names;
}

/*
 * Builds the bash completion script from the same tables that the help is printed from, so a
 * command or option added there reaches the script too. The script is fixed text around generated
 * cases: bashCompletion() writes the start, a case for no command yet and one for help, a case per
 * command, then the end. A command's case sets shell variables that the end reads to decide what
 * to offer, so the variable names on both sides must agree.
 */
#include "cli/BashCompletion.h"

#include "cli/HelpText.h"

#include <fmt/format.h>

namespace {

// The words of the options in `list` whose value is of `kind` (all of them for None).
std::string optionWords(const std::vector<OptionHelp>& list, ValueKind kind, bool all = false) {
    std::string words;
    for (const OptionHelp& option : list) {
        // It is `all` that lifts the filter, not the kind None: without `all`, None picks the
        // options that take no value, such as --view.
        if (!all && option.kind != kind)
            continue;
        // A missing short or long form is an empty string and must not leave a stray blank. The
        // File options of play give "-V --vgm -W --audio".
        for (const char* name : {option.shortName, option.longName})
            if (*name != '\0')
                words += (words.empty() ? "" : " ") + std::string(name);
    }
    return words;
}

// The words must match the patterns of `case $operand` at the script's end; the empty one matches
// neither, so no operand is offered.
const char* operandKind(ValueKind kind) {
    switch (kind) {
    case ValueKind::Track:
        return "track";
    case ValueKind::Directory:
        return "directory";
    default:
        return "";
    }
}

// The words of the options whose value is a number, a rate among them.
std::string numberWords(const std::vector<OptionHelp>& list) {
    const std::string numbers = optionWords(list, ValueKind::Number);
    const std::string rates = optionWords(list, ValueKind::Rate);
    // The blank goes in just between two filled lists. For notes, which has no rate option, the
    // result is "-t --time".
    return numbers.empty() || rates.empty() ? numbers + rates : numbers + " " + rates;
}

// The command's case of the script: its options, grouped by the kind of their values.
std::string commandCase(const CommandHelp& command) {
    return fmt::format("    {})\n"
                       "        options=\"{}\"\n"
                       "        files=\"{}\" formats=\"{}\" dacs=\"{}\" numbers=\"{}\" operand={} ;;\n",
                       command.name, optionWords(command.options, ValueKind::None, true),
                       optionWords(command.options, ValueKind::File), optionWords(command.options, ValueKind::Format),
                       optionWords(command.options, ValueKind::Dac), numberWords(command.options),
                       operandKind(command.operands));
}

// Appended as it stands and not passed to fmt::format, which would take braces such as ${#word}
// for fields. _kestplay_tracks cuts the lines of `kestplay -q list` after their first " - ", so it
// depends on that form of the listing.
constexpr const char* scriptStart = R"(# bash completion of kestplay: commands, options, and tracks by name.
# The word being completed as the shell will pass it: without its quotes and backslashes
# ('peace 3, "peace 3, peace\ 3 and Peace\  are all what the name begins with).
_kestplay_unquoted() {
    local word=$1 quote= c next i
    REPLY=
    for (( i = 0; i < ${#word}; i++ )); do
        c=${word:i:1} next=${word:i+1:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote= || REPLY+=$c
        elif [[ $c == '\' && -n $next && ( -z $quote || $next == [\"\$\`\\] ) ]]; then
            REPLY+=$next
            i=$((i + 1))
        elif [[ $c == "$quote" ]]; then
            quote=
        elif [[ -z $quote && ( $c == "'" || $c == '"' ) ]]; then
            quote=$c
        else
            REPLY+=$c
        fi
    done
}

_kestplay_tracks() {
    local line name lower REPLY
    _kestplay_unquoted "$cur"
    lower=${REPLY,,}
    while IFS= read -r line; do
        name=${line#* - }
        [[ ${name,,} == "$lower"* ]] && COMPREPLY+=("$name")
    done < <("${COMP_WORDS[0]}" -q list 2>/dev/null)
    # Names hold blanks: bash quotes them as it quotes file names, in the quotes the word
    # began with, or with backslashes.
    compopt -o filenames 2>/dev/null
}

_kestplay() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local command= i options files formats dacs numbers operand
    for (( i = 1; i < COMP_CWORD; i++ )); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    COMPREPLY=()
    case $command in
)";

// The order of the tests matters: the value of the option before the cursor comes first, then
// option names, then operands. The lists are padded with blanks so that -t is found as a whole
// word and not inside another option.
constexpr const char* scriptEnd = R"(    *) return ;;
    esac
    case " $files " in *" $prev "*) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null; return ;; esac
    case " $formats " in *" $prev "*) COMPREPLY=($(compgen -W "flac wav ogg" -- "$cur")); return ;; esac
    case " $dacs " in *" $prev "*) COMPREPLY=($(compgen -W "opl2 linear" -- "$cur")); return ;; esac
    case " $numbers " in *" $prev "*) return ;; esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options -q --quiet -v --verbose -h --help" -- "$cur"))
        return
    fi
    case $operand in
    track) _kestplay_tracks ;;
    directory) COMPREPLY=($(compgen -d -- "$cur")); compopt -o filenames 2>/dev/null ;;
    esac
}
complete -F _kestplay kestplay
)";

} // namespace

std::string bashCompletion() {
    std::string commands;
    for (const CommandHelp& command : commandHelp())
        commands += (commands.empty() ? "" : " ") + std::string(command.name);
    std::string script = scriptStart;
    script += fmt::format("    \"\")\n"
                          "        COMPREPLY=($(compgen -W \"{} help {}\" -- \"$cur\"))\n"
                          "        return ;;\n"
                          "    help)\n"
                          "        COMPREPLY=($(compgen -W \"{}\" -- \"$cur\"))\n"
                          "        return ;;\n",
                          commands, optionWords(programHelp().options, ValueKind::None, true), commands);
    // These cases must stand before scriptEnd, whose first line is the catch-all `*)`: bash takes
    // the first pattern that matches.
    for (const CommandHelp& command : commandHelp())
        script += commandCase(command);
    return script + scriptEnd;
}

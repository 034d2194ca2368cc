/*
 * Ties each musical situation to the songs that can serve it, as a table fixed at compile time. A
 * row pairs a situation with a file and a track inside it, so a row index is enough to reach both.
 * Rows are told apart by position, so inserting or reordering them renumbers the ones after.
 */
#pragma once

#include <array>
#include <cstdint>

// The musical situations of the game.
enum MUSICTYPE : std::int32_t {
    // Six rows, 0 to 5, carry this value, so a situation alone does not pick out one row.
    MUSIC_ATTACK = 0,
    MUSIC_PEACE = 1,
    MUSIC_INTRO = 2,
    MUSIC_MENU = 3,
    MUSIC_BRIEFING_T = 4,
    MUSIC_BRIEFING_P = 5,
    MUSIC_BRIEFING_S = 6,
    MUSIC_WIN_T = 7,
    MUSIC_WIN_P = 8,
    MUSIC_WIN_S = 9,
    MUSIC_LOSE_T = 10,
    MUSIC_LOSE_P = 11,
    MUSIC_LOSE_S = 12,
    MUSIC_GAMESTAT = 13,
    MUSIC_MAPCHOICE = 14,
    MUSIC_MEANWHILE = 15,
    MUSIC_FINALE_T = 16,
    MUSIC_FINALE_P = 17,
    MUSIC_FINALE_S = 18,
    // No row of the table has this value; MusicPlayer holds it as the current type until a change
    // of music replaces it.
    MUSIC_RANDOM = 255,
};

// The rows fill these members by position; filename and name share a type, so swapping those two
// would still compile.
struct MusicTrackEntry {
    MUSICTYPE musicType;
    const char* filename;   // ADL file inside the game's archives
    // Needed with the filename to identify a song: KEST1.ADL serves row 6 with track 6 and rows 23
    // to 25 with tracks 4, 5 and 3.
    std::int32_t track;     // index into that file's track table
    const char* name;       // display name
};

// The soundtrack; the row number is the number that `play` takes.
inline constexpr std::array<MusicTrackEntry, 32> musicTracks{{
    {MUSIC_ATTACK, "KEST10.ADL", 7, "Attack 1"},
    {MUSIC_ATTACK, "KEST11.ADL", 7, "Attack 2"},
    {MUSIC_ATTACK, "KEST12.ADL", 7, "Attack 3"},
    {MUSIC_ATTACK, "KEST13.ADL", 7, "Attack 4"},
    {MUSIC_ATTACK, "KEST14.ADL", 7, "Attack 5"},
    {MUSIC_ATTACK, "KEST15.ADL", 7, "Attack 6"},
    {MUSIC_PEACE, "KEST1.ADL", 6, "Peace 1"},
    {MUSIC_PEACE, "KEST2.ADL", 6, "Peace 2"},
    {MUSIC_PEACE, "KEST3.ADL", 6, "Peace 3"},
    {MUSIC_PEACE, "KEST4.ADL", 6, "Peace 4"},
    {MUSIC_PEACE, "KEST5.ADL", 6, "Peace 5"},
    {MUSIC_PEACE, "KEST6.ADL", 6, "Peace 6"},
    {MUSIC_PEACE, "KEST9.ADL", 4, "Peace 7"},
    {MUSIC_PEACE, "KEST9.ADL", 5, "Peace 8"},
    {MUSIC_PEACE, "KEST18.ADL", 6, "Peace 9"},
    {MUSIC_INTRO, "KEST0.ADL", 2, "Intro"},
    {MUSIC_MENU, "KEST7.ADL", 6, "Menu"},
    {MUSIC_BRIEFING_T, "KEST7.ADL", 2, "Briefing T"},
    {MUSIC_BRIEFING_P, "KEST7.ADL", 3, "Briefing P"},
    {MUSIC_BRIEFING_S, "KEST7.ADL", 4, "Briefing S"},
    {MUSIC_WIN_T, "KEST8.ADL", 3, "Win T"},
    {MUSIC_WIN_P, "KEST8.ADL", 2, "Win P"},
    {MUSIC_WIN_S, "KEST17.ADL", 4, "Win S"},
    {MUSIC_LOSE_T, "KEST1.ADL", 4, "Lose T"},
    {MUSIC_LOSE_P, "KEST1.ADL", 5, "Lose P"},
    {MUSIC_LOSE_S, "KEST1.ADL", 3, "Lose S"},
    {MUSIC_GAMESTAT, "KEST20.ADL", 2, "Game stat"},
    {MUSIC_MAPCHOICE, "KEST16.ADL", 7, "Map choice"},
    {MUSIC_MEANWHILE, "KEST16.ADL", 8, "Meanwhile"},
    {MUSIC_FINALE_T, "KEST19.ADL", 4, "Finale T"},
    {MUSIC_FINALE_P, "KEST19.ADL", 2, "Finale P"},
    {MUSIC_FINALE_S, "KEST19.ADL", 3, "Finale S"},
}};

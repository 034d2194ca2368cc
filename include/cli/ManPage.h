#pragma once

#include <string>

// The manual page kestplay.1, in the man macros of roff: the help of the program and of
// every command, with the sections a manual page has (FILES, ENVIRONMENT, EXIT STATUS,
// EXAMPLES), made from the same tables as the help.
std::string manPage();

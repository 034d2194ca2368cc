#pragma once

#include <string>

// A completion script for bash: the commands, each command's options and what their values
// are (files, formats), and the tracks by name as `kestplay list` gives them, made from the
// tables of the help.
std::string bashCompletion();

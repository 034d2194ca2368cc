#pragma once

#include <filesystem>
#include <set>
#include <string>

// A test's files as text: what it puts in place before a run and reads back after it.
std::string readFileText(const std::filesystem::path& path);
void writeFileText(const std::filesystem::path& path, const std::string& text);
// The names of what a folder holds.
std::set<std::string> fileNamesIn(const std::filesystem::path& folder);

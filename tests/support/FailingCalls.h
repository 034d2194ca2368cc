#pragma once

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A run of a program in which fsync and rename fail where a file's name holds a text, and
// these calls are logged in the order they came: the environment that preloads the
// library of tests/support/failing-calls into it.
struct FailingCalls {
    std::string fsyncOf;          // an fsync of a file whose path holds this fails
    std::string renameTo;         // a rename onto a name that holds this fails
    int error = EIO;              // what they fail with
    std::filesystem::path log;    // where the calls are logged; empty: nowhere

    // To add to the run's environment.
    std::map<std::string, std::string> environment() const;
};

// The calls logged, one a line: "fsync PATH", "rename OLD NEW", with " failed" after a
// failed one.
std::vector<std::string> loggedCalls(const std::filesystem::path& log);

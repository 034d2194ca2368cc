#include "FailingCalls.h"

#include <cstdlib>
#include <fstream>

std::map<std::string, std::string> FailingCalls::environment() const {
    // A sanitized program wants its runtime first of all libraries; the preloaded one only
    // passes the calls on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", KESTPLAY_FAILING_CALLS_LIBRARY},
            {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
            {"KESTPLAY_TEST_FAIL_FSYNC", fsyncOf},
            {"KESTPLAY_TEST_FAIL_RENAME", renameTo},
            {"KESTPLAY_TEST_FAIL_ERRNO", std::to_string(error)},
            {"KESTPLAY_TEST_CALL_LOG", log.string()}};
}

std::vector<std::string> loggedCalls(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// The most memory the process has had resident since the last reset, in bytes.
inline std::size_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// Starts the count of the peak anew from what is resident now (Linux's clear_refs).
inline bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

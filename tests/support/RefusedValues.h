#pragma once

#include <string>

// What the usage error of a refused value says after the option and the value ("-t 0"):
// what the option allows.
namespace refused {

inline const std::string timeForms = "as seconds (90.5) or minutes and seconds (1:30.5)";
inline const std::string timeLimitAllowed = ": give a time above 0 and at most 86400 seconds, " + timeForms + ".\n";
inline const std::string startAllowed = ": give a time from 0 to 86400 seconds into the song, " + timeForms + ".\n";
inline const std::string fadeAllowed = ": give 0 to 3600 seconds, " + timeForms + ".\n";
inline const std::string loopsAllowed = ": give a whole number of passes from 0 to 1000.\n";
inline const std::string rateAllowed = ": give 8000 to 192000, or native.\n";
inline const std::string dacAllowed = ": give opl2 or linear.\n";
inline const std::string jobsAllowed = ": give a whole number of tracks at once from 1 to 256.\n";

} // namespace refused

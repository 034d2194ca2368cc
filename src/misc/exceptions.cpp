/*
 * Turns an exception into two texts: a short reason for the user, on one line and free of source
 * locations, and the full what() text as the detail.
 */
#include "misc/exceptions.h"

#include <new>
#include <regex>

namespace {

// "src/FileClasses/Pakfile.cpp:58: ", wherever it stands in a message.
const std::regex& sourceLocation() {
    static const std::regex pattern(R"([^\s:'"]+\.(cpp|h):[0-9]+: )");
    return pattern;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

std::string reasonOf(const std::exception& error) {
    if (const auto* known = dynamic_cast<const kestplay::Error*>(&error))
        return known->userText();
    if (const auto* told = dynamic_cast<const user_text*>(&error))
        return told->userText();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "out of memory";
    // For example "src/a.cpp:58: bad\nfile" becomes "bad file".
    return oneLine(std::regex_replace(error.what(), sourceLocation(), ""));
}

// An Error is returned with both its texts, so converting twice changes nothing; for the rest the
// detail keeps the source location that the user's text loses.
kestplay::Error publicError(const std::exception& error) {
    if (const auto* known = dynamic_cast<const kestplay::Error*>(&error))
        return *known;
    return kestplay::Error(reasonOf(error), error.what());
}

kestplay::Error::Error(std::string userText, const std::string& detail)
    : std::runtime_error(detail), text(std::move(userText)) {}

kestplay::Error::~Error() = default;

#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

// A status line made of parts, shown in the order they were added, two blanks apart, and
// fitted to a width: where the width is too small for all of them, parts give way by
// rank, lowest first, each first to its shorter form and later altogether. A line that
// still does not fit is cut.
class StatusLine {
public:
    static constexpr int never = INT_MAX;

    // `text` while there is room; `shorter` from rank `shortenAt` on; nothing from rank
    // `dropAt` on.
    StatusLine& add(std::string text, std::string shorter = {}, int shortenAt = never, int dropAt = never);
    // The whole line, as on a terminal wide enough.
    std::string text() const { return fit(std::string::npos); }
    std::string fit(std::size_t columns) const;
    bool empty() const { return parts.empty(); }

private:
    struct Part {
        std::string text;
        std::string shorter;
        int shortenAt;
        int dropAt;
    };
    std::string atRank(int rank) const;

    std::vector<Part> parts;
};

#include "console/StatusLine.h"

#include "console/ConsoleText.h"

#include <set>

StatusLine& StatusLine::add(std::string text, std::string shorter, int shortenAt, int dropAt) {
    if (shorter.empty())
        shortenAt = never;
    parts.push_back({std::move(text), std::move(shorter), shortenAt, dropAt});
    return *this;
}

// The line once every part whose rank is below `rank` has given way.
std::string StatusLine::atRank(int rank) const {
    std::string line;
    for (const Part& part : parts) {
        if (part.dropAt <= rank)
            continue;
        if (!line.empty())
            line += "  ";
        line += part.shortenAt <= rank ? part.shorter : part.text;
    }
    return line;
}

std::string StatusLine::fit(std::size_t columns) const {
    std::set<int> ranks;
    for (const Part& part : parts)
        ranks.insert({part.shortenAt, part.dropAt});
    ranks.erase(never);
    // Rank by rank, from where nothing has given way yet.
    std::string line = atRank(INT_MIN);
    for (auto rank = ranks.begin(); rank != ranks.end() && ConsoleText::width(line) > columns; ++rank)
        line = atRank(*rank);
    return ConsoleText::cut(line, columns);
}

/*
 * Builds the named configurations a chip can be rendered in and compares the sample lists that
 * come out. A caller takes a way from the list, applies it to a chip before rendering, and gets
 * the first mismatch as text.
 */
#include "OplRenderWay.h"

#include <algorithm>

namespace opl_way {

void RenderWay::applyTo(opl::OplChip& chip) const {
    if (plain)
        chip.usePlainModel();
    else
        chip.useFastRenderer(shortcuts);
}

RenderWay plainModel() { return {"plain", true, opl::Shortcuts::none()}; }

RenderWay allShortcuts() { return {"allShortcuts", false, opl::Shortcuts::all()}; }

std::vector<RenderWay> everyWay() {
    std::vector<RenderWay> ways = {plainModel(), allShortcuts(), {"noShortcuts", false, opl::Shortcuts::none()}};
    for (const opl::NamedShortcut& s : opl::namedShortcuts) {
        std::string name = s.name;
        // Needs a name that starts with a lower-case ASCII letter: "abc" becomes "onlyAbc".
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        ways.push_back({"only" + name, false, opl::Shortcuts::only(s.shortcut)});
    }
    return ways;
}

std::string firstDifference(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& expected,
                            std::size_t from, std::size_t to) {
    if (ours.size() != expected.size())
        return std::to_string(ours.size()) + " values, not " + std::to_string(expected.size());
    // `to` defaults to SIZE_MAX, so it is cut to the size before it serves as an iterator offset.
    // `from` is not cut and must not exceed the result.
    to = std::min(to, ours.size());
    const auto at = static_cast<std::size_t>(
        std::mismatch(ours.begin() + from, ours.begin() + to, expected.begin() + from).first - ours.begin());
    if (at == to)
        return "";
    return "value " + std::to_string(at) + " is " + std::to_string(ours[at]) + ", not " + std::to_string(expected[at]);
}

} // namespace opl_way

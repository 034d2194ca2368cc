/*
 * Translates between output formats and their names through one table, so both directions agree.
 * An unlisted format gives an empty string, and an unknown name gives nullopt.
 */
#include "FileClasses/adl/DacFormat.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<DacFormat, const char*>, 2> names{{
    {DacFormat::opl2, "opl2"},
    {DacFormat::linear, "linear"},
}};

} // namespace

const char* dacName(DacFormat format) {
    for (const auto& [each, name] : names)
        if (each == format)
            return name;
    return "";
}

std::optional<DacFormat> dacNamed(std::string_view name) {
    for (const auto& [each, text] : names)
        if (name == text)
            return each;
    return std::nullopt;
}

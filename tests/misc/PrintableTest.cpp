// Names shown in messages: no control character or stray byte reaches the terminal as it is.
#include "misc/string_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ShowsControlCharactersAndStrayBytesEscapedAndLeavesTheRest) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"out/08 Peace 3.vgz", "out/08 Peace 3.vgz"},
        {"Müsik ♪.flac", "Müsik ♪.flac"},
        {"\x1b]0;owned\x07x.vgm", "\\x1B]0;owned\\x07x.vgm"},
        {"line\nbreak\tand\x7f", "line\\x0Abreak\\x09and\\x7F"},
        {"c1 \xc2\x9b" "31m", "c1 \\xC2\\x9B31m"},          // U+009B, the one-byte CSI
        {"raw \x9b" "31m", "raw \\x9B31m"},                 // the same byte without UTF-8
        {"cut \xe2\x99", "cut \\xE2\\x99"},                 // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                   // U+00A0 is no control
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(c.name), c.shown) << c.name;
}

} // namespace

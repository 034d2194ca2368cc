#include "misc/exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorHelper, PrefixesTheMessageWithTheSourcePathRelativeToTheRootAndTheLine) {
    const int line = __LINE__ + 2;
    try {
        THROW(io_error, "Cannot find '%s'! (%d)", std::string("KEST1.ADL"), 7);
        FAIL() << "no exception";
    } catch (const io_error& e) {
        EXPECT_EQ(std::string(e.what()), "tests/misc/ExceptionsTest.cpp:" + std::to_string(line) + ": Cannot find 'KEST1.ADL'! (7)");
    }
}

TEST(ErrorHelper, RaisesTheRequestedTypeAndKeepsAWrappedMessageWhole) {
    EXPECT_THROW(THROW(sdl_error, "x"), sdl_error);
    EXPECT_THROW(THROW(std::invalid_argument, "x"), std::invalid_argument);
    try {
        try {
            THROW(std::runtime_error, "inner failed!");
        } catch (const std::exception& inner) {
            THROW(io_error, "Error while opening '%s': %s!", "a.pak", inner.what());
        }
    } catch (const io_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("tests/misc/ExceptionsTest.cpp:", 0), 0u);
        EXPECT_NE(text.find(": Error while opening 'a.pak': tests/misc/ExceptionsTest.cpp:"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 2), "!!");
    }
}

TEST(ErrorHelper, PercentSignsInArgumentsAreNotReinterpreted) {
    try {
        THROW(io_error, "%s", "100%d");
    } catch (const io_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.substr(text.find(": ") + 2), "100%d");
    }
}

} // namespace

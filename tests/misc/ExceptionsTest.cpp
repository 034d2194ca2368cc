/*
 * Checks the errors raised through THROW and THROW_TELLING: which type arrives, what text it
 * carries and what part of that a user gets to read. The first tests raise an error, catch it on
 * the spot and look at what(), where path and line stand before the formatted message. The last
 * one passes errors on to reasonOf, publicError and userMessage, which take the locations away
 * again. It also switches the verbosity, which outlives the call, and switches it back itself.
 */
#include "misc/exceptions.h"
#include "console/Verbosity.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

TEST(ErrorHelper, PrefixesTheMessageWithTheSourcePathRelativeToTheRootAndTheLine) {
    // The THROW has to stay exactly two lines below this one, since its message names the line it
    // stands on.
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
        // The inner message brings its own '!' and the outer format adds one, so two at the end
        // show that the wrapped text was not cut.
        EXPECT_EQ(text.substr(text.size() - 2), "!!");
    }
}

TEST(ErrorHelper, PercentSignsInArgumentsAreNotReinterpreted) {
    try {
        // Formatting the finished text a second time would take this %d for a conversion with no
        // argument to fill it.
        THROW(io_error, "%s", "100%d");
    } catch (const io_error& e) {
        const std::string text = e.what();
        // Path and line are joined by a colon without a space, so the first ": " ends the
        // location.
        EXPECT_EQ(text.substr(text.find(": ") + 2), "100%d");
    }
}

// What a user is told: the words given for them, else the message without any source
// location (also one embedded by a wrapping error); the public error carries both that and
// the full text, and the program shows under --verbose that, then the full text.
TEST(ErrorHelper, UsersAreToldWhatFailedWithoutSourceLocations) {
    try {
        THROW_TELLING(std::runtime_error, "not a PAK archive", "Pakfile::readIndex(): SDL_RWread() failed!");
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(reasonOf(e), "not a PAK archive");
        const kestplay::Error error = publicError(e);
        EXPECT_EQ(error.userText(), "not a PAK archive");
        EXPECT_STREQ(error.detail(), e.what());
        EXPECT_EQ(userMessage(error), "not a PAK archive");
        setVerbose(true);
        EXPECT_EQ(userMessage(error), std::string("not a PAK archive (in full: ") + e.what() + ")");
        setVerbose(false);
    }
    try {
        THROW(io_error, "Cannot find '%s'!", "KEST7.ADL");
    } catch (const io_error& e) {
        EXPECT_EQ(reasonOf(e), "Cannot find 'KEST7.ADL'!");
        EXPECT_EQ(publicError(e).userText(), "Cannot find 'KEST7.ADL'!");
    }
    // Both locations go, the leading one and the one in the middle, and the line break turns into
    // a space.
    const std::runtime_error wrapped("src/a/B.cpp:12: Error while opening 'x.pak': src/a/C.cpp:3: broken!\nnext");
    EXPECT_EQ(reasonOf(wrapped), "Error while opening 'x.pak': broken! next");
    EXPECT_EQ(reasonOf(std::bad_alloc()), "out of memory");
}

} // namespace

// Mute, solo and view keys.
#include "console/VoiceKeys.h"

#include <gtest/gtest.h>

namespace {

using kestplay::voice::ofDrum;
using kestplay::VoiceSet;

VoiceSet voices(std::initializer_list<int> list) {
    VoiceSet set;
    for (int voice : list)
        set.add(voice);
    return set;
}

TEST(VoiceKeys, DigitsAndDrumLettersMuteAndUnmuteTheirVoices) {
    VoiceKeys keys;
    EXPECT_TRUE(keys.take("13k"));
    EXPECT_EQ(keys.muted(), voices({0, 2, ofDrum(kestplay::voice::bassDrum)}));
    EXPECT_TRUE(keys.take("1RTCX"));
    EXPECT_EQ(keys.muted(), voices({2, ofDrum(kestplay::voice::bassDrum), ofDrum(kestplay::voice::snare), ofDrum(kestplay::voice::tomTom),
                                    ofDrum(kestplay::voice::cymbal), ofDrum(kestplay::voice::hiHat)}));
    EXPECT_TRUE(keys.take("0"));
    EXPECT_TRUE(keys.muted().empty());
    EXPECT_TRUE(keys.take("9"));
    EXPECT_EQ(keys.muted(), voices({8}));
}

TEST(VoiceKeys, SThenAVoiceSolosItAndTheSameAgainUnmutesAll) {
    VoiceKeys keys;
    keys.take("2");
    EXPECT_TRUE(keys.take("s"));
    EXPECT_TRUE(keys.soloPending());
    EXPECT_EQ(keys.muted(), voices({1}));
    keys.take("4");
    EXPECT_FALSE(keys.soloPending());
    EXPECT_EQ(keys.muted(), VoiceSet::of(3).complement());
    // Soloing another voice moves the solo; soloing the soloed one ends it.
    keys.take("sr");
    EXPECT_EQ(keys.muted(), VoiceSet::of(ofDrum(kestplay::voice::snare)).complement());
    keys.take("sr");
    EXPECT_TRUE(keys.muted().empty());
}

TEST(VoiceKeys, ASoloWaitsAcrossReadsAndAnyOtherKeyCallsItOff) {
    VoiceKeys keys;
    keys.take("s");
    keys.take("5");
    EXPECT_EQ(keys.muted(), VoiceSet::of(4).complement());
    keys.take("0s");
    EXPECT_FALSE(keys.take("z"));
    EXPECT_FALSE(keys.soloPending());
    keys.take("5");
    EXPECT_EQ(keys.muted(), voices({4})); // a plain toggle again
    keys.take("s\x1b[A");                 // an arrow calls it off too
    EXPECT_FALSE(keys.soloPending());
    keys.take("ss");                      // and so does a second s
    EXPECT_FALSE(keys.soloPending());
}

TEST(VoiceKeys, VTogglesTheViewAndThePlaybacksKeysAreLeftAlone) {
    VoiceKeys keys;
    EXPECT_TRUE(keys.take("v"));
    EXPECT_TRUE(keys.viewShown());
    EXPECT_TRUE(keys.take("V"));
    EXPECT_FALSE(keys.viewShown());
    // Space, q, + and -, n and b, h, arrows and their digits in sequences are not voice keys.
    EXPECT_FALSE(keys.take(" q+-nbh\x1b[1;5C\x1b[15~"));
    EXPECT_TRUE(keys.muted().empty());
}

} // namespace

// The live view's rows.
#include "console/VoiceView.h"

#include <gtest/gtest.h>

namespace {

using kestplay::voice::ofDrum;

VoiceLooks sampleLooks() {
    VoiceLooks looks;
    for (int voice = 0; voice < kestplay::voice::count; ++voice)
        looks[voice].present = voice < 6 || kestplay::voice::isDrum(voice); // rhythm mode
    looks[0] = {true, true, 69, 3, 1.0};
    looks[1] = {true, false, 49, 12, 0.0039}; // -48 dB: an empty bar
    looks[ofDrum(kestplay::voice::snare)] = {true, true, 40, 11, 0.5};
    return looks;
}

TEST(VoiceView, ARowPerVoiceWithNoteInstrumentKeyAndLevel) {
    kestplay::VoiceSet muted;
    muted.add(ofDrum(kestplay::voice::snare));
    const auto rows = voiceViewRows(sampleLooks(), muted, 80, 24);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "1         A4    ins  3 on   |########################################|");
    EXPECT_EQ(rows[1], "2         C#3   ins 12 off  |                                        |");
    EXPECT_EQ(rows[2], "3                      off  |                                        |");
    // In rhythm mode voice 7 plays no melody: it has only its name.
    EXPECT_EQ(rows[6], "7");
    // A drum has no note; a muted voice says so, its bar drawn apart. Half of full scale
    // is 6 dB down: seven eighths of the bar.
    EXPECT_EQ(rows[10], "snare           ins 11 mute |:::::::::::::::::::::::::::::::::::     |");
    EXPECT_EQ(rows[13], "hi-hat                 off  |                                        |");
}

TEST(VoiceView, RowsFitTheTerminalsWidthAndHeight) {
    const auto narrow = voiceViewRows(sampleLooks(), {}, 40, 24);
    for (const auto& row : narrow)
        EXPECT_LE(row.size(), 39u) << row;
    EXPECT_EQ(narrow[0], "1         A4    ins  3 on   |#########|");
    // Too narrow for a bar: the columns, cut.
    EXPECT_EQ(voiceViewRows(sampleLooks(), {}, 20, 24)[0], "1         A4    ins");
    EXPECT_EQ(voiceViewRows(sampleLooks(), {}, 80, 5).size(), 5u);
    EXPECT_TRUE(voiceViewRows(sampleLooks(), {}, 80, 0).empty());
    EXPECT_EQ(voiceViewRows(sampleLooks(), {}, 1, 3), (std::vector<std::string>{"", "", ""}));
}

// Where the rows do not all fit, the voices that sound keep theirs: the snare in rhythm
// mode before idle melodic voices, and voice 2, keyed though silent, before voice 3.
TEST(VoiceView, ATerminalTooLowShowsTheVoicesThatSoundFirst) {
    VoiceLooks looks = sampleLooks();
    looks[ofDrum(kestplay::voice::hiHat)] = {true, false, VoiceLook::none, 11, 0.2};
    looks[1].keyed = true;
    const auto rows = voiceViewRows(looks, {}, 80, 5);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].substr(0, 12), "1         A4");
    EXPECT_EQ(rows[1].substr(0, 3), "2  ");
    EXPECT_EQ(rows[2].substr(0, 3), "3  ") << "an idle voice that is there, in the last row left";
    EXPECT_EQ(rows[3].substr(0, 5), "snare");
    EXPECT_EQ(rows[4].substr(0, 6), "hi-hat");
    // Only the voices that sound, and of them the first.
    const auto four = voiceViewRows(looks, {}, 80, 4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].substr(0, 2), "1 ");
    EXPECT_EQ(four[1].substr(0, 2), "2 ");
    EXPECT_EQ(four[2].substr(0, 5), "snare");
    EXPECT_EQ(four[3].substr(0, 6), "hi-hat");
    EXPECT_EQ(voiceViewRows(looks, {}, 80, 3).back().substr(0, 5), "snare");
}

TEST(VoiceView, TheBarSpansFortyEightDecibels) {
    EXPECT_DOUBLE_EQ(barFill(1.0), 1.0);
    EXPECT_DOUBLE_EQ(barFill(2.0), 1.0);
    EXPECT_NEAR(barFill(0.5), 1 - 6.0206 / 48, 1e-4);
    EXPECT_DOUBLE_EQ(barFill(0.001), 0.0);
    EXPECT_DOUBLE_EQ(barFill(0.0), 0.0);
}

} // namespace

// The C++ API as another program uses it: the soundtrack and its archives, renders that seek
// and choose their voices, and errors that carry both their texts.
#include "kestplay/Error.hpp"
#include "kestplay/Render.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"

#include "ApiSupport.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

kestplay::Soundtrack demo() {
    kestplay::Soundtrack::Options options;
    options.dataDir = apitest::buildDirectory().string();
    return kestplay::Soundtrack(options);
}

std::vector<std::int16_t> readAll(kestplay::Render& render, std::size_t piece = 2048) {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(2 * piece);
    for (std::size_t frames; (frames = render.read(block.data(), piece)) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    return samples;
}

TEST(Soundtrack, ListsItsArchivesWithTheirChecksumsAsItFindsThem) {
    std::vector<std::pair<std::string, std::string>> listed;
    kestplay::Soundtrack::Options options;
    options.dataDir = apitest::buildDirectory().string();
    options.listArchive = [&](const std::string& path, const std::string& md5) { listed.emplace_back(path, md5); };
    const kestplay::Soundtrack soundtrack(options);
    const std::string pak = (apitest::buildDirectory() / "SOUND.PAK").string();
    ASSERT_THAT(soundtrack.archives(), ElementsAre(pak));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, pak);
    EXPECT_EQ(listed[0].second.size(), 32u);
    EXPECT_EQ(demo().archiveChecksum(0), listed[0].second) << "the same, computed when asked";
    EXPECT_THAT(soundtrack.searchPath(), ElementsAre(apitest::buildDirectory().string()));
    EXPECT_TRUE(soundtrack.has("KEST0.ADL"));
    EXPECT_EQ(soundtrack.whereIs("KEST0.ADL"), "KEST0.ADL in " + pak);
    EXPECT_FALSE(soundtrack.has("KEST99.ADL"));
    EXPECT_THAT(soundtrack.describeSearch({"KEST99.ADL"}), HasSubstr("kestplay looked for KEST99.ADL"));
}

TEST(Soundtrack, ErrorsCarryTheUsersTextAndWhereTheyArose) {
    TempDir folder;
    apitest::writeFile(folder / "SOUND.PAK", {0x10, 0x00, 0x00, 0x00, 'A', 'B'});
    kestplay::Soundtrack::Options options;
    options.dataDir = folder.path().string();
    try {
        kestplay::Soundtrack soundtrack(options);
        FAIL() << "no error";
    } catch (const kestplay::Error& e) {
        EXPECT_THAT(e.userText(), ::testing::StartsWith((folder / "SOUND.PAK").string() + ": "));
        EXPECT_THAT(e.userText(), ::testing::Not(HasSubstr(".cpp:")));
        EXPECT_THAT(e.detail(), HasSubstr("src/FileClasses/FileManager.cpp:"));
    }

    const kestplay::Soundtrack soundtrack = demo();
    EXPECT_THROW(soundtrack.loadMusic(32), kestplay::Error);
    kestplay::RenderOptions bad;
    bad.rate = 100;
    EXPECT_THROW(kestplay::Render(soundtrack, 15, bad), kestplay::Error);
}

// A seek lands where a render from the start stands at that frame, forward and back.
TEST(Render, SeeksToWhereARenderFromTheStartStands) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions options = kestplay::defaultRenderOptions();
    options.timeLimit = 20;
    options.rate = 48000;
    kestplay::Render whole(soundtrack, 16, options);
    const std::vector<std::int16_t> all = readAll(whole);
    ASSERT_TRUE(whole.finished());

    kestplay::Render render(soundtrack, 16, options);
    std::vector<std::int16_t> block(2 * 1000);
    ASSERT_EQ(render.read(block.data(), 1000), 1000u);
    for (const std::uint32_t frame : {441000u, 44100u, 3u * 44100u}) {
        SCOPED_TRACE(frame);
        render.seek(frame);
        EXPECT_EQ(render.position(), frame);
        ASSERT_EQ(render.read(block.data(), 1000), 1000u);
        const std::size_t from = 2 * kestplay::audioFrameAt(frame, 48000);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + static_cast<std::ptrdiff_t>(from)));
    }
}

TEST(Render, TheVoicesHeardChangeFromTheNextRead) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions alone = kestplay::defaultRenderOptions();
    alone.heard = kestplay::VoiceSet::of(2);
    kestplay::Render solo(soundtrack, 15, alone);
    const std::vector<std::int16_t> expected = readAll(solo);

    kestplay::Render render(soundtrack, 15, kestplay::defaultRenderOptions());
    render.setHeardVoices(kestplay::VoiceSet::of(2));
    EXPECT_TRUE(readAll(render) == expected);
}

TEST(Tracks, AreKnownWithoutAnyData) {
    ASSERT_EQ(kestplay::trackCount(), 32u);
    EXPECT_STREQ(kestplay::track(16).name, "Menu");
    EXPECT_STREQ(kestplay::track(16).musicFile, "KEST7.ADL");
    EXPECT_EQ(kestplay::trackTitle(16), "16 Menu");
    EXPECT_THROW(kestplay::track(32), std::out_of_range);
}

} // namespace

// Editing and saving INI documents: changes touch only their own lines.
#include "FileClasses/INIFile.h"

#include "AdlBuilder.h"
#include "TempDir.h"

#include <SDL_error.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// SDL reads straight from the text without copying it, so the text must live until the stream is
// closed; the document is fully read by then. It must not be empty either, as SDL returns no
// stream for a size of 0. The flag decides whether newly added keys are written as "k = v" or
// "k=v".
std::unique_ptr<INIFile> parse(const std::string& text, bool whitespace = true) {
    SDL_RWops* stream = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    auto ini = std::make_unique<INIFile>(stream, whitespace);
    SDL_RWclose(stream);
    return ini;
}

// A write-only stream that collects what is written, or refuses every write.
struct Sink {
    std::string data;
    bool failing = false;
};

// Follows SDL's write convention: the result counts elements, not bytes, and fewer than num means
// failure. The error text is set so that a test can recognise it in the output of the code that
// saves.
size_t sinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
    auto* sink = static_cast<Sink*>(rw->hidden.unknown.data1);
    if (sink->failing) {
        SDL_SetError("disk full");
        return 0;
    }
    sink->data.append(static_cast<const char*>(ptr), size * num);
    return num;
}

// Frees the SDL structure alone; the Sink is a local variable of save and is still needed after
// closing.
int sinkClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

struct SaveResult {
    bool ok;
    std::string data;
    // Compares the success flag and the text together, so one EXPECT_EQ checks both.
    bool operator==(const SaveResult&) const = default;
};

// GoogleTest finds this function by the argument's namespace and uses it in failure messages.
// PrintToString shows line endings as escapes, which makes a stray CR visible.
void PrintTo(const SaveResult& r, std::ostream* os) {
    *os << (r.ok ? "ok " : "failed ") << testing::PrintToString(r.data);
}

// Runs saveChangesTo against a Sink and returns its result with the collected text. The stream
// stays open after saving, and closing it is up to the caller.
SaveResult save(const INIFile& ini, bool dosLineEnding = false, bool failing = false) {
    Sink sink{"", failing};
    SDL_RWops* rw = SDL_AllocRW();
    rw->hidden.unknown.data1 = &sink;
    // Only write and close are filled in, so saving must get by without seeking, reading or asking
    // for the size.
    rw->write = sinkWrite;
    rw->close = sinkClose;
    const bool ok = ini.saveChangesTo(rw, dosLineEnding);
    SDL_RWclose(rw);
    return {ok, sink.data};
}

// Contains what an editor might lose: comments, empty lines, uneven spacing, a quoted value and a
// line that is no valid entry. The final newline counts as one more, empty line.
const std::string sample = "; settings\n"
                           "\n"
                           "[Audio]\n"
                           "Play Music = on   ; comment\n"
                           "broken line\n"
                           "Music Volume=\"400\"\n"
                           "\n"
                           "[Video]\n"
                           "Width = 640\n";

TEST(INIFileSaving, AnUnchangedDocumentIsWrittenBackByteForByte) {
    // Keeps whatever parsing says about the broken line out of the test output.
    testing::internal::CaptureStderr();
    const auto ini = parse(sample);
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(save(*ini), SaveResult({true, sample}));

    std::string dos;
    for (char c : sample + "\n") // the final empty line gets its CR LF too
        dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The loop also converted the newline added to the sample. Its two bytes are cut off here and
    // spelled out in the expectation below.
    dos.resize(dos.size() - 2);
    EXPECT_EQ(save(*ini, true).data, dos + "\r\n");
    // With DOS line endings the last line is ended as well, even though the source has no newline
    // there; a plain save adds none.
    EXPECT_EQ(save(*parse("a = 1"), true).data, "a = 1\r\n");
}

TEST(INIFileSaving, ReportsFailedWritesAndUnopenableFiles) {
    const auto ini = parse("[A]\nk = v\n");
    testing::internal::CaptureStdout();
    // A refused write does not stop the save. The header and the key are both tried, each printing
    // SDL's error, and the result is false at the end.
    EXPECT_FALSE(save(*ini, false, true).ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "disk full\ndisk full\n"); // one per non-empty line
    EXPECT_FALSE(ini->saveChangesTo(static_cast<SDL_RWops*>(nullptr)));

    TempDir dir;
    // The folder "missing" does not exist, so the file cannot be created; the next call uses the
    // existing folder and succeeds.
    EXPECT_FALSE(ini->saveChangesTo((dir / "missing" / "x.ini").string()));
    EXPECT_TRUE(ini->saveChangesTo((dir / "x.ini").string()));
    const Bytes written = readFileBytes(dir / "x.ini");
    EXPECT_EQ(std::string(written.begin(), written.end()), "[A]\nk = v\n");

    testing::internal::CaptureStdout();
    ini->flush();
    // This document came from a stream and has no file name, so flush prints it. Each of its three
    // lines, the last one empty, is followed by a newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[A]\nk = v\n\n");
}

TEST(INIFileEditing, SettingAnExistingKeyChangesOnlyItsValue) {
    const auto ini = parse("[A]\nk = old   ; note\nother=1\n");
    // The steps build on one another: each starts from the line the previous one left, so quotes
    // have to appear and vanish again while the comment and its distance stay the same.
    const struct { std::string value; bool escape; std::string line; } steps[] = {
        {"new", true, "k = new   ; note"},
        {"two words", true, "k = \"two words\"   ; note"},
        {"", true, "k = \"\"   ; note"},
        {"plain", true, "k = plain   ; note"},
        {"raw;text", false, "k = raw;text   ; note"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        // Section and key are found regardless of letter case, and the line keeps its own spelling
        // of the key.
        EXPECT_TRUE(ini->setStringValue("a", "K", step.value, step.escape));
        EXPECT_EQ(ini->getKey("A", "k")->getLine(), step.line);
        // Only escaped values are sure to read back unchanged, since a bare semicolon has no
        // quotes to set it apart from a comment.
        if (step.escape) {
            EXPECT_EQ(ini->getStringValue("A", "k", "default"), step.value);
        }
    }
    EXPECT_EQ(save(*ini).data, "[A]\nk = raw;text   ; note\nother=1\n");

    INIFile::Key* key = ini->getKey("A", "other");
    EXPECT_TRUE(key->setBoolValue(false));
    // The line keeps its form without spaces although the document was parsed with the whitespace
    // flag; that flag concerns new lines only.
    EXPECT_EQ(key->getLine(), "other=false");
    EXPECT_TRUE(key->setIntValue(-5));
    EXPECT_EQ(key->getLine(), "other=-5");
    EXPECT_TRUE(key->setDoubleValue(1.5));
    EXPECT_EQ(key->getLine(), "other=1.500000");
    EXPECT_DOUBLE_EQ(key->getDoubleValue(0.0), 1.5);
}

TEST(INIFileEditing, ValuesTheFormatCannotHoldAreRefused) {
    const auto ini = parse("[A]\nk = keep\n");
    // The format has no way to write a quote inside a value, and a line break would split the
    // line. The explicit length 8 is needed for the last string, which would otherwise end at its
    // zero byte.
    const std::string refused[] = {"say \"hi\"", "\"", "two\nlines", "cr\rhere", std::string("nul\0byte", 8)};
    for (const auto& value : refused) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(ini->setStringValue("A", "k", value));
        EXPECT_FALSE(ini->getKey("A", "k")->setStringValue(value, false));
        // The value has to be checked before the section is created, or a refused call would leave
        // an empty [New] behind.
        EXPECT_FALSE(ini->setStringValue("New", "key", value));
        EXPECT_FALSE(ini->getSection("A").setStringValue("fresh", value));
    }
    EXPECT_EQ(save(*ini).data, "[A]\nk = keep\n"); // nothing changed, nothing created
}

TEST(INIFileEditing, NewKeysGoAfterTheSectionsLastKeyOrItsHeader) {
    const auto ini = parse("[A]\na = 1\n; about a\n\n[B]\n\n[C]\nc=1", false);
    // The new key goes directly below "a = 1", ahead of the comment and the empty line that
    // follow. Section B has no keys, so its first one goes right under the header.
    EXPECT_TRUE(ini->setStringValue("A", "second", "2"));
    EXPECT_TRUE(ini->setIntValue("B", "first", 7));
    EXPECT_TRUE(ini->setBoolValue("C", "flag", true));
    EXPECT_TRUE(ini->setStringValue("C", "spaced", "x y"));
    EXPECT_EQ(save(*ini).data, "[A]\na = 1\nsecond=2\n; about a\n\n[B]\nfirst=7\n\n[C]\nc=1\nflag=true\nspaced=\"x y\"");
    EXPECT_EQ(ini->getStringValue("C", "spaced", ""), "x y");
    EXPECT_EQ(ini->getIntValue("B", "first", 0), 7);

    // Keys of the root section stay before the first section header.
    const auto withRoot = parse("; head\n[A]\na = 1\n");
    // The root section has neither header nor keys here, so the key is placed after the leading
    // comment and before [A]. One line further down it would belong to A, which the second parse
    // rules out.
    EXPECT_TRUE(withRoot->setStringValue("", "top", "1"));
    EXPECT_TRUE(withRoot->setStringValue("", "next", "2"));
    EXPECT_EQ(save(*withRoot).data, "; head\ntop = 1\nnext = 2\n[A]\na = 1\n");
    const auto reread = parse(save(*withRoot).data);
    EXPECT_EQ(reread->getIntValue("", "next", 0), 2);
    EXPECT_FALSE(reread->hasKey("A", "top"));
}

TEST(INIFileEditing, NewSectionsAreSeparatedByOneEmptyLine) {
    // The last line is not empty, so an empty one is added before the new header. In the next
    // document the final newline already provides it and no second one appears.
    const auto ini = parse("[A]\na = 1", true);
    EXPECT_TRUE(ini->setStringValue("B", "b", "2"));
    EXPECT_EQ(save(*ini).data, "[A]\na = 1\n\n[B]\nb = 2");

    const auto endsEmpty = parse("[A]\na = 1\n");
    ASSERT_NE(endsEmpty->getSectionOrCreate("B"), nullptr);
    EXPECT_EQ(save(*endsEmpty).data, "[A]\na = 1\n\n[B]"); // the final empty line serves

    // The comment text becomes the first line, followed by an empty one. Without it a new document
    // has no lines at all, so its first section starts at the very top.
    INIFile fresh(true, "kestplay settings");
    EXPECT_TRUE(fresh.setStringValue("Audio", "Music Type", "adl"));
    EXPECT_TRUE(fresh.setIntValue("Audio", "Music Volume", 400));
    EXPECT_EQ(save(fresh).data, "; kestplay settings\n\n[Audio]\nMusic Type = adl\nMusic Volume = 400");

    INIFile bare(false);
    EXPECT_TRUE(bare.setStringValue("S", "k", "v"));
    EXPECT_EQ(save(bare).data, "[S]\nk=v");
    EXPECT_EQ(save(INIFile(false)), SaveResult({true, ""}));
}

TEST(INIFileEditing, InvalidNamesAreRefusedWithAMessage) {
    const auto ini = parse("[A]\na = 1\n");
    const std::string before = save(*ini).data;
    // Each of these would not survive being written and read again, for example because the line
    // would be cut at '=' or ';'. Spaces and tabs inside a name are allowed, as the last checks
    // show.
    const std::string badNames[] = {" lead", "trail ", "a=b", "semi;colon", "", "two\nlines", "q\"uote", "[x]"};
    for (const auto& name : badNames) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ini->setStringValue("A", name, "v"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "INIFile: Cannot create key with name " + name + "!\n");

        EXPECT_FALSE(INIFile::isValidKeyName(name));
        EXPECT_FALSE(INIFile::isValidSectionName(name));
        if (name.empty())
            continue; // the empty section name is the root section, which always exists

        testing::internal::CaptureStderr();
        EXPECT_FALSE(ini->setStringValue(name, "k", "v"));
        EXPECT_EQ(ini->getSectionOrCreate(name), nullptr);
        const std::string message = "INIFile: Cannot create section with name " + name + "!\n";
        // The message is expected twice, once from setStringValue and once from
        // getSectionOrCreate.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message + message);
    }
    EXPECT_EQ(save(*ini).data, before);
    EXPECT_TRUE(INIFile::isValidKeyName("Music Volume"));
    EXPECT_TRUE(INIFile::isValidSectionName("Game\tOptions"));
}

TEST(INIFileEditing, KeysAndSectionsCanBeRemovedAndCleared) {
    // Root section, comments, an empty line and a final newline are all included, to show which
    // lines go with a removed key or section and which stay.
    const std::string text = "top = 0\n; root comment\n[A]\na = 1\n; about\nb = 2\n\n[B]\nx = 1\n[C]\nc = 3\n";
    auto ini = parse(text);
    // The key is matched without regard to case, so the second call no longer finds it and returns
    // false. The comment below it stays.
    EXPECT_TRUE(ini->removeKey("A", "A"));
    EXPECT_FALSE(ini->removeKey("A", "a"));
    EXPECT_FALSE(ini->removeKey("Z", "a"));
    EXPECT_EQ(save(*ini).data, "top = 0\n; root comment\n[A]\n; about\nb = 2\n\n[B]\nx = 1\n[C]\nc = 3\n");
    EXPECT_EQ(ini->getIntValue("A", "b", 0), 2);

    // Clearing removes the comment lines along with the keys but keeps the header. One empty line
    // is left before the next section unless the second argument is false.
    EXPECT_TRUE(ini->clearSection("A"));
    EXPECT_FALSE(ini->hasKey("A", "b"));
    EXPECT_EQ(save(*ini).data, "top = 0\n; root comment\n[A]\n\n[B]\nx = 1\n[C]\nc = 3\n");
    EXPECT_TRUE(ini->clearSection("B", false));
    EXPECT_TRUE(ini->clearSection("C")); // the last section gets no blank line
    EXPECT_EQ(save(*ini).data, "top = 0\n; root comment\n[A]\n\n[B]\n[C]");
    // A cleared section can still be used: the new key goes directly under its header, before [C].
    EXPECT_TRUE(ini->setStringValue("B", "y", "2"));
    EXPECT_EQ(save(*ini).data, "top = 0\n; root comment\n[A]\n\n[B]\ny = 2\n[C]");

    EXPECT_TRUE(ini->removeSection("b"));
    EXPECT_FALSE(ini->removeSection("B"));
    EXPECT_FALSE(ini->clearSection("B"));
    EXPECT_EQ(save(*ini).data, "top = 0\n; root comment\n[A]\n\n[C]");

    // Removing the root section succeeds and takes its key and its comment away, yet the section
    // itself still exists afterwards.
    EXPECT_TRUE(ini->removeSection("")); // the root section is only cleared
    EXPECT_TRUE(ini->hasSection(""));
    EXPECT_FALSE(ini->hasKey("", "top"));
    EXPECT_EQ(save(*ini).data, "[A]\n\n[C]");

    EXPECT_TRUE(ini->removeSection("C"));
    EXPECT_TRUE(ini->removeSection("A"));
    EXPECT_EQ(save(*ini).data, "");
    // The emptied document behaves like a new one, so no empty line precedes the first header.
    EXPECT_TRUE(ini->setStringValue("D", "d", "4"));
    EXPECT_EQ(save(*ini).data, "[D]\nd = 4");
}

TEST(INIFileEditing, EscapingIsNeededForEmptyValuesAndSpecialBytes) {
    // The two bytes of the accented letter are above 127 and negative where char is signed, yet
    // they must not be taken for control characters such as 0x01.
    const struct { std::string value; bool needed; } cases[] = {
        {"plain", false}, {"caf\xc3\xa9", false}, {"", true},     {"a b", true}, {"a\tb", true},
        {"a;b", true},    {"a#b", true},          {"a=b", true},  {"[a]", true}, {"a\x01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(INIFile::Key::escapingValueNeeded(c.value), c.needed);
        // Escaping just puts quotes around the value and changes nothing inside it, which is why a
        // value that contains a quote has to be refused.
        EXPECT_EQ(INIFile::Key::escapeValue(c.value), c.needed ? "\"" + c.value + "\"" : c.value);
    }
}

} // namespace

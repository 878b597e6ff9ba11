// The packer, run as a user runs it, and its archives read back through the
// library's archive folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/utf.h"
#include "runtime/core/archive_generation.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/charcode.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"

namespace {

using namespace VuDav;

// Each test runs in a fresh current folder under root_, and the packer writes its archives there
// for the archive system to read back as folders.
class ArchivePack : public test_support::CurrentDirTest {
protected:
    // With archives on and the extension "vda", a path through Folder/Data/ is read from
    // Folder/Data.vda, as the tests below rely on. A null key string reads with no key text; the
    // generation test sets one per pass.
    void SetUp() override {
        CurrentDirTest::SetUp();
        SetCharCharcode(CHARCODE_UTF8);
        SetArchiveStreamFunctionSet(GetArchiveDirFunctions());
        SetStreamFunctionsWide(nullptr);
        SetUseArchive(1);
        SetArchiveExtension("vda");
        SetArchiveKeyString(nullptr);
    }
    // Archives opened during the test are closed before the base tear-down runs.
    void TearDown() override {
        TerminateArchiveSystem();
        CurrentDirTest::TearDown();
    }

    // Runs the packer through the shell, with both paths under root_ in single quotes and its
    // errors merged into its output. It returns std::system's raw status, which the tests compare
    // only with zero.
    int Pack(const std::string& options, const std::string& source, const std::string& output) {
        const std::string command = std::string(ARCHIVE_PACK) + " " + options + " '" + root_ + "/" + source + "' '" +
                                    root_ + "/" + output + "' 2>&1";
        return std::system(command.c_str());
    }

    // Reads through the current stream table. It gives nullopt when Open returns handle 0, and
    // otherwise appends 256-byte chunks until Read returns 0, so an empty file yields an empty
    // string rather than nullopt.
    std::optional<std::string> Read(const std::u16string& path) {
        const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
        const STREAM_HANDLE h = t->Open(path.c_str(), 0, 1, 0);
        if (h == 0) return std::nullopt;
        std::string out;
        char buffer[256];
        for (std::size_t n; (n = t->Read(buffer, 1, sizeof buffer, h)) > 0;) out.append(buffer, n);
        t->Close(h);
        return out;
    }

    // FindFirst returns -1 when nothing matches, giving an empty list. Otherwise it takes every
    // name until FindNext returns nonzero.
    std::vector<std::u16string> List(const std::u16string& pattern) {
        const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
        std::vector<std::u16string> names;
        FILE_INFOW info{};
        const FIND_HANDLE f = t->FindFirst(pattern.c_str(), &info);
        if (f == -1) return names;
        do {
            names.emplace_back(info.Name);
        } while (t->FindNext(f, &info) == 0);
        t->FindClose(f);
        return names;
    }

    // As members, the guards are built before SetUp changes the character code and archive
    // settings, and destroyed after TearDown.
    test_support::CharCodeGuard charCode_;
    test_support::ArchiveSettingsGuard archiveSettings_;
};

// Names in the UTF-16 and UTF-32 code pages end in a whole zero unit on
// their way through the packer; the reader lists and reads them back.
TEST_F(ArchivePack, WritesNamesInEveryUnicodeCodePage) {
    const std::string picture = "\xE7\x94\xBB\xE5\x83\x8F";  // 画像
    const std::string image = "\xE7\xB5\xB5.txt";            // 絵.txt
    Put("source/" + picture + "/" + image, "picture");
    Put("source/b.txt", "plain");
    // Each code page gets its own output folder and archive, so one pass never reads another's
    // file. 65001 and 932 run beside the Unicode pages.
    for (int codePage : {1200, 1201, 32766, 32767, 65001, 932}) {
        SCOPED_TRACE(codePage);
        const std::string folder = "out" + std::to_string(codePage);
        // Creates the output folder; the packer is given only a file path inside it.
        Put(folder + "/keep", "");
        ASSERT_EQ(Pack("--codepage " + std::to_string(codePage), "source", folder + "/Data.vda"), 0);
        const std::u16string data = host::Utf8ToUtf16(folder + "/Data/");
        EXPECT_EQ(Read(data + host::Utf8ToUtf16(picture + "/" + image)), "picture");
        // The name was packed as "b.txt" but is read as "B.TXT", so the lookup must ignore case.
        EXPECT_EQ(Read(data + u"B.TXT"), "plain");
        const std::vector<std::u16string> names = List(data + host::Utf8ToUtf16(picture) + u"/*");
        EXPECT_NE(std::find(names.begin(), names.end(), host::Utf8ToUtf16(image)), names.end());
        // Releases this pass's archive before the next code page is packed.
        CloseUnusedArchives();
    }
}

TEST_F(ArchivePack, RefusesANameTheCodePageCannotHold) {
    Put("source/\xE7\x94\xBB.txt", "x");  // 画 has no place in code page 1252
    EXPECT_NE(Pack("--codepage 1252", "source", "out.vda"), 0);
}

// A generation's archive carries its word in the flags' high half and opens
// with that generation's key text; a word the player does not know is refused.
TEST_F(ArchivePack, WritesTheGenerationWordAndKeysWithItsKeyText) {
    Put("source/a.txt", "generation");
    // Each pass rewrites the same out.vda: word 0 pairs with generation 10, 300 with 11 and 314
    // with 12.
    for (const auto& [word, generation] : {std::pair{0, 10}, {300, 11}, {314, 12}}) {
        ASSERT_EQ(Pack("--generation " + std::to_string(word), "source", "out.vda"), 0);
        const std::string bytes = Get("out.vda");
        ASSERT_GE(bytes.size(), 48u);
        // Bytes 46 and 47 are read as a little-endian 16-bit value; for example, 300 (0x012C) is
        // stored as 0x2C then 0x01.
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[46]) | static_cast<std::uint8_t>(bytes[47]) << 8, word);
        SetArchiveKeyString(runtime::ArchiveGenerationKeyText(generation).c_str());
        EXPECT_EQ(Read(u"out/a.txt"), std::optional<std::string>("generation")) << word;
        // Drops the opened out.vda, so the next pass reads the rewritten file with its own key
        // text.
        TerminateArchiveSystem();
    }
    // Refused: 315 is beyond the known words, 1 is not a known word, "x" is no number, and "0300"
    // has a leading zero even though 300 is known.
    for (const char* bad : {"315", "1", "x", "0300"}) EXPECT_NE(Pack(std::string("--generation ") + bad, "source", "bad.vda"), 0) << bad;
}

}  // namespace

/*
 * Tests the stream layer from three sides. The memory stream's callbacks are checked for clamped
 * reads and seeks. The active function table is switched between the default set, a caller's wide
 * or narrow set, and a registered archive set. File streams and folder searches are then run
 * through whichever table is active. For narrow caller sets, paths are converted from UTF-16 into
 * the current char code on the way in, and names and folders are converted back on the way out.
 */
#include "vudav/file/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_test_util.h"
#include "vudav/base/charcode.h"
#include "vudav/file/win_file.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;

TEST(MemoryStream, ClampedReadsAndSeeks) {
    const char image[] = "ABCDEFGHIJ";  // 10 bytes used
    MEMORY_STREAM* m = OpenMemStream(image, 10);
    ASSERT_NE(m, nullptr);
    const STREAM_CALLBACKS* cb = GetMemStreamCallbacks();
    const auto data = reinterpret_cast<STREAM_DATA>(m);
    char buf[16] = {};
    EXPECT_EQ(cb->Read(buf, 4, 0, data), 0u);  // zero elements copy nothing
    EXPECT_EQ(cb->Tell(data), 0);
    // With 4-byte elements and 3 requested from 10 bytes, 8 bytes are copied and 2 is returned,
    // leaving "IJ".
    EXPECT_EQ(cb->Read(buf, 4, 3, data), 2u);
    EXPECT_EQ(std::string(buf, 8), "ABCDEFGH");
    // What is left, less than one element, comes as one partial element.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(cb->Read(buf, 4, 1, data), 1u);
    EXPECT_EQ(std::string(buf), "IJ");
    // The partial read does not set the end flag; only the next read, which gets nothing, sets it.
    EXPECT_EQ(cb->Eof(data), 0);
    EXPECT_EQ(cb->Read(buf, 4, 1, data), 0u);
    EXPECT_EQ(cb->Eof(data), 1);
    EXPECT_EQ(cb->IdleCheck(data), 1);

    struct Seek {
        std::int64_t offset;
        int origin;
        std::int64_t position;
    };
    // Origin 0 is start, 1 current, 2 end. -5 from start clamps to 0, 100 clamps to 10, 2 from 3
    // gives 5, -1 from end gives 9, and -20 from 9 clamps to 0. The unknown origin 9 still returns
    // 0, and the position stays 0.
    for (const Seek& s : {Seek{-5, 0, 0}, Seek{100, 0, 10}, Seek{3, 0, 3}, Seek{2, 1, 5}, Seek{-1, 2, 9},
                          Seek{-20, 1, 0}, Seek{7, 9, 0}}) {
        EXPECT_EQ(cb->Seek(data, s.offset, s.origin), 0);
        EXPECT_EQ(cb->Tell(data), s.position) << s.offset << "/" << s.origin;
        EXPECT_EQ(cb->Eof(data), 0);  // a seek clears the flag
    }
    EXPECT_EQ(cb->Close(data), 0);
}

// Offsets read from damaged data may be anywhere in 64 bits: a target
// beyond either end is clamped, never wrapped.
TEST(MemoryStream, ExtremeSeekOffsetsClamp) {
    const char image[] = "ABCDEFGHIJ";
    MEMORY_STREAM* m = OpenMemStream(image, 10);
    ASSERT_NE(m, nullptr);
    const auto data = reinterpret_cast<STREAM_DATA>(m);
    struct Seek {
        std::int64_t offset;
        int origin;
        std::int64_t position;
    };
    // Starting at 0, INT64_MAX from current gives 10. INT64_MAX from the end would overflow 10 +
    // INT64_MAX, yet it lands on 10 and does not wrap negative.
    for (const Seek& s : {Seek{INT64_MAX, 1, 10}, Seek{INT64_MIN, 1, 0}, Seek{5, 0, 5}, Seek{INT64_MAX, 2, 10},
                          Seek{INT64_MIN, 2, 0}, Seek{INT64_MAX, 0, 10}}) {
        EXPECT_EQ(SeekMemStream(data, s.offset, s.origin), 0);
        EXPECT_EQ(TellMemStream(data), s.position) << s.offset << "/" << s.origin;
    }
    CloseMemStream(data);
}

// A caller's table that answers with fixed values, to see which set is active.
STREAM_HANDLE FakeOpen(const char16_t*, int, int, int) { return 42; }

// Only Open is replaced in a copy of the plain set, so a result of 42 proves this table served the
// call.
STREAM_FUNCTION_TABLE FakeTable() {
    STREAM_FUNCTION_TABLE t = *GetPlainStreamFunctionSet();
    t.Open = FakeOpen;
    return t;
}

TEST(StreamTable, DefaultsAndCallerSets) {
    SetStreamFunctionsWide(nullptr);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
    const STREAM_FUNCTION_TABLE fake = FakeTable();
    SetStreamFunctionsWide(&fake);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 0);
    // Turning archives off or on leaves a caller's table in place.
    SetUseArchive(0);
    // Both opens reach FakeOpen: the archive switch only chooses among default sets.
    EXPECT_EQ(OpenStreamFile(u"x", 0, 1, 0), 42u);
    SetUseArchive(1);
    EXPECT_EQ(OpenStreamFile(u"x", 0, 1, 0), 42u);

    // A registered archive set becomes the default when archives are on.
    STREAM_FUNCTION_TABLE archive = *GetPlainStreamFunctionSet();
    // This set marks every handle as an archive member, so IsStreamArchiveMember answers 1 exactly
    // when the set is in use.
    archive.IsArchiveMember = [](STREAM_HANDLE) { return 1; };
    SetStreamFunctionsWide(nullptr);
    // It is registered after the caller table is cleared, so it is reached only as the default.
    SetArchiveStreamFunctionSet(&archive);
    EXPECT_EQ(IsStreamArchiveMember(0), 1);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
    SetUseArchive(0);
    // With archives off, the plain set answers again, yet the table still counts as the default.
    EXPECT_EQ(IsStreamArchiveMember(0), 0);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
    SetUseArchive(1);
    // Once it is unregistered, the plain set serves even with archives on.
    SetArchiveStreamFunctionSet(nullptr);
    EXPECT_EQ(IsStreamArchiveMember(0), 0);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
}

// A narrow set that records the texts it was handed.
std::string g_narrowSeen;
// Stores the converted path and returns 7, so the test can tell that this set served the open.
STREAM_HANDLE NarrowOpenRecorder(const char* path, int, int, int) {
    g_narrowSeen = path;
    return 7;
}
// Writes a fixed UTF-8 folder into the caller's buffer; the layer must hand it back as UTF-16.
int NarrowGetDirSized(char* buffer, std::size_t bytes) {
    std::strncpy(buffer, "/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", bytes);  // "/データ"
    return 0;
}
FIND_HANDLE NarrowFindFirstRecorder(const char* pattern, FILE_INFO* info) {
    g_narrowSeen = pattern;
    if (info) {
        std::memset(info, 0, sizeof *info);
        std::strcpy(info->Name, "\xE5\x9C\xB0\xE5\x9B\xB3.mps");  // "地図.mps"
        info->Size = 5;
    }
    return 3;
}

TEST(StreamTable, NarrowSetGetsConvertedTexts) {
    const test_support::CharCodeGuard charCode(CHARCODE_UTF8);
    STREAM_FUNCTION_TABLE_CHAR narrow{};
    narrow.Open = NarrowOpenRecorder;
    narrow.GetDirWithSize = NarrowGetDirSized;
    narrow.FindFirst = NarrowFindFirstRecorder;
    SetStreamFunctions(&narrow);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 0);
    EXPECT_EQ(OpenStreamFile(u"\u30c7\u30fc\u30bf\\a.txt", 0, 1, 0), 7u);
    EXPECT_EQ(g_narrowSeen, "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\a.txt");
    // The narrow set fills in no archive-member entry, and the query answers 0.
    EXPECT_EQ(IsStreamArchiveMember(7), 0);
    char16_t dir[64];
    GetStreamCurrentDir(dir, sizeof dir);
    EXPECT_EQ(std::u16string(dir), u"/\u30c7\u30fc\u30bf");
    FILE_INFOW w{};
    // The wide table in front of a narrow set converts the pattern down and the found name back
    // up.
    EXPECT_EQ(GetStreamFunctionTable()->FindFirst(u"*.mps", &w), 3);
    EXPECT_EQ(g_narrowSeen, "*.mps");
    EXPECT_EQ(std::u16string(w.Name), u"\u5730\u56f3.mps");
    EXPECT_EQ(w.Size, 5u);
    // Passing null returns to the default set.
    SetStreamFunctions(nullptr);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
}

class StreamFiles : public vudav_file_test::TempFolder {};

TEST_F(StreamFiles, FileCallbacksReadThroughTheActiveTable) {
    SetStreamFunctionsWide(nullptr);
    Put("Data/a.bin", "hello world");
    // The case and separator differ from data/a.bin on disk, and the file still opens.
    const STREAM_HANDLE s = OpenStreamFile(u"data\\A.BIN", 0, 1, 0);
    ASSERT_NE(s, 0u);
    const STREAM_CALLBACKS* cb = GetFileStreamCallbacks();
    char buf[16] = {};
    // After a seek to 6, a request for 16 one-byte elements gets only the 5 bytes of "world".
    EXPECT_EQ(cb->Seek(s, 6, 0), 0);
    EXPECT_EQ(cb->Read(buf, 1, 16, s), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(cb->Read(buf, 1, 1, s), 0u);
    // File streams report the end as -1, where the memory stream reports 1.
    EXPECT_EQ(cb->Eof(s), -1);
    EXPECT_EQ(cb->Tell(s), 11);
    EXPECT_EQ(cb->IdleCheck(s), 1);
    EXPECT_EQ(cb->Close(s), 0);
    EXPECT_EQ(OpenStreamFile(u"data\\none.bin", 0, 1, 0), 0u);
}

TEST_F(StreamFiles, FindFirstInTheCurrentCharCode) {
    SetStreamFunctionsWide(nullptr);
    const test_support::CharCodeGuard charCode(CHARCODE_UTF8);
    Put("\xE7\x94\xBB\xE5\x83\x8F/x.png", "12");  // "画像/x.png"
    FILE_INFO info{};
    // The pattern is in the narrow char code and matches without regard to case: *.PNG finds
    // x.png.
    FIND_HANDLE h = StreamFindFirst("\xE7\x94\xBB\xE5\x83\x8F\\*.PNG", &info);
    ASSERT_NE(h, -1);
    EXPECT_STREQ(info.Name, "x.png");
    EXPECT_EQ(info.Size, 2u);
    EXPECT_EQ(StreamFindNext(h, &info), -1);
    EXPECT_EQ(StreamFindClose(h), 0);
    // No match: -1 and the record is left alone.
    std::strcpy(info.Name, "untouched");
    EXPECT_EQ(StreamFindFirst("*.none", &info), -1);
    EXPECT_STREQ(info.Name, "untouched");
}

}  // namespace

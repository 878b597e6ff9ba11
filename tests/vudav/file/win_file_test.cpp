/*
 * Runs the plain file layer in four modes: direct, cached, async, and cached with async. A
 * parameterized fixture puts each mode through the same read, seek and clamping tests. Its Read
 * helper polls IdleCheckPlainFile, so async reads have finished before the bytes are compared.
 * Further tests cover the function table refusing stale or zero handles, the log line for a failed
 * open, folder searches, writing over an old file, temporary files, and the narrow-API fallback
 * when a wide export is withheld.
 */
#include "vudav/file/win_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "file_test_util.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "host/testing.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;

// One run setting: the name shown in the test id, and the useCache and async arguments passed to
// OpenPlainFile.
struct Mode {
    const char* name;
    int useCache;
    int async;
};
const Mode kModes[] = {{"direct", 0, 0}, {"cached", 1, 0}, {"async", 0, 1}, {"cached_async", 1, 1}};

class PlainFile : public vudav_file_test::TempFolder, public ::testing::WithParamInterface<Mode> {
protected:
    // Async reads return at once; callers wait for idle before using bytes.
    static std::size_t Read(WIN_FILE_ACCESS* f, void* buf, std::uint32_t size, std::uint32_t count) {
        // The count comes back at once and matches the direct mode, even when the bytes are still
        // arriving.
        const std::size_t n = ReadPlainFile(buf, size, count, f);
        while (!IdleCheckPlainFile(f)) SleepMilliseconds(1);
        return n;
    }
};

TEST_P(PlainFile, ReadsSeeksAndEndOfFile) {
    Put("ten.bin", "0123456789");
    WIN_FILE_ACCESS* f = OpenPlainFile(u"TEN.BIN", GetParam().useCache, 1, GetParam().async);
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // 4-byte elements, 3 requested, 10 bytes on disk: two whole elements (8 bytes) are read and 2
    // is returned.
    EXPECT_EQ(Read(f, buf, 4, 3), 2u);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(EofPlainFile(f), 0);
    // A last partial element is not read.
    EXPECT_EQ(Read(f, buf, 4, 1), 0u);
    // Unlike the memory stream, the last 2 bytes stay unread: the position stays at 8 and the end
    // flag becomes -1.
    EXPECT_EQ(EofPlainFile(f), -1);
    EXPECT_EQ(TellPlainFile(f), 8);
    // A seek clears the end flag.
    EXPECT_EQ(SeekPlainFile(f, 8, 0), 0);
    EXPECT_EQ(EofPlainFile(f), 0);
    EXPECT_EQ(Read(f, buf, 1, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(Read(f, buf, 1, 1), 0u);
    EXPECT_EQ(EofPlainFile(f), -1);

    struct Seek {
        std::int64_t offset;
        int origin;
        int result;
        std::int64_t position;
    };
    // Targets outside 0..10 clamp: -5 gives 0, 100 gives 10, and -100 from 10 gives 0. Origin 3 is
    // refused with -1, and the position stays at 0.
    for (const Seek& s : {Seek{3, 0, 0, 3}, Seek{2, 1, 0, 5}, Seek{-1, 2, 0, 9}, Seek{-5, 0, 0, 0},
                          Seek{100, 0, 0, 10}, Seek{-100, 1, 0, 0}, Seek{4, 3, -1, 0}}) {
        EXPECT_EQ(SeekPlainFile(f, s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
        EXPECT_EQ(TellPlainFile(f), s.position) << s.offset << "/" << s.origin;
    }
    EXPECT_EQ(Read(f, buf, 3, 1), 1u);
    EXPECT_EQ(std::string(buf, 3), "012");
    // A zero element size reads nothing.
    EXPECT_EQ(Read(f, buf, 0, 5), 0u);
    EXPECT_EQ(ClosePlainFile(f), 0);
}

TEST_P(PlainFile, ThreadedAndDirectReadsGiveTheSameBytes) {
    const std::string data = Pattern(700000);
    Put("big.dat", data);
    WIN_FILE_ACCESS* f = OpenPlainFile(u"big.dat", GetParam().useCache, 1, GetParam().async);
    ASSERT_NE(f, nullptr);
    // Sequential small reads (served by the cache), then jumps that miss it.
    std::string got;
    std::vector<char> buf(70000);
    // The reads add up to 1+7+100+4096+65536+69999 = 139739 bytes; the 0 entry is a pause, not a
    // read.
    for (std::uint32_t size : {1u, 7u, 100u, 4096u, 0u, 65536u, 69999u}) {
        // An idle pause lets a cached worker read ahead; what follows must
        // then come from the cache with the same bytes.
        if (size == 0) {
            SleepMilliseconds(250);
            continue;
        }
        const std::size_t n = Read(f, buf.data(), 1, size);
        got.append(buf.data(), n);
    }
    EXPECT_EQ(got, data.substr(0, got.size()));
    struct Jump {
        std::int64_t offset;
        std::uint32_t size;
    };
    // The jumps go both backwards and forwards. At 699990 only 10 of the 100 requested bytes
    // remain, so n must be 10.
    for (const Jump& j : {Jump{500000, 3000}, Jump{10, 20}, Jump{699990, 100}, Jump{0, 70000}, Jump{131072, 1},
                          Jump{131073, 65536}}) {
        ASSERT_EQ(SeekPlainFile(f, j.offset, 0), 0);
        const std::size_t n = Read(f, buf.data(), 1, j.size);
        // The expected count is capped at the bytes left after the offset.
        const std::size_t expected = std::min<std::size_t>(j.size, data.size() - j.offset);
        ASSERT_EQ(n, expected) << j.offset;
        EXPECT_EQ(std::string(buf.data(), n), data.substr(j.offset, n)) << j.offset;
    }
    EXPECT_EQ(ClosePlainFile(f), 0);
}

class WinFile : public vudav_file_test::TempFolder {};

TEST_P(PlainFile, ExtremeSeekOffsetsClamp) {
    Put("ten.bin", "0123456789");
    WIN_FILE_ACCESS* f = OpenPlainFile(u"ten.bin", GetParam().useCache, 1, GetParam().async);
    ASSERT_NE(f, nullptr);
    struct Seek {
        std::int64_t offset;
        int origin;
        std::int64_t position;
    };
    // From position 5 or 10, adding INT64_MAX would overflow; the target must clamp to 10 and
    // never wrap.
    for (const Seek& s : {Seek{5, 0, 5}, Seek{INT64_MAX, 1, 10}, Seek{INT64_MIN, 1, 0}, Seek{INT64_MAX, 2, 10},
                          Seek{INT64_MIN, 2, 0}}) {
        EXPECT_EQ(SeekPlainFile(f, s.offset, s.origin), 0);
        EXPECT_EQ(TellPlainFile(f), s.position) << s.offset << "/" << s.origin;
    }
    EXPECT_EQ(ClosePlainFile(f), 0);
}

// Through the table a stream handle is an opaque value from the caller: one
// that names no open file (closed already, or never opened) gets the failure
// results, never a touch of freed memory.
TEST_F(WinFile, TableRefusesHandlesThatNameNoOpenFile) {
    Put("ten.bin", "0123456789");
    // A raw value from Open is the handle here. After Close, that value and 0 must both give the
    // failure results: -1 from Close, Tell and Seek, 0 bytes read, Eof 0 and IdleCheck 1.
    const STREAM_FUNCTION_TABLE* t = GetPlainFileFunctions();
    for (int useCache : {0, 1}) {
        const STREAM_HANDLE s = t->Open(u"ten.bin", useCache, 1, 0);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(t->Close(s), 0);
        char buf[4];
        for (const STREAM_HANDLE bad : {s, STREAM_HANDLE{0}}) {
            EXPECT_EQ(t->Close(bad), -1);
            EXPECT_EQ(t->Tell(bad), -1);
            EXPECT_EQ(t->Seek(bad, 0, 0), -1);
            EXPECT_EQ(t->Read(buf, 1, 4, bad), 0u);
            EXPECT_EQ(t->Eof(bad), 0);
            EXPECT_EQ(t->IdleCheck(bad), 1);
        }
    }
    FILE_INFOW info{};
    const FIND_HANDLE h = t->FindFirst(u"*.bin", &info);
    ASSERT_NE(h, -1);
    EXPECT_EQ(t->FindClose(h), 0);
    // A find handle closed once is refused by FindNext and by a second FindClose.
    EXPECT_EQ(t->FindNext(h, &info), -1);
    EXPECT_EQ(t->FindClose(h), -1);
}

// Each instance is named after its mode, as in Modes/PlainFile.ReadsSeeksAndEndOfFile/cached.
INSTANTIATE_TEST_SUITE_P(Modes, PlainFile, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinFile, MissingFileGivesNullAndThreadModeLogsIt) {
    SetLogOutput(1);
    CloseLogFile();
    SetLogFolder(Root16().c_str());
    EXPECT_EQ(OpenPlainFile(u"missing.bin", 0, 1, 0), nullptr);
    EXPECT_EQ(OpenPlainFile(u"missing.bin", 1, 1, 0), nullptr);
    CloseLogFile();
    const std::string log = Get("Log.txt");
    const std::string line = "ファイルのオープンに失敗しました";
    // One line: the thread-mode open logs, the direct one is silent.
    ASSERT_NE(log.find(line), std::string::npos);
    // find and rfind agree only when the line appears exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(WinFile, FolderSearchFillsFileInfo) {
    Put("Data/b.txt", "bb");
    Put("Data/a.txt", "a");
    std::filesystem::create_directory(root_ + "/Data/Sub");
    FILE_INFOW info{};
    // The pattern matches without regard to case, and the folder Sub is not listed; a.txt comes
    // before b.txt although b.txt was written first.
    FIND_HANDLE h = PlainFindFirst(u"data\\*.TXT", &info);
    ASSERT_NE(h, -1);
    EXPECT_EQ(std::u16string(info.Name), u"a.txt");
    EXPECT_EQ(info.DirFlag, 0);
    EXPECT_EQ(info.Size, 1u);
    // The year is checked only loosely, since it comes from the file's write time.
    EXPECT_GE(info.LastWriteTime.Year, 2000);
    ASSERT_EQ(PlainFindNext(h, &info), 0);
    EXPECT_EQ(std::u16string(info.Name), u"b.txt");
    EXPECT_EQ(PlainFindNext(h, &info), -1);
    EXPECT_EQ(PlainFindClose(h), 0);

    // A null info is accepted by both calls; s* matches only Sub, so there is no next entry.
    h = PlainFindFirst(u"data\\s*", nullptr);
    ASSERT_NE(h, -1);
    EXPECT_EQ(PlainFindNext(h, nullptr), -1);
    PlainFindClose(h);

    // The 77 shows that a failed search leaves the record untouched.
    info.Size = 77;
    EXPECT_EQ(PlainFindFirst(u"data\\*.png", &info), -1);
    EXPECT_EQ(info.Size, 77u);
}

TEST_F(WinFile, WritingReplacesAndSeeks) {
    Put("out.bin", "old contents");
    // OUT.bin differs in case from the existing out.bin; opening it for write removes that file.
    host::HANDLE h = OpenFileForWrite(u"OUT.bin");
    ASSERT_NE(h, nullptr);
    std::uint32_t written = 0;
    EXPECT_EQ(WriteFileData(h, "abcdef", 6, &written), 0);
    EXPECT_EQ(written, 6u);
    // Origin 0 counts from the start and 2 from the end, so X replaces b and Z is appended:
    // aXcdefZ.
    EXPECT_EQ(SeekFileForWrite(h, 1, 0), 0);
    WriteFileData(h, "X", 1, nullptr);
    SeekFileForWrite(h, 0, 2);
    WriteFileData(h, "Z", 1, nullptr);
    // The close returns nonzero here.
    EXPECT_NE(CloseFileForWrite(h), 0);
    // The old file was deleted, so the new one has the spelling given.
    EXPECT_EQ(Get("OUT.bin"), "aXcdefZ");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/out.bin"));
    // The lower-case name still finds OUT.bin, and 0 means it was deleted.
    EXPECT_EQ(DeleteFileByPath(u"out.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/OUT.bin"));
}

TEST_F(WinFile, TemporaryFileWithExtension) {
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", root_.c_str(), 1);
    char16_t path[512];
    host::HANDLE h = CreateTempFileForWrite(path, sizeof path, u"ogv");
    if (oldTmp) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_NE(h, nullptr);
    WriteFileData(h, "movie", 5, nullptr);
    CloseFileForWrite(h);
    const std::string made = host::Utf16ToUtf8(path);
    EXPECT_EQ(made.rfind(root_ + "/tmp", 0), 0u) << made;
    // The requested extension is added after a name that ends in .tmp.
    EXPECT_EQ(made.substr(made.size() - 8), ".tmp.ogv") << made;
    EXPECT_EQ(Get(made.substr(root_.size() + 1)), "movie");
    // The empty file that reserved the unique name is gone: the folder holds
    // only the file handed out.
    EXPECT_FALSE(std::filesystem::exists(made.substr(0, made.size() - 4)));
    // Counting entries that start with "tmp" confirms that exactly one temporary file remains.
    int tempFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        if (entry.path().filename().string().rfind("tmp", 0) == 0) ++tempFiles;
    EXPECT_EQ(tempFiles, 1);
}

}  // namespace

namespace {

// With the wide functions out of order the file shims call the narrow ones
// and convert names both ways.
TEST_F(WinFile, NarrowFallbackConvertsNames) {
    using namespace VuDav;
    const test_support::CharCodeGuard charCode(CHARCODE_UTF8);
    // Reloading the table with GetCurrentDirectoryW withheld makes the loader mark the wide API as
    // not working, so the calls below go through the narrow versions.
    UnloadWinApiTable();
    host::WithholdExport("kernel32.dll", "GetCurrentDirectoryW");
    LoadWinApiTable();
    ASSERT_EQ(WinAPIData.WideApiWorks, 0);

    Put("\xE7\x94\xBB\xE5\x83\x8F/a.txt", "abc");  // "画像/a.txt"
    // Upper case and a backslash still find a.txt through the narrow path.
    host::HANDLE h = CallCreateFileW(u"\u753b\u50cf\\A.TXT", host::GENERIC_READ, host::FILE_SHARE_READ, nullptr,
                                     host::OPEN_EXISTING, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, host::INVALID_HANDLE_VALUE);
    host::CloseHandle(h);
    host::WIN32_FIND_DATAW d;
    h = CallFindFirstFileW(u"*", &d);
    ASSERT_NE(h, host::INVALID_HANDLE_VALUE);
    std::u16string names;
    do names += std::u16string(d.cFileName) + u";";
    while (CallFindNextFileW(h, &d));
    host::FindClose(h);
    // The listing gives . and .. before the folder, whose name is converted back to UTF-16.
    EXPECT_EQ(names, u".;..;\u753b\u50cf;");
    char16_t temp[host::MAX_PATH];
    EXPECT_GT(CallGetTempPathW(host::MAX_PATH, temp), 0u);
    EXPECT_NE(CallGetTempFileNameW(u"\u753b\u50cf", u"t", 0, temp), 0u);
    // The generated name starts with the folder and prefix given, joined by a backslash.
    EXPECT_EQ(host::Utf16ToUtf8(temp).rfind("\xE7\x94\xBB\xE5\x83\x8F\\t", 0), 0u) << host::Utf16ToUtf8(temp);
    EXPECT_TRUE(CallDeleteFileW(temp));
    EXPECT_TRUE(CallDeleteFileW(u"\u753b\u50cf\\a.txt"));

    // The export is given back and the table reloaded, so the wide API is in use again afterwards.
    host::ResetWithheld();
    UnloadWinApiTable();
    LoadWinApiTable();
}

}  // namespace

#include "host/file/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/kernel/object.h"
#include "host/kernel/settings.h"
#include "host/kernel/time.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh folder that is also the host's current
// directory, so relative names resolve inside it.
class HostFiles : public test_support::CurrentDirTest {
protected:
    HostFiles() : CurrentDirTest("hostfile") {}
    static std::string Slurp(const std::u16string& path) {
        host::HANDLE h = host::CreateFileW(path.c_str(), host::GENERIC_READ, host::FILE_SHARE_READ, nullptr,
                                           host::OPEN_EXISTING, host::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == host::INVALID_HANDLE_VALUE) return "<error " + std::to_string(host::GetLastError()) + ">";
        char buf[256];
        host::DWORD n = 0;
        host::ReadFile(h, buf, sizeof buf, &n, nullptr);
        host::CloseHandle(h);
        return std::string(buf, n);
    }
};

TEST_F(HostFiles, NamesMatchWithoutRegardToCase) {
    Put("Data/Map/Map001.mps", "map");
    EXPECT_EQ(Slurp(u"data\\MAP\\map001.MPS"), "map");
    EXPECT_EQ(Slurp(u"./Data/./Other/../Map/MAP001.mps"), "map");
    EXPECT_EQ(Slurp(host::Utf8ToUtf16(root_) + u"\\DATA\\map\\map001.mps"), "map");
    EXPECT_EQ(Slurp(u"data\\map\\missing.mps"), "<error 2>");
    EXPECT_EQ(Slurp(u"data\\nofolder\\map001.mps"), "<error 3>");
}

TEST_F(HostFiles, CaseTwinsResolveInByteOrderAfterTheExactName) {
    // "SAME.txt" < "Same.txt" < "same.txt" in byte order.
    Put("same.txt", "lower");
    Put("Same.txt", "title");
    Put("SAME.txt", "upper");
    EXPECT_EQ(Slurp(u"same.txt"), "lower");
    EXPECT_EQ(Slurp(u"Same.txt"), "title");
    EXPECT_EQ(Slurp(u"sAmE.TXT"), "upper");
    EXPECT_EQ(Slurp(u"same.TXT"), "upper");
}

TEST_F(HostFiles, FolderChangesAreSeenAfterListingWasCached) {
    Put("Pics/a.png", "a");
    // An old folder time makes the cached listing trusted.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/Pics").c_str(), old, 0), 0);
    EXPECT_EQ(Slurp(u"pics\\A.PNG"), "a");
    EXPECT_EQ(Slurp(u"pics\\B.PNG"), "<error 2>");
    Put("Pics/b.png", "b");
    EXPECT_EQ(Slurp(u"pics\\B.PNG"), "b");
    fs::remove(root_ + "/Pics/a.png");
    EXPECT_EQ(Slurp(u"pics\\A.PNG"), "<error 2>");
}

TEST_F(HostFiles, RelativeNamesFollowTheHostCurrentDirectoryNotTheProcess) {
    Put("sub/x.txt", "x");
    const fs::path processCwd = fs::current_path();
    ASSERT_TRUE(host::SetCurrentDirectoryW(u"SUB"));
    EXPECT_EQ(Slurp(u"x.txt"), "x");
    EXPECT_EQ(fs::current_path(), processCwd);
}

TEST_F(HostFiles, DrivesAndNetworkPathsNameNothing) {
    EXPECT_EQ(Slurp(u"C:\\x.txt"), "<error 3>");
    EXPECT_EQ(Slurp(u"\\\\server\\share\\x.txt"), "<error 53>");
    EXPECT_EQ(Slurp(u""), "<error 3>");
}

// Range locks bind other handles (of this process too) until unlocked or
// closed, and never bind plain reads and writes.
TEST_F(HostFiles, RangeLocksExcludeOtherHandlesUntilLetGo) {
    const auto open = [](host::DWORD access) {
        return host::CreateFileW(u"lock.bin", access, host::FILE_SHARE_READ | host::FILE_SHARE_WRITE, nullptr,
                                 host::OPEN_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const host::HANDLE a = open(host::GENERIC_WRITE), b = open(host::GENERIC_WRITE);
    const host::HANDLE reader = open(host::GENERIC_READ);
    ASSERT_NE(a, host::INVALID_HANDLE_VALUE);
    ASSERT_NE(b, host::INVALID_HANDLE_VALUE);
    ASSERT_TRUE(host::LockFile(a, 0, 0, 1, 0));
    EXPECT_FALSE(host::LockFile(b, 0, 0, 1, 0));
    EXPECT_EQ(host::GetLastError(), host::ERROR_LOCK_VIOLATION);
    EXPECT_TRUE(host::LockFile(b, 1, 0, 1, 0));  // beyond the end, beside the held byte
    host::DWORD n = 0;
    EXPECT_TRUE(host::WriteFile(b, "x", 1, &n, nullptr));
    // Bad ranges and a handle that cannot write are refused.
    EXPECT_FALSE(host::LockFile(a, 0, 0, 0, 0));
    EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(host::LockFile(reader, 4, 0, 1, 0));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ACCESS_DENIED);
    ASSERT_TRUE(host::UnlockFile(a, 0, 0, 1, 0));
    EXPECT_TRUE(host::LockFile(b, 0, 0, 1, 0));
    host::CloseHandle(b);  // closing lets go
    EXPECT_TRUE(host::LockFile(a, 0, 0, 2, 0));
    // Another process is bound the same way.
    const pid_t child = ::fork();
    if (child == 0) {
        const host::HANDLE c = open(host::GENERIC_WRITE);
        ::_exit(c != host::INVALID_HANDLE_VALUE && !host::LockFile(c, 1, 0, 1, 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    host::CloseHandle(a);
    host::CloseHandle(reader);
}

TEST_F(HostFiles, ReadWriteSeekAndSize) {
    host::HANDLE h = host::CreateFileW(u"f.bin", host::GENERIC_READ | host::GENERIC_WRITE, 0, nullptr,
                                       host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, host::INVALID_HANDLE_VALUE);
    host::DWORD n = 0;
    ASSERT_TRUE(host::WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    host::DWORD high = 99;
    EXPECT_EQ(host::GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    struct Seek {
        host::LONG distance;
        host::DWORD method;
        host::DWORD expected;
    };
    for (const Seek& s : {Seek{3, host::FILE_BEGIN, 3}, Seek{2, host::FILE_CURRENT, 5}, Seek{-1, host::FILE_END, 9},
                          Seek{5, host::FILE_END, 15}, Seek{-15, host::FILE_CURRENT, 0}}) {
        EXPECT_EQ(host::SetFilePointer(h, s.distance, nullptr, s.method), s.expected) << s.distance;
    }
    EXPECT_EQ(host::SetFilePointer(h, -1, nullptr, host::FILE_BEGIN), host::INVALID_SET_FILE_POINTER);
    EXPECT_EQ(host::GetLastError(), host::ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(host::SetFilePointer(h, 0, nullptr, 3), host::INVALID_SET_FILE_POINTER);
    EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_PARAMETER);
    host::LONG hi = 0;
    EXPECT_EQ(host::SetFilePointer(h, 4, &hi, host::FILE_BEGIN), 4u);

    char buf[16] = {};
    ASSERT_TRUE(host::ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456789");
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(host::ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // Writing past the end fills the gap with zeros.
    host::SetFilePointer(h, 12, nullptr, host::FILE_BEGIN);
    host::WriteFile(h, "Z", 1, &n, nullptr);
    EXPECT_EQ(host::GetFileSize(h, nullptr), 13u);
    host::CloseHandle(h);
    EXPECT_EQ(Slurp(u"f.bin"), std::string("0123456789\0\0Z", 13));

    // A handle opened for reading refuses writes and the other way round.
    h = host::CreateFileW(u"f.bin", host::GENERIC_READ, host::FILE_SHARE_READ, nullptr, host::OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(host::WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ACCESS_DENIED);
    host::CloseHandle(h);
    EXPECT_FALSE(host::ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_HANDLE);
}

TEST_F(HostFiles, CreationDispositions) {
    Put("have.txt", "old");
    fs::create_directory(root_ + "/dir");
    struct Case {
        const char16_t* name;
        host::DWORD disposition;
        host::DWORD flags;
        bool opens;
        host::DWORD error;
        const char* contentAfter;
    };
    const Case cases[] = {
        {u"have.txt", host::CREATE_NEW, 0, false, host::ERROR_FILE_EXISTS, "old"},
        {u"HAVE.TXT", host::OPEN_EXISTING, 0, true, host::ERROR_SUCCESS, "old"},
        {u"have.txt", host::OPEN_ALWAYS, 0, true, host::ERROR_ALREADY_EXISTS, "old"},
        {u"have.txt", host::CREATE_ALWAYS, 0, true, host::ERROR_ALREADY_EXISTS, ""},
        {u"new.txt", host::OPEN_EXISTING, 0, false, host::ERROR_FILE_NOT_FOUND, nullptr},
        {u"new.txt", host::CREATE_NEW, 0, true, host::ERROR_SUCCESS, ""},
        {u"nodir\\new.txt", host::CREATE_ALWAYS, 0, false, host::ERROR_PATH_NOT_FOUND, nullptr},
        {u"dir", host::OPEN_EXISTING, 0, false, host::ERROR_ACCESS_DENIED, nullptr},
        {u"DIR", host::OPEN_EXISTING, host::FILE_FLAG_BACKUP_SEMANTICS, true, host::ERROR_SUCCESS, nullptr},
        {u"x.txt", 0, 0, false, host::ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        host::HANDLE h = host::CreateFileW(c.name, host::GENERIC_READ | host::GENERIC_WRITE, 0, nullptr, c.disposition,
                                           c.flags, nullptr);
        const host::DWORD error = host::GetLastError();
        EXPECT_EQ(h != host::INVALID_HANDLE_VALUE, c.opens) << host::Utf16ToUtf8(c.name) << " " << c.disposition;
        EXPECT_EQ(error, c.error) << host::Utf16ToUtf8(c.name) << " " << c.disposition;
        if (h != host::INVALID_HANDLE_VALUE) host::CloseHandle(h);
        if (c.contentAfter) {
            EXPECT_EQ(Slurp(c.name), c.contentAfter) << host::Utf16ToUtf8(c.name);
        }
    }
    // A file made under a new name keeps the spelling it was given.
    EXPECT_TRUE(fs::exists(root_ + "/new.txt"));
}

TEST(HostFileWildcards, MatchRules) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    };
    const Case cases[] = {
        {u"*", u"anything.txt", true},     {u"*.*", u"noext", true},          {u"*.txt", u"A.TXT", true},
        {u"*.txt", u"a.txt.bak", false},   {u"a?c", u"abc", true},            {u"a?c", u"ac", false},
        {u"???.txt", u"ab.txt", true},     {u"a??", u"a", true},              {u"?", u"ab", false},
        {u"*.", u"noext", true},           {u"*.", u"has.ext", false},        {u"map*.mps", u"Map001.mps", true},
        {u"*a*b*", u"xxaYYbzz", true},     {u"*a*b", u"xxaYYbzz", false},     {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
        {u"exact", u"exact", true},        {u"exact", u"exactly", false},     {u"..", u"..", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::MatchFileWildcard(c.pattern, c.name), c.match)
            << host::Utf16ToUtf8(c.pattern) << " vs " << host::Utf16ToUtf8(c.name);
}

TEST_F(HostFiles, FolderSearch) {
    Put("Dir/b.txt", "bb");
    Put("Dir/A.txt", "a");
    Put("Dir/c.dat", "ccc");
    fs::create_directory(root_ + "/Dir/Sub");
    auto list = [](const std::u16string& pattern) {
        std::vector<std::string> names;
        host::WIN32_FIND_DATAW d;
        host::HANDLE f = host::FindFirstFileW(pattern.c_str(), &d);
        if (f == host::INVALID_HANDLE_VALUE) return std::vector<std::string>{"<error " + std::to_string(host::GetLastError()) + ">"};
        do {
            std::string entry = host::Utf16ToUtf8(d.cFileName);
            if (d.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY) entry += "/";
            else entry += ":" + std::to_string(d.nFileSizeLow);
            names.push_back(entry);
        } while (host::FindNextFileW(f, &d));
        EXPECT_EQ(host::GetLastError(), host::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(host::FindClose(f));
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(list(u"dir\\*"), (V{"./", "../", "A.txt:1", "b.txt:2", "c.dat:3", "Sub/"}));
    EXPECT_EQ(list(u"DIR/*.TXT"), (V{"A.txt:1", "b.txt:2"}));
    EXPECT_EQ(list(u"dir\\C.DAT"), (V{"c.dat:3"}));
    EXPECT_EQ(list(u"dir\\*.png"), (V{"<error 2>"}));
    EXPECT_EQ(list(u"nodir\\*"), (V{"<error 3>"}));

    host::WIN32_FIND_DATAA a;
    host::HANDLE f = host::FindFirstFileA("dir/s*", &a);
    ASSERT_NE(f, host::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(a.cFileName, "Sub");
    EXPECT_FALSE(host::FindNextFileA(f, &a));
    host::FindClose(f);
    EXPECT_FALSE(host::FindClose(f));
}

TEST_F(HostFiles, FoldersRenamesCopiesAndDeletes) {
    EXPECT_TRUE(host::CreateDirectoryW(u"Save", nullptr));
    EXPECT_FALSE(host::CreateDirectoryW(u"SAVE", nullptr));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(host::CreateDirectoryW(u"a\\b", nullptr));
    EXPECT_EQ(host::GetLastError(), host::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(host::GetFileAttributesW(u"save"), host::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(host::GetFileAttributesW(u"none"), host::INVALID_FILE_ATTRIBUTES);

    Put("Save/one.sav", "1");
    Put("Save/two.sav", "2");
    EXPECT_EQ(host::GetFileAttributesW(u"save\\ONE.sav") & host::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(host::RemoveDirectoryW(u"save"));
    EXPECT_EQ(host::GetLastError(), host::ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(host::MoveFileW(u"save\\one.sav", u"save\\TWO.sav"));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(host::MoveFileExW(u"save\\one.sav", u"save\\TWO.sav", host::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Slurp(u"save\\two.sav"), "1");
    EXPECT_FALSE(fs::exists(root_ + "/Save/one.sav"));
    // Written through: the folder is synced after the rename, the result the same.
    Put("Save/new.sav", "3");
    EXPECT_TRUE(host::MoveFileExW(u"save\\new.sav", u"save\\two.sav",
                                  host::MOVEFILE_REPLACE_EXISTING | host::MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Slurp(u"save\\two.sav"), "3");
    EXPECT_FALSE(fs::exists(root_ + "/Save/new.sav"));
    Put("top.sav", "4");
    EXPECT_TRUE(host::MoveFileExW(u"top.sav", u"top2.sav", host::MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Slurp(u"top2.sav"), "4");
    Put("Save/one.sav", "1");
    EXPECT_TRUE(host::MoveFileExW(u"save\\one.sav", u"save\\TWO.sav", host::MOVEFILE_REPLACE_EXISTING));
    // A change of letter case only is a rename of the file itself.
    EXPECT_TRUE(host::MoveFileW(u"save\\two.sav", u"save\\Two.sav"));
    EXPECT_TRUE(fs::exists(root_ + "/Save/Two.sav"));

    EXPECT_FALSE(host::CopyFileW(u"save\\two.sav", u"save\\two.sav", host::TRUE));
    EXPECT_TRUE(host::CopyFileW(u"save\\two.sav", u"save\\copy.sav", host::TRUE));
    EXPECT_FALSE(host::CopyFileW(u"save\\two.sav", u"save\\copy.sav", host::TRUE));
    EXPECT_EQ(host::GetLastError(), host::ERROR_FILE_EXISTS);
    EXPECT_EQ(Slurp(u"save\\copy.sav"), "1");

    EXPECT_FALSE(host::DeleteFileW(u"save"));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(host::DeleteFileW(u"SAVE\\COPY.SAV"));
    EXPECT_FALSE(host::DeleteFileW(u"save\\copy.sav"));
    EXPECT_EQ(host::GetLastError(), host::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(host::DeleteFileW(u"save\\two.sav"));
    // A pipe (as a device would) stays where it is.
    ASSERT_EQ(::mkfifo((root_ + "/Save/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(host::DeleteFileW(u"save\\pipe"));
    EXPECT_EQ(host::GetLastError(), host::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_fifo(root_ + "/Save/pipe"));
    fs::remove(root_ + "/Save/pipe");
    EXPECT_TRUE(host::RemoveDirectoryW(u"Save"));

    host::ULONGLONG avail = 0, total = 0, free = 0;
    EXPECT_TRUE(host::GetDiskFreeSpaceExW(nullptr, &avail, &total, &free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
}

TEST_F(HostFiles, TempNamesAndFileTimes) {
    char16_t path[host::MAX_PATH];
    const host::DWORD n = host::GetTempPathW(host::MAX_PATH, path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[n - 1], u'/');
    EXPECT_EQ(host::GetTempPathW(1, path), n + 1);

    char16_t name[host::MAX_PATH];
    const std::u16string dir = host::Utf8ToUtf16(root_);
    const host::UINT unique = host::GetTempFileNameW(dir.c_str(), u"tmpx", 0, name);
    ASSERT_NE(unique, 0u);
    const std::string made = host::Utf16ToUtf8(name);
    EXPECT_EQ(made.rfind(root_ + "/tmp", 0), 0u) << made;
    EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
    EXPECT_EQ(fs::file_size(made), 0u);
    const host::UINT second = host::GetTempFileNameW(dir.c_str(), u"tmp", 0, name);
    EXPECT_NE(second, unique);
    EXPECT_EQ(host::GetTempFileNameW(dir.c_str(), u"ab", 0x1F, name), 0x1Fu);
    EXPECT_EQ(host::Utf16ToUtf8(name), root_ + "/ab1F.tmp");

    // A file's last-write time comes back in the search record.
    Put("t.txt", "t");
    const timespec times[2] = {{0, UTIME_OMIT}, {86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/t.txt").c_str(), times, 0), 0);
    host::WIN32_FIND_DATAW d;
    host::HANDLE f = host::FindFirstFileW(u"T.TXT", &d);
    ASSERT_NE(f, host::INVALID_HANDLE_VALUE);
    host::FindClose(f);
    host::SYSTEMTIME st{};
    host::FileTimeToSystemTime(&d.ftLastWriteTime, &st);
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wDay, 2);
}

}  // namespace

/*
 * Checks the path helpers against fixed tables of inputs and expected outputs. Full-path
 * conversion is tested for relative, rooted, drive-relative, UNC and POSIX-style paths against a
 * base folder, in the wide and narrow forms and under several char codes. Splitting into folder,
 * file name and extension is also covered. The size cases show that a result too large for the
 * buffer gives -1 and an empty string, not a truncated one.
 */
#include "vudav/file/file_path.h"

#include <gtest/gtest.h>

#include <string>

#include "host/utf.h"
#include "vudav/base/charcode.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;

TEST(FilePath, ConvertFullPath) {
    struct Case {
        const char16_t* path;
        const char16_t* base;
        const char16_t* expected;
    };
    // Worked examples: "C:..\\..\\x" carries its own drive, so the base E:\\any plays no part and
    // the two .. steps cannot climb above C:\\. With a POSIX base, backslashes in the relative
    // part come out as slashes, and extra .. steps stop at /.
    const Case cases[] = {
        {u"data\\..\\a.txt", u"C:\\game", u"C:\\game\\a.txt"},
        {u"\\x.txt", u"D:\\game", u"D:\\x.txt"},
        {u"C:..\\..\\x", u"E:\\any", u"C:\\x"},
        {u"\\\\srv\\share\\f", u"C:\\g", u"\\\\srv\\share\\f"},
        {u"a/b/./c", u"C:\\g", u"C:\\g\\a\\b\\c"},
        {u"a/b/./c", u"C:\\g\\", u"C:\\g\\a\\b\\c"},
        {u"a\\..", u"C:\\g", u"C:\\g"},
        // POSIX roots.
        {u"Data\\Map\\x.mps", u"/home/me/game", u"/home/me/game/Data/Map/x.mps"},
        {u"Data\\Map\\x.mps", u"/home/me/game/", u"/home/me/game/Data/Map/x.mps"},
        {u"..\\..\\..\\..\\x", u"/home/me", u"/x"},
        {u"\\etc\\x", u"/home/me", u"/etc/x"},
        {u"/tmp//y", u"/home/me", u"/tmp/y"},
        {u"z", u"/", u"/z"},
        {nullptr, u"/home/me", u"/home/me"},
    };
    for (const Case& c : cases) {
        char16_t out[256];
        // Buffer sizes are passed in bytes, as sizeof of the char16_t array, not as a character
        // count.
        EXPECT_EQ(ConvertFullPathW(c.path, out, sizeof out, c.base), 0);
        EXPECT_EQ(std::u16string(out), c.expected) << host::Utf16ToUtf8(c.path ? c.path : u"(null)");
    }
    // A result that does not fit is refused rather than cut.
    char16_t small[8];
    // small holds 8 char16_t; C:\\g\\longer\\name is 16 characters plus the terminator, so it
    // cannot fit.
    EXPECT_EQ(ConvertFullPathW(u"longer\\name", small, sizeof small, u"C:\\g"), -1);
    EXPECT_EQ(small[0], 0);
}

TEST(FilePath, ConvertFullPathNarrowRefusesWhatDoesNotFit) {
    char out[64];
    EXPECT_EQ(ConvertFullPath("data\\..\\a.txt", out, sizeof out, "C:\\game"), 0);
    EXPECT_EQ(std::string(out), "C:\\game\\a.txt");
    char small[8];
    EXPECT_EQ(ConvertFullPath("longer\\name", small, sizeof small, "C:\\g"), -1);
    EXPECT_EQ(small[0], 0);
    // A name longer than any fixed buffer on the way comes out whole.
    const std::string longName(3000, 'n');
    // 3100 bytes leave room for "/g/", the 3000-character name and the terminator, which need
    // 3004.
    std::string big(3100, '\0');
    EXPECT_EQ(ConvertFullPath(longName.c_str(), big.data(), big.size(), "/g"), 0);
    EXPECT_EQ(std::string(big.c_str()), "/g/" + longName);
}

// Every char code the library's narrow texts may use gives the same result:
// the general conversion path answers a size query without room with 0, so
// buffers must not be sized that way.
TEST(FilePath, ConvertFullPathNarrowInEveryCharCode) {
    const test_support::CharCodeGuard keep;
    for (CHARCODE_FORMAT code : {932, 936, 949, 950, 1252, 32764, 32765, 65001}) {
        SCOPED_TRACE(code);
        SetCharCharcode(code);
        // Each buffer starts with '#', so the checks show that both success and refusal overwrite
        // it.
        char out[64] = "#";
        EXPECT_EQ(ConvertFullPath("data\\..\\a.txt", out, sizeof out, "C:\\game"), 0);
        EXPECT_EQ(std::string(out), "C:\\game\\a.txt");
        char small[8] = "#";
        EXPECT_EQ(ConvertFullPath("longer\\name", small, sizeof small, "C:\\g"), -1);
        EXPECT_EQ(small[0], 0);
    }
}

TEST(FilePath, Splitting) {
    char16_t file[64], dir[64], name[64], ext[64];
    SplitPathFileAndDirW(u"a\\b\\c.txt", file, sizeof file, dir, sizeof dir);
    EXPECT_EQ(std::u16string(file), u"c.txt");
    EXPECT_EQ(std::u16string(dir), u"a\\b");
    SplitPathFileAndDirW(u"plain", file, sizeof file, dir, sizeof dir);
    EXPECT_EQ(std::u16string(file), u"plain");
    EXPECT_EQ(std::u16string(dir), u"");
    SplitFileNameAndExtW(u"a\\b.c.txt", name, sizeof name, ext, sizeof ext);
    EXPECT_EQ(std::u16string(name), u"b.c");
    EXPECT_EQ(std::u16string(ext), u"txt");
    SplitFileNameAndExtW(u"dir.d/noext", name, sizeof name, ext, sizeof ext);
    EXPECT_EQ(std::u16string(name), u"noext");
    EXPECT_EQ(std::u16string(ext), u"");
    const std::u16string longName(200, u'n');
    // ext gets 4 bytes, which is two char16_t: room for "e" and its terminator. A null name buffer
    // of size 0 is accepted.
    SplitFileNameAndExtW((longName + u".e").c_str(), nullptr, 0, ext, 4);
    EXPECT_EQ(std::u16string(ext), u"e");
    char16_t cut[256];
    SplitFileNameAndExtW((longName + u".e").c_str(), cut, sizeof cut, nullptr, 0);
    // The name comes out as 127 characters although cut has room for 255 plus the terminator, so
    // this limit comes from the splitting routine and not from this buffer.
    EXPECT_EQ(std::u16string(cut).size(), 127u);
}

}  // namespace

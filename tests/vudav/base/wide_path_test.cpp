// A text made wide for the library's UTF-16 calls, from any char code: whole
// whatever its length and form, on the stack or in a block.
#include "vudav/base/wide_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VuDav;

std::u32string Repeat(char32_t c, std::size_t n) { return std::u32string(n, c); }

// The UTF-16 form of a UTF-32 text.
std::u16string ToUtf16(const std::u32string& s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TEST(WidePath, EveryFormAndLengthComesThroughWhole) {
    CurrentWideCharCode();
    struct Case {
        const char* what;
        std::u32string text;
        CHARCODE_FORMAT charCode;
    };
    // 400 characters beyond U+FFFF fit the stack as units of their own
    // form but need 800 UTF-16 units.
    const Case cases[] = {
        {"short UTF-8", U"face \u3042", CHARCODE_UTF8},
        {"long UTF-8", Repeat(U'\u3042', 700), CHARCODE_UTF8},
        {"short UTF-32", U"a\U00020000b", CHARCODE_UTF32LE},
        {"UTF-32 that doubles", Repeat(U'\U00020000', 400), CHARCODE_UTF32LE},
        {"long UTF-32", Repeat(U'\U00020000', 900), CHARCODE_UTF32LE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        if (c.charCode == CHARCODE_UTF8) {
            for (char32_t ch : c.text) {
                char buffer[8] = {};
                const int n = PutCharCode(ch, CHARCODE_UTF8, buffer);
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
            bytes.push_back(0);
        } else {
            bytes.assign(reinterpret_cast<const char*>(c.text.c_str()), (c.text.size() + 1) * 4);
        }
        const WidePath wide(bytes.data(), c.charCode);
        ASSERT_FALSE(wide.failed());
        ASSERT_NE(wide.get(), nullptr);
        EXPECT_EQ(std::u16string(wide.get()), ToUtf16(c.text));
    }
    const std::u16string already = u"as it is";
    const WidePath same(reinterpret_cast<const char*>(already.c_str()), CurrentWideCharCode());
    EXPECT_EQ(same.get(), already.c_str());
    const WidePath none(nullptr, CHARCODE_UTF8);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_FALSE(none.failed());
}

}  // namespace

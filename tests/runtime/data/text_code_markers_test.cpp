#include "runtime/data/text_code_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace runtime;

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// The conversions as the walk that changes the text in place and starts
// over describes them, for comparison with the one-pass forms.
std::string UnexpandByRestarting(std::string text) {
    auto form = [](unsigned char code) -> const char* {
        switch (code) {
            case 1: return "\\"; case 5: return "\\E"; case 6: return "\\N"; case 9: return "\\r["; case 11: return "\\<";
            case 14: return "\\."; case 15: return "\\!"; case 16: return "\\^"; case 19: return "<L>"; case 20: return "<C>";
            case 21: return "<R>"; case 23: return "\\img["; case 26: return "\\A+"; case 27: return "\\A-"; case 32: return "\\>";
            case 34: return "\\imgS["; case 40: return "\\sh+"; case 41: return "\\sh-"; default: return nullptr;
        }
    };
    for (;;) {
        std::size_t from = 0, at;
        bool changed = false;
        while ((at = text.find("\x01\x02", from, 2)) != std::string::npos && at + 2 < text.size()) {
            const char* f = form(static_cast<unsigned char>(text[at + 2]));
            if (!f) {
                from = at + 3;
                continue;
            }
            text.replace(at, 3, f);
            from = 0;
        }
        from = 0;
        while ((at = text.find("\x01\x05", from, 2)) != std::string::npos) {
            const int code = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : -1;
            if (code == 3 || code == 22 || code == 24 || code == 25 || code == 29 || code == 30 || code == 31 ||
                code == 33 || code == 35 || code == 36) {
                text.erase(at, 6);
                changed = true;
                break;
            }
            from = at + 6;
        }
        if (!changed) return text;
    }
}

TEST(TextCodeMarkers, MarkerSizeIsBoundedByTheText) {
    struct Case {
        std::string text;
        std::size_t at, size;
    } cases[] = {
        {B({1, 2, 1}), 0, 3},
        {B({'a', 1, 6, 2, 14, 14, 16, 1}), 1, 7},
        {B({1, 0}), 0, 1},            // a zero length still advances
        {B({1}), 0, 0},               // no length byte
        {B({1, 5, 3}), 0, 0},         // running past the end
        {B({1, 127, 3}), 0, 0},
        {B({1, 128, 3, 4}), 0, 0},    // would go backwards
        {B({1, 255, 3, 4}), 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkerSize(c.text, c.at), c.size) << testing::PrintToString(c.text);
}

TEST(TextCodeMarkers, RemapGivesOldMarkersTheirLengthByte) {
    struct Case {
        std::string old, now;
    } cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        // the colour marker with its three digits and end byte
        {B({'a', 1, 2, 14, 14, 16, 1, 'b'}), B({'a', 1, 6, 2, 14, 14, 16, 1, 'b'})},
        {B({1, 1, 'x'}), B({1, 2, 1, 'x'})},
        {B({1, 0x11, 15, 1, 1, 5}), B({1, 4, 0x11, 15, 1, 1, 2, 5})},  // the payload's 0x01 is passed over
        {B({1, 0x07, 130}), B({1, 3, 0x07, 130})},
        {B({1, 0x20, 1, 0x0B}), B({1, 2, 0x20, 1, 2, 0x0B})},
        {B({1, 0x12, 20, 30}), B({1, 4, 0x12, 20, 30})},
        {B({1, 0x1F, 14, 14, 14}), B({1, 5, 0x1F, 14, 14, 14})},
        // codes the table has no row for stay plain bytes
        {B({1, 0x21, 14, 14, 15}), B({1, 0x21, 14, 14, 15})},
        {B({1, 0x08, 'a'}), B({1, 0x08, 'a'})},
        {B({1, 0x0A}), B({1, 0x0A})},
        // cut markers keep what there is
        {B({'a', 1}), B({'a', 1})},
        {B({1, 2, 14}), B({1, 6, 2, 14})},
        {B({1, 2}), B({1, 6, 2})},
    };
    for (const Case& c : cases) EXPECT_EQ(RemapTextCodeMarkers(c.old), c.now) << testing::PrintToString(c.old);
    // Every row keeps its code and takes the length its marker has now.
    const int rows[][2] = {{0x01, 2}, {0x02, 6}, {0x11, 4}, {0x03, 5}, {0x04, 5}, {0x05, 2}, {0x06, 2},
                           {0x07, 3}, {0x09, 2}, {0x20, 2}, {0x0B, 2}, {0x0C, 6}, {0x0E, 2}, {0x0F, 2},
                           {0x10, 2}, {0x12, 4}, {0x13, 2}, {0x14, 2}, {0x15, 2}, {0x16, 5}, {0x17, 2},
                           {0x18, 5}, {0x19, 5}, {0x1A, 2}, {0x1B, 2}, {0x1D, 5}, {0x1E, 5}, {0x1F, 5}};
    for (const auto& row : rows) {
        const std::string payload(static_cast<std::size_t>(row[1] - 2), '\x20');
        EXPECT_EQ(RemapTextCodeMarkers(B({1, row[0]}) + payload + "z"), B({1, row[1], row[0]}) + payload + "z") << row[0];
    }
}

TEST(TextCodeMarkers, UnexpandGivesWrittenFormsBackAndDropsNumberMarkers) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"no markers", "no markers"},
        {"Picture" + B({1, 2, 1}) + "a.png", "Picture\\a.png"},
        {B({1, 2, 5, 1, 2, 6, 1, 2, 19, 1, 2, 20, 1, 2, 21, 1, 2, 26, 1, 2, 27, 1, 2, 40, 1, 2, 41}),
         "\\E\\N<L><C><R>\\A+\\A-\\sh+\\sh-"},
        {B({1, 2, 14, 1, 2, 15, 1, 2, 16, 1, 2, 11, 1, 2, 32, 1, 2, 9, 1, 2, 23, 1, 2, 34}), "\\.\\!\\^\\<\\>\\r[\\img[\\imgS["},
        // font size, icon, positions: removed; colour kept
        {"a" + B({1, 5, 3, 14, 44, 1}) + "b" + B({1, 5, 22, 14, 14, 15}) + "c", "abc"},
        {B({1, 5, 24, 92, 22, 1, 1, 5, 25, 92, 22, 1, 1, 5, 29, 92, 22, 1, 1, 5, 30, 92, 22, 1}) + "x", "x"},
        {B({1, 5, 31, 14, 14, 14, 1, 5, 33, 14, 14, 14, 1, 5, 35, 14, 15, 1, 1, 5, 36, 14, 14, 14}), ""},
        {B({1, 6, 2, 14, 14, 16, 1}) + "red", B({1, 6, 2, 14, 14, 16, 1}) + "red"},
        // kept: three-, four- and six-length markers, five-length ones
        // without a rule (\m, \isize, \bx, \f+), and unknown two-length codes
        {B({1, 3, 7, 125, 1, 4, 17, 15, 1, 1, 4, 18, 29, 46, 1, 6, 12, 14, 14, 20, 1}),
         B({1, 3, 7, 125, 1, 4, 17, 15, 1, 1, 4, 18, 29, 46, 1, 6, 12, 14, 14, 20, 1})},
        {B({1, 5, 4, 20, 20, 1, 1, 5, 3, 14, 44, 1}) + "z", B({1, 5, 4, 20, 20, 1}) + "z"},
        {B({1, 5, 37, 14, 14, 30, 1, 2, 5}), B({1, 5, 37, 14, 14, 30}) + "\\E"},
        {B({1, 2, 7, 1, 2, 99, 1, 2, 5}), B({1, 2, 7, 1, 2, 99}) + "\\E"},
        // a drop that joins a 0x01 with what follows
        {B({1, 1, 5, 22, 14, 14, 15, 2, 5}), "\\E"},
        // phase one reads the bytes plainly: a payload's end byte and what
        // follows it can make a pair
        {B({1, 1, 5, 3, 14, 44, 1, 2, 5}), B({1}) + "E"},
        {B({1, 1, 5, 3, 14, 44, 1, 5, 22, 14, 14, 15}), ""},
        // cut at the end
        {B({1, 2}), B({1, 2})},
        {B({1, 5, 3, 14}), ""},
        {B({'a', 1, 5}), B({'a', 1, 5})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnexpandTextCodes(c.in), c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(UnexpandByRestarting(c.in), c.out) << testing::PrintToString(c.in);
    }
}

TEST(TextCodeMarkers, UnexpandInOnePassMatchesTheRestartingWalk) {
    // Texts of marker bytes and payload digits in every order: the one-pass
    // form and the restarting one agree wherever the latter has a rule.
    const int alphabet[] = {1, 2, 5, 3, 22, 4, 9, 14, 'a'};
    std::vector<int> digits(7, 0);
    for (int n = 0; n < 9 * 9 * 9 * 9 * 9 * 9 * 9; n += 7) {
        std::string text;
        for (int k = 0, v = n; k < 7; ++k, v /= 9) text += static_cast<char>(alphabet[v % 9]);
        ASSERT_EQ(UnexpandTextCodes(text), UnexpandByRestarting(text)) << testing::PrintToString(text);
    }
}

TEST(TextCodeMarkers, DecodeTurnsBackslashMarkersIntoBackslashes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a" + B({1, 2, 1}) + "b", "a\\b"},
        {"none", "none"},
        {B({1, 2, 1, 1, 2, 1}), "\\\\"},
        {B({1, 6, 2, 14, 14, 16, 1, 2, 1}), B({1, 6, 2, 14, 14, 16}) + "\\"},
        {B({1, 2, 5, 1, 2}), B({1, 2, 5, 1, 2})},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBackslashMarkers(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextCodeMarkers, HostileTextsPassThroughEveryConversion) {
    // 0x01 at every position before length bytes of every kind, and markers
    // cut at every byte: nothing reads past the text (the sanitizers watch).
    const std::string base = B({1, 6, 2, 14, 14, 16, 1, 'a', 1, 5, 3, 14, 44, 1, 1, 2, 1, 'z'});
    for (int length : {0, 1, 2, 5, 127, 128, 255}) {
        for (std::size_t at = 0; at <= base.size(); ++at) {
            std::string text = base;
            text.insert(at, B({1, length}));
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                const std::string part = text.substr(0, cut);
                (void)RemapTextCodeMarkers(part);
                (void)DecodeBackslashMarkers(part);
                EXPECT_EQ(UnexpandTextCodes(part), UnexpandByRestarting(part)) << testing::PrintToString(part);
            }
        }
    }
}

}  // namespace

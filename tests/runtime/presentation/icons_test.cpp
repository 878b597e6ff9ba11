/*
 * Tests for the icon loader. ParseIconList turns the text of an icon list into pairs of a
 * BasicData path and an icon number. LoadIcons fills the icon tables of MessageFontCache, either
 * from a list file or by scanning the folder. The load tests run inside a temporary game folder
 * that is made the current directory, and they install a graphic-request hook that records each
 * requested name and hands back graph numbers 100, 101 and so on.
 */
#include "runtime/presentation/icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/file/file.h"
#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/presentation/message_fonts.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;
using IconPairs = std::vector<std::pair<std::string, std::int32_t>>;

// Gives the raw bytes of the text, without a terminator, just as a list file would hold them.
std::vector<std::uint8_t> IconListBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(IconListTest, LinesNameFilesAndNumbers) {
    struct Case {
        std::string text;
        IconPairs pairs;
    };
    // The number comes from the characters after "icon", read like an integer that stops at the
    // first non-digit: "icon5.png" gives 5 and "icon-12.png" gives -12. Only four characters are
    // read, so "icon12345.png" gives 1234. Both CRLF and LF end a line.
    const Case cases[] = {
        {"icon0012.png", {{"BasicData/icon0012.png", 12}}},
        {"icon5.png\n", {{"BasicData/icon5.png", 5}}},
        {"icon12345.png", {{"BasicData/icon12345.png", 1234}}},
        {"icon0001.png\r\nicon0002.png\r\n", {{"BasicData/icon0001.png", 1}, {"BasicData/icon0002.png", 2}}},
        {"icon0001.png\nicon0002.png\n", {{"BasicData/icon0001.png", 1}, {"BasicData/icon0002.png", 2}}},
        // Lines too short for a number are skipped, and do not stop the rest.
        {"\n\nicon\nabc\nicon0003.png", {{"BasicData/icon0003.png", 3}}},
        {"iconxyz.png", {{"BasicData/iconxyz.png", 0}}},
        {"icon-12.png", {{"BasicData/icon-12.png", -12}}},
        {"", {}},
        {std::string("icon\0\0\0\0\n", 9) + "icon\xff\x01", {{std::string("BasicData/icon\0\0\0\0", 18), 0},
                                                              {"BasicData/icon\xff\x01", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIconList(IconListBytes(c.text)), c.pairs);
    }
}

// A game folder of its own, the current directory while a test runs.
class IconLoadTest : public test_support::RuntimeTest {
protected:
    // Makes a unique folder under TMPDIR, or under /tmp when it is unset, holding Data/BasicData.
    // It saves the host's current directory, points the current directory and the folder globals
    // at the new folder, and installs the request hook with an empty record.
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/icons.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "Data" / "BasicData");
        previous_ = HostCurrentDirectory();
        host::SetCurrentDirectoryW(root_.u16string().c_str());
        ExeFolder = root_.string() + "/";
        DataFolder = "Data/";
        GameDataRoot = ExeFolder + DataFolder;
        SetGraphicRequests(&kRequests);
        requested().clear();
    }
    // Removes the hook and restores the directory before deleting the folder, so the process never
    // ends up inside a removed directory.
    void TearDown() override {
        SetGraphicRequests(nullptr);
        host::SetCurrentDirectoryW(previous_.c_str());
        std::filesystem::remove_all(root_);
    }
    void Touch(const std::string& name, const std::string& content = "x") {
        std::ofstream(root_ / "Data" / "BasicData" / name, std::ios::binary) << content;
    }
    static std::vector<std::string>& requested() {
        static std::vector<std::string> names;
        return names;
    }
    // Every requested file loads as graph 100 + its position, but those
    // named "bad" do not load.
    static constexpr GraphicRequests kRequests = {[](const std::string& name, bool quiet) {
        EXPECT_TRUE(quiet);
        requested().push_back(name);
        return name.find("bad") != std::string::npos ? -1 : static_cast<std::int32_t>(99 + requested().size());
    },
                                                  nullptr, nullptr};
    static std::u16string HostCurrentDirectory() {
        char16_t buffer[4096] = {};
        host::GetCurrentDirectoryW(4096, buffer);
        return buffer;
    }
    std::filesystem::path root_;
    std::u16string previous_;
};

// Only icon012.png and icon1234.png are requested. The .txt file and the name without the icon
// prefix are not. The sort makes the check independent of directory order.
TEST_F(IconLoadTest, ScanModeFindsThreeAndFourDigitNames) {
    for (const char* name : {"icon012.png", "icon1234.png", "icon0012.png", "icon12.txt", "other.png"}) Touch(name);
    const std::filesystem::path before = std::filesystem::current_path();
    const std::u16string hostBefore = HostCurrentDirectory();
    LoadIcons();
    // The scan must leave both the standard library's current path and the host's current path as
    // they were.
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(HostCurrentDirectory(), hostBefore);
    std::vector<std::string> sorted = requested();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"BasicData/icon012.png", "BasicData/icon1234.png"}));
    // The handle table grows to the highest number plus one, which is 1234 + 1 = 1235. The width
    // and height tables always have 10000 entries.
    ASSERT_EQ(MessageFontCache.iconHandles.size(), 1235u);
    EXPECT_GT(MessageFontCache.iconHandles[12], 0);
    EXPECT_GT(MessageFontCache.iconHandles[1234], 0);
    EXPECT_EQ(MessageFontCache.iconWidths.size(), 10000u);
    EXPECT_EQ(MessageFontCache.iconHeights.size(), 10000u);
}

TEST_F(IconLoadTest, ListModeReadsTheListAndSkipsWhatDoesNotLoad) {
    // When a list file is present, only the listed names are requested, in their order. The blank
    // line is skipped.
    Touch("EncodedIconList.xxxxx", "icon0007.png\r\nicon0bad.png\r\n\r\nicon0003.png");
    Touch("icon999.png");  // not listed: the scan does not run
    LoadIcons();
    EXPECT_EQ(requested(), (std::vector<std::string>{"BasicData/icon0007.png", "BasicData/icon0bad.png",
                                                      "BasicData/icon0003.png"}));
    // The highest number is 7, so the table has 8 entries. icon0007 got 100 as the first request
    // and icon0003 got 102 as the third. icon0bad returned -1, so entry 0 keeps 0.
    ASSERT_EQ(MessageFontCache.iconHandles.size(), 8u);
    EXPECT_EQ(MessageFontCache.iconHandles[0], 0);
    EXPECT_EQ(MessageFontCache.iconHandles[3], 102);
    EXPECT_EQ(MessageFontCache.iconHandles[7], 100);
}

TEST_F(IconLoadTest, NoIconsLeavesEmptyTablesOfFullSize) {
    // Stale values from before are replaced: with no icons the handles end up empty and both size
    // tables become 10000 zeros.
    MessageFontCache.iconHandles = {0, -1};
    MessageFontCache.iconWidths = {5};
    LoadIcons();
    EXPECT_TRUE(MessageFontCache.iconHandles.empty());
    EXPECT_EQ(MessageFontCache.iconWidths, std::vector<std::int32_t>(10000, 0));
    EXPECT_EQ(MessageFontCache.iconHeights, std::vector<std::int32_t>(10000, 0));
}

}  // namespace

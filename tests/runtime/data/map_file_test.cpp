/*
 * Builds map files with the test writer, stores them in the game folder's Data directory and loads
 * them with LoadMapFile into a Data_Map made by InitMap. Loading is checked across several file
 * forms, names given with backslashes or in any case, stable sorting of events by id, and defaults
 * for missing pages, commands and option bytes. Failures are checked through the message boxes the
 * host records. Missing files and names outside the folder leave the map unchanged, a wrong format
 * letter empties it, and a damaged scrambled file ends the process.
 */
#include "runtime/data/map_data.h"

#include <gtest/gtest.h>

#include "data_test_util.h"
#include "runtime/data/data_file.h"
#include "test_support/runtime_globals.h"
#include "writers/game_data_writer.h"

namespace {

using namespace runtime;
using data_test::GameFolderTest;

using MapRecords = test_support::RuntimeTest;

class MapFileTest : public GameFolderTest {
protected:
    // LoadMapFile puts GameDataRoot before a map name, matching the Data/ folder that PutMap
    // writes into.
    void SetUp() override {
        GameFolderTest::SetUp();
        GameDataRoot = "Data/";
    }
    void PutMap(const std::string& name, const writers::MapFile& map) { PutBytes("Data/" + name, writers::BuildMapFile(map)); }
};

writers::EventPage Page(std::int32_t graphic, std::vector<writers::EventCommand> commands) {
    writers::EventPage page;
    page.graphicNumber = graphic;
    page.commands = std::move(commands);
    return page;
}

writers::EventCommand Command(std::vector<std::int32_t> arguments, std::vector<std::string> texts = {}) {
    writers::EventCommand command;
    command.arguments = std::move(arguments);
    command.texts = std::move(texts);
    return command;
}

// Three layers of 3 by 2 cells make 18 cells, with cell i holding 10i. The one event has two
// pages. The first page sets a graphic name, display byte 2, the trigger, condition slot 1, one
// route command and three option bytes.
writers::MapFile SampleMap() {
    writers::MapFile map;
    map.text = "\xE6\x9D\x91";  // 村
    map.tileSet = 2;
    map.width = 3;
    map.height = 2;
    for (int i = 0; i < 18; ++i) map.cells.push_back(i * 10);
    writers::MapEvent event;
    event.id = 4;
    event.name = "door";
    event.x = 1;
    event.y = 2;
    event.extraBytes = {9, 8};
    // This page's last command, Command({0}), reads back with arguments {-1}, as does the second
    // page's only command, Command({150}).
    writers::EventPage first = Page(12, {Command({101, 1}, {"\xE3\x81\x82"}), Command({0})});
    first.graphicName = "chara.png";
    first.display[2] = 128;
    first.startTrigger = 4;
    first.conditionOperators[1] = 0x11;
    first.conditionLeft[1] = 2000005;
    first.conditionRight[1] = -3;
    first.route.settings[5] = 6;
    first.route.commands = {{2, {1}, "x"}};
    first.optionBytes = {0, 3, 4};
    event.pages = {first, Page(13, {Command({150})})};
    map.events = {event};
    return map;
}

void ExpectSampleMap(const Data_Map& map) {
    EXPECT_EQ(map.info.text, "\xE6\x9D\x91");
    EXPECT_EQ(map.info.tileSet, 2);
    EXPECT_EQ(map.info.width, 3);
    EXPECT_EQ(map.info.height, 2);
    ASSERT_EQ(map.layers.size(), 3u);
    // Layer, then x, then y, in file order.
    int i = 0;
    for (int layer = 0; layer < 3; ++layer) {
        ASSERT_EQ(map.layers[layer].size(), 3u);
        for (int x = 0; x < 3; ++x) {
            ASSERT_EQ(map.layers[layer][x].size(), 2u);
            for (int y = 0; y < 2; ++y) EXPECT_EQ(map.layers[layer][x][y], 10 * i++);
        }
    }
    ASSERT_EQ(map.events.size(), 1u);
    const Data_MapEvent& event = map.events[0];
    EXPECT_EQ(event.id, 4);
    EXPECT_EQ(event.name, "door");
    EXPECT_EQ(event.x, 1);
    EXPECT_EQ(event.y, 2);
    EXPECT_EQ(event.pageCount, 2);
    EXPECT_EQ(event.extraBytes, (std::vector<std::uint8_t>{9, 8}));
    ASSERT_EQ(event.pages.size(), 2u);
    const Data_EventPage& page = event.pages[0];
    EXPECT_EQ(page.graphicNumber, 12);
    EXPECT_EQ(page.graphicName, "chara.png");
    // Display byte 2, as written, is what loads as opacity.
    EXPECT_EQ(page.opacity, 128);
    EXPECT_EQ(page.startTrigger, 4);
    EXPECT_EQ(page.conditionOperators[1], 0x11);
    EXPECT_EQ(page.conditionLeft[1], 2000005);
    EXPECT_EQ(page.conditionRight[1], -3);
    EXPECT_EQ(page.moveRoute.settings[5], 6);
    ASSERT_EQ(page.moveRoute.commands.size(), 1u);
    EXPECT_EQ(page.moveRoute.commands[0].text, "x");
    EXPECT_EQ(page.commandCount, 2);
    ASSERT_EQ(page.commands.size(), 2u);
    EXPECT_EQ(page.commands[0].texts, std::vector<std::string>{"\xE3\x81\x82"});
    EXPECT_EQ(page.commands[1].arguments, std::vector<std::int32_t>{-1});
    EXPECT_EQ(page.optionBytes, (std::vector<std::uint8_t>{0, 3, 4}));
    EXPECT_EQ(event.pages[1].graphicNumber, 13);
    EXPECT_EQ(event.pages[1].commands[0].arguments, std::vector<std::int32_t>{-1});
}

TEST_F(MapFileTest, RoundTripsInEveryForm) {
    struct Form {
        bool magic;
        std::uint8_t seeds[3];
        bool utf8;
        char format;
    };
    // Each form pairs the magic flag, three seed bytes, the UTF-8 flag and the format letter. All
    // six forms must give back the same map, and none raises a message box.
    const Form forms[] = {
        {true, {0, 0, 0}, true, 'f'},  {true, {0, 0, 0}, false, 'e'}, {false, {0, 0, 0}, true, 'e'},
        {false, {7, 0, 200}, true, 'f'}, {false, {1, 2, 3}, false, 'f'}, {true, {5, 6, 7}, true, 'e'},
    };
    for (const Form& form : forms) {
        writers::MapFile written = SampleMap();
        written.magic = form.magic;
        std::copy(form.seeds, form.seeds + 3, written.seeds);
        written.utf8 = form.utf8;
        written.format = form.format;
        PutMap("m.mps", written);
        Data_Map map = InitMap();
        ASSERT_TRUE(LoadMapFile(map, "m.mps")) << form.magic << form.utf8 << form.format;
        ExpectSampleMap(map);
    }
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
}

TEST_F(MapFileTest, NamesWithBackslashesAndAnyCaseFindTheirFile) {
    PutMap("MapData/Map001.mps", SampleMap());
    Data_Map map = InitMap();
    // The file is MapData/Map001.mps, yet a name with a backslash and different case still finds
    // it.
    ASSERT_TRUE(LoadMapFile(map, "mapdata\\MAP001.mps"));
    ExpectSampleMap(map);
}

TEST_F(MapFileTest, NoTileDataKeepsEmptyCells) {
    writers::MapFile written = SampleMap();
    written.tileData = false;
    PutMap("m.mps", written);
    Data_Map map = InitMap();
    // Without tile data every cell stays kEmptyMapCell, and the events that follow are still read.
    ASSERT_TRUE(LoadMapFile(map, "m.mps"));
    for (const auto& layer : map.layers) {
        for (const auto& column : layer) {
            for (std::int32_t cell : column) EXPECT_EQ(cell, kEmptyMapCell);
        }
    }
    ASSERT_EQ(map.events.size(), 1u);
    EXPECT_EQ(map.events[0].name, "door");
}

TEST_F(MapFileTest, EventsSortByIdKeepingFileOrderForEqualIds) {
    writers::MapFile written = SampleMap();
    written.events.clear();
    // Ids 5, 2, 9, 2 sort stably to b, d, a, c, so the two id-2 events keep their file order.
    const std::pair<std::int32_t, const char*> events[] = {{5, "a"}, {2, "b"}, {9, "c"}, {2, "d"}};
    for (const auto& [id, name] : events) {
        writers::MapEvent event;
        event.id = id;
        event.name = name;
        event.pages = {Page(0, {Command({0})})};
        written.events.push_back(event);
    }
    PutMap("m.mps", written);
    Data_Map map = InitMap();
    ASSERT_TRUE(LoadMapFile(map, "m.mps"));
    ASSERT_EQ(map.events.size(), 4u);
    const char* order[] = {"b", "d", "a", "c"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(map.events[i].name, order[i]);
    // The index of the first event with the given id comes back, so id 2 gives 0 and an absent id
    // gives -1.
    EXPECT_EQ(FindMapEventIndex(map, 2), 0);
    EXPECT_EQ(FindMapEventIndex(map, 9), 3);
    EXPECT_EQ(FindMapEventIndex(map, 7), -1);
}

TEST_F(MapFileTest, PagesCommandsAndOptionBytes) {
    writers::MapFile written = SampleMap();
    written.events.clear();
    auto add = [&](std::int32_t id, std::vector<writers::EventPage> pages) {
        writers::MapEvent event;
        event.id = id;
        event.pages = std::move(pages);
        written.events.push_back(event);
    };
    // An event with no pages still loads one default page with graphicNumber -1, while pageCount
    // stays 0.
    add(0, {});  // page count 0
    writers::EventPage oneOption = Page(1, {Command({5})});
    oneOption.optionBytes = {7};
    writers::EventPage fiveOptions = Page(2, {Command({5}), Command({6})});
    fiveOptions.optionBytes = {1, 2, 3, 4, 5};
    writers::EventPage noCommands = Page(3, {});
    writers::EventPage lastWithoutArguments = Page(4, {Command({5}), Command({})});
    add(1, {oneOption, fiveOptions, noCommands, lastWithoutArguments});
    PutMap("m.mps", written);
    Data_Map map = InitMap();
    ASSERT_TRUE(LoadMapFile(map, "m.mps"));
    ASSERT_EQ(map.events.size(), 2u);
    EXPECT_EQ(map.events[0].pageCount, 0);
    ASSERT_EQ(map.events[0].pages.size(), 1u);
    EXPECT_EQ(map.events[0].pages[0].graphicNumber, -1);
    const auto& pages = map.events[1].pages;
    ASSERT_EQ(pages.size(), 4u);
    // A single option byte is padded with zeros to three, so {7} becomes {7, 0, 0}. Five bytes are
    // kept as they are.
    EXPECT_EQ(pages[0].optionBytes, (std::vector<std::uint8_t>{7, 0, 0}));
    EXPECT_EQ(pages[1].optionBytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pages[1].commands.back().arguments, std::vector<std::int32_t>{-1});
    EXPECT_EQ(pages[0].commands.back().arguments, std::vector<std::int32_t>{-1});
    // A page without commands gets one end line; a last line without
    // arguments gets -1 as its one argument.
    EXPECT_EQ(pages[2].commandCount, 0);
    ASSERT_EQ(pages[2].commands.size(), 1u);
    EXPECT_EQ(pages[2].commands[0].arguments, std::vector<std::int32_t>{-1});
    EXPECT_EQ(pages[3].commands.back().arguments, std::vector<std::int32_t>{-1});
}

TEST_F(MapFileTest, MissingFilesAndNamesOutsideTheGameFolder) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"", "マップファイル名が設定されていないマップに移動しようとしました。"},
        {"none.mps", "マップファイル Data/none.mps がありません"},
        {"Sub\\none.mps", "マップファイル Data/Sub\\none.mps がありません"},
        {"../outside.mps", "マップファイル Data/../outside.mps がありません"},
        {"/etc/passwd", "マップファイル Data//etc/passwd がありません"},
    };
    // outside.mps exists at the root, which Data/../outside.mps would reach, yet the load still
    // reports the file as missing.
    Put("outside.mps", "x");
    for (const Case& c : cases) {
        Data_Map map = InitMap();
        map.info.width = 77;
        EXPECT_FALSE(LoadMapFile(map, c.name));
        // A failed load leaves the map as it was, so width keeps the 77 set above.
        EXPECT_EQ(map.info.width, 77);  // unchanged
        const auto boxes = host::TakeRecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        // The message shows the name exactly as given after the Data/ prefix, with backslashes and
        // dot steps left as they are.
        EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text), c.message);
        EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), "読み込みエラー");
    }
}

TEST_F(MapFileTest, WrongFormatLetterEmptiesTheMap) {
    writers::MapFile written = SampleMap();
    written.format = 'g';
    PutMap("m.mps", written);
    Data_Map map = InitMap();
    // The three events set beforehand show that the failure clears events that were already in the
    // map.
    map.events.resize(3);
    EXPECT_FALSE(LoadMapFile(map, "m.mps"));
    EXPECT_TRUE(map.events.empty());
    EXPECT_TRUE(map.layers.empty());
    // The wrong format letter leaves events and layers empty and width at 20, under a caption of
    // its own.
    EXPECT_EQ(map.info.width, 20);
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), "マップ移動エラー");
    EXPECT_NE(host::Utf16ToUtf8(boxes[0].text).find("m.mps"), std::string::npos);
}

TEST_F(MapFileTest, DamagedScrambledMapEndsTheProgram) {
    writers::MapFile written = SampleMap();
    written.magic = false;
    written.seeds[0] = 9;
    std::vector<std::uint8_t> bytes = writers::BuildMapFile(written);
    // Flipping a bit in a scrambled file (magic off, seed 9) makes LoadMapFile exit with code 1,
    // so this runs as a death test.
    bytes[2] ^= 1;
    PutBytes("Data/bad.mps", bytes);
    Data_Map map = InitMap();
    EXPECT_EXIT(LoadMapFile(map, "bad.mps"), testing::ExitedWithCode(1), "");
}

TEST_F(MapFileTest, DamagedAndHostileFilesAreRefused) {
    writers::MapFile written = SampleMap();
    const std::vector<std::uint8_t> whole = writers::BuildMapFile(written);
    // Cut anywhere (plain files, so the damage rule does not end the test).
    for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
        // Every prefix shorter than the whole file is refused and leaves no events in the map.
        PutBytes("Data/cut.mps", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        Data_Map map = InitMap();
        EXPECT_FALSE(LoadMapFile(map, "cut.mps")) << cut;
        EXPECT_TRUE(map.events.empty()) << cut;
    }
    // Drains the boxes the cut files raised.
    host::TakeRecordedMessageBoxes();

    // Map sizes and counts no file of this size can back.
    struct Hostile {
        std::int32_t width, height, eventCount;
        bool tileData;
    };
    // No file this short can back these sizes. 65536 × 65536 is 4,294,967,296, which wraps to 0 in
    // 32 bits. Sizes such as 65537 by 1 or 100000 by 100000 are refused even with no cell bytes
    // following. Event counts of -1, 2^31 - 1 and 1000 are refused as well.
    const Hostile hostile[] = {
        {-1, 5, 0, false}, {5, -1, 0, true}, {0x7FFFFFFF, 0x7FFFFFFF, 0, true}, {100000, 100000, 0, false},
        {65536, 65536, 0, true}, {0x7FFFFFF0, 0, 0, true}, {0, 0x7FFFFFF0, 0, false}, {65537, 1, 0, false},
        {1, 1, -1, false}, {1, 1, 0x7FFFFFFF, false}, {1, 1, 1000, false},
    };
    // Each header is 20 zero bytes, a zero I32, format 'f', an empty text and another zero I32.
    // Then come width, height and event count, a -1 when no tile data follows, and 64 zero bytes.
    // The five bytes copied at offset 10 overwrite part of the leading zeros.
    for (const Hostile& h : hostile) {
        writers::DataWriter out;
        out.Zeros(20);
        out.I32(0);
        out.U8('f');
        out.DataText("");
        out.I32(0);
        out.I32(h.width);
        out.I32(h.height);
        out.I32(h.eventCount);
        if (!h.tileData) out.I32(-1);
        out.Zeros(64);
        std::vector<std::uint8_t> bytes = out.Take();
        std::memcpy(bytes.data() + 10, "NiskM", 5);
        PutBytes("Data/h.mps", bytes);
        Data_Map map = InitMap();
        EXPECT_FALSE(LoadMapFile(map, "h.mps")) << h.width << "x" << h.height << " " << h.eventCount;
    }
}

// InitMap gives a head area of kMapHeadAreaSize bytes and three layers of 20 by 15 empty cells.
// InitEventPage gives route settings 0, 3, 3, 3, 3, 2, three option bytes and one command.
TEST_F(MapRecords, DefaultsAndMoves) {
    const Data_Map map = InitMap();
    EXPECT_EQ(map.headArea.size(), kMapHeadAreaSize);
    ASSERT_EQ(map.layers.size(), 3u);
    EXPECT_EQ(map.layers[2].size(), 20u);
    EXPECT_EQ(map.layers[2][19].size(), 15u);
    EXPECT_EQ(map.layers[2][19][14], kEmptyMapCell);
    const Data_EventPage page = InitEventPage();
    const std::uint8_t route[6] = {0, 3, 3, 3, 3, 2};
    EXPECT_EQ(0, std::memcmp(page.moveRoute.settings, route, 6));
    EXPECT_EQ(page.optionBytes.size(), 3u);
    EXPECT_EQ(page.commands.size(), 1u);

    Data_MapEvent event = InitMapEvent();
    event.name = "n";
    event.pages.resize(2);
    // Moving an event leaves the source's pages and name empty. Moving a page leaves its commands
    // and option bytes empty.
    Data_MapEvent moved = MoveMapEventDef(event);
    EXPECT_EQ(moved.pages.size(), 2u);
    EXPECT_TRUE(event.pages.empty());
    EXPECT_TRUE(event.name.empty());
    Data_EventPage source = InitEventPage();
    source.graphicName = "g";
    Data_EventPage movedPage = MoveConstructMapEventRecord(source);
    EXPECT_EQ(movedPage.graphicName, "g");
    EXPECT_TRUE(source.commands.empty());
    EXPECT_TRUE(source.optionBytes.empty());
}

}  // namespace

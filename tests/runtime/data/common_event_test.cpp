/*
 * Tests LoadCommonEvents, ImportCommonEventFile, ResizeCommonEventList and
 * MoveConstructCommonEvent, all of which work on the global CommonEventList. Each test builds
 * bytes with the writers, puts them under a temporary game folder, then calls the loader and
 * compares the list and the recorded message boxes. LoadCommonEvents returns 1 on success and 0 on
 * refusal. A reload updates existing entries in place, so tests that check defaults reset the list
 * first.
 */
#include "runtime/data/common_event.h"

#include <gtest/gtest.h>

#include "data_test_util.h"
#include "runtime/data/data_file.h"
#include "test_support/runtime_globals.h"
#include "writers/game_data_writer.h"

namespace {

using namespace runtime;
using data_test::GameFolderTest;

using CommonEventListTest = test_support::RuntimeTest;

// The text the loader shows when a record holds an unknown marker but loading still succeeds, as
// the marker cases and the first-marker test expect.
constexpr const char* kWarning =
    "コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。";

class CommonEventTest : public GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // With DataFolder set, LoadCommonEvents("BasicData/CommonEvent.dat") reaches the file
        // PutFile writes at Data/BasicData/CommonEvent.dat.
        DataFolder = "Data/";
    }
    void PutFile(const writers::CommonEventFile& file) {
        PutBytes("Data/BasicData/CommonEvent.dat", writers::BuildCommonEventFile(file));
    }
    // Takes the message-box texts recorded so far, so each call sees only the reports made since
    // the last one.
    std::vector<std::string> Boxes() { return data_test::TakeMessageBoxTexts(); }
};

// Gives every section of a record a distinctive value, so ExpectFullEvent can tell which fields a
// load kept, padded or reset.
writers::CommonEvent FullEvent(const std::string& name) {
    writers::CommonEvent event;
    event.id = 77;  // overwritten by the list index
    event.name = name;
    event.startCondition = 0x31;
    event.conditionVariable = 2000009;
    event.conditionValue = -4;
    event.furtherBytes[1] = 6;
    writers::EventCommand command;
    command.arguments = {101, 2};
    command.texts = {"\xE3\x81\x82"};
    // Both commands are written identically, yet ExpectFullEvent expects the second one's first
    // argument back as -1 rather than 101.
    event.commands = {command, command};
    event.optionBytes = {1, 2};
    event.memo = "memo";
    event.textTable = {"t0", "t1"};
    event.byteTable = {5, 6, 7};
    // The middle entry is empty, so an empty inner list must survive the round trip too.
    event.textListTable = {{"a"}, {}, {"b", "c"}};
    event.intListTable = {{1, 2}};
    event.intTable = {9, 8, 7, 6, 5, 4};
    event.sectionInt = 12;
    event.selfVariableTexts[0] = "self0";
    // Index 99 is the last of the 100 self-variable texts that MoveConstructCommonEvent's result
    // is shown to hold.
    event.selfVariableTexts[99] = "self99";
    event.sectionText = "section";
    event.returnText = "ret";
    event.returnedSelfVariable = 3;
    return event;
}

// Checks an entry against FullEvent's values. Some tables come back padded: textTable grows from 2
// written entries to 11, and textListTable from 3 to 10. byteTable (3) and intTable (6) keep their
// written sizes.
void ExpectFullEvent(const Data_CommonEvent& event, std::int32_t id, const std::string& name) {
    EXPECT_EQ(event.id, id);
    EXPECT_EQ(event.name, name);
    EXPECT_EQ(event.startCondition, 0x31);
    EXPECT_EQ(event.conditionVariable, 2000009);
    EXPECT_EQ(event.conditionValue, -4);
    EXPECT_EQ(event.furtherBytes[1], 6);
    ASSERT_EQ(event.commands.size(), 2u);
    EXPECT_EQ(event.commands[0].arguments, (std::vector<std::int32_t>{101, 2}));
    EXPECT_EQ(event.commands[1].arguments, (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(event.optionBytes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(event.memo, "memo");
    ASSERT_EQ(event.textTable.size(), 11u);
    EXPECT_EQ(event.textTable[1], "t1");
    EXPECT_EQ(event.byteTable, (std::vector<std::uint8_t>{5, 6, 7}));
    ASSERT_EQ(event.textListTable.size(), 10u);
    EXPECT_EQ(event.textListTable[2], (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(event.intListTable[0], (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(event.intTable, (std::vector<std::int32_t>{9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(event.sectionInt, 12);
    EXPECT_EQ(event.selfVariableTexts[0], "self0");
    EXPECT_EQ(event.selfVariableTexts[99], "self99");
    EXPECT_EQ(event.sectionText, "section");
    EXPECT_EQ(event.returnText, "ret");
    EXPECT_EQ(event.returnedSelfVariable, 3);
}

// Each form pairs a format byte and an end byte with a header of magic or no magic, UTF-8 or
// code-page text, and zero or nonzero seeds. The first name's non-ASCII bytes must come back
// unchanged in every form.
TEST_F(CommonEventTest, RoundTripsInEveryFormat) {
    struct Form {
        std::uint8_t format, end;
        bool magic, utf8;
        std::uint8_t seeds[3];
    };
    // Format bytes 0x8F, 0x90 and 0xC9, and end bytes 0x8F and 0x90, are all accepted, including
    // mismatched pairs.
    const Form forms[] = {
        {0x8F, 0x8F, true, true, {0, 0, 0}},   {0x90, 0x90, false, false, {0, 0, 0}},
        {0xC9, 0x90, false, true, {3, 4, 5}},  {0x90, 0x8F, true, false, {0, 9, 0}},
    };
    for (const Form& form : forms) {
        writers::CommonEventFile file;
        file.formatByte = form.format;
        file.endByte = form.end;
        file.spec.magic = form.magic;
        file.spec.utf8 = form.utf8;
        std::copy(form.seeds, form.seeds + 3, file.spec.seeds);
        file.events = {FullEvent("\xE6\x88\xA6\xE9\x97\x98"), FullEvent("second")};
        PutFile(file);
        // Streaming the format byte makes a failure name the form that broke.
        ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1) << int(form.format);
        ASSERT_EQ(CommonEventList.size(), 2u);
        // Ids come from list position (0 and 1), not from the 77 written in each record.
        ExpectFullEvent(CommonEventList[0], 0, "\xE6\x88\xA6\xE9\x97\x98");
        ExpectFullEvent(CommonEventList[1], 1, "second");
    }
    EXPECT_TRUE(Boxes().empty());
}

// Writes records that stop after 0 to 4 trailing sections. Every field past the last written
// section must hold its default: an empty text, or -1 for returnedSelfVariable.
TEST_F(CommonEventTest, RecordsEndingAtEachMarker) {
    for (int sections = 0; sections <= 4; ++sections) {
        writers::CommonEventFile file;
        writers::CommonEvent event = FullEvent("e");
        event.sections = sections;
        file.events = {event};
        PutFile(file);
        // Needed because a reload keeps what a record lacks: without this reset, the last
        // iteration's values would still show in the fields that were not written.
        CommonEventList.assign(1, Data_CommonEvent());
        ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1) << sections;
        const Data_CommonEvent& read = CommonEventList[0];
        EXPECT_EQ(read.textTable[1], sections >= 1 ? "t1" : "") << sections;
        EXPECT_EQ(read.selfVariableTexts[99], sections >= 2 ? "self99" : "") << sections;
        EXPECT_EQ(read.sectionText, sections >= 3 ? "section" : "") << sections;
        EXPECT_EQ(read.returnedSelfVariable, sections >= 4 ? 3 : -1) << sections;
    }
    EXPECT_TRUE(Boxes().empty());
}

// The first load fills the entry. The second load's record has no sections and no option bytes.
// Only the five tables return to their default sizes (11, 10, 10, 10 and 5), while the other
// fields, the memo and the option bytes keep their first-load values.
TEST_F(CommonEventTest, ReloadKeepsWhatTheRecordLacks) {
    writers::CommonEventFile full;
    full.events = {FullEvent("e")};
    PutFile(full);
    ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1);
    writers::CommonEventFile shortRecords;
    writers::CommonEvent bare = FullEvent("e");
    bare.sections = 0;
    bare.optionBytes.clear();
    shortRecords.events = {bare};
    PutFile(shortRecords);
    ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1);
    const Data_CommonEvent& event = CommonEventList[0];
    // Tables back to their defaults...
    EXPECT_EQ(event.textTable, std::vector<std::string>(11));
    EXPECT_EQ(event.byteTable, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(event.textListTable, std::vector<std::vector<std::string>>(10));
    EXPECT_EQ(event.intListTable, std::vector<std::vector<std::int32_t>>(10));
    EXPECT_EQ(event.intTable, std::vector<std::int32_t>(5, 0));
    // ...while the rest of the entry stays.
    EXPECT_EQ(event.selfVariableTexts[0], "self0");
    EXPECT_EQ(event.sectionInt, 12);
    EXPECT_EQ(event.sectionText, "section");
    EXPECT_EQ(event.returnText, "ret");
    EXPECT_EQ(event.returnedSelfVariable, 3);
    EXPECT_EQ(event.memo, "memo");
    EXPECT_EQ(event.optionBytes, (std::vector<std::uint8_t>{1, 2}));
}

// Covers three cases. A 3-entry textTable is padded to 11 with "z" still at index 2. A 14-entry
// table is kept at 14, not cut to 11. A new entry without option bytes gets the single option byte
// 0 and an empty memo, even though a memo was set before writing.
TEST_F(CommonEventTest, TableGrowthAndOptionBytes) {
    writers::CommonEventFile file;
    writers::CommonEvent three = FullEvent("a");
    three.textTable = {"x", "y", "z"};
    writers::CommonEvent fourteen = FullEvent("b");
    fourteen.textTable.assign(14, "w");
    writers::CommonEvent noOptions = FullEvent("c");
    noOptions.optionBytes.clear();
    noOptions.memo = "not written";
    file.events = {three, fourteen, noOptions};
    PutFile(file);
    ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1);
    EXPECT_EQ(CommonEventList[0].textTable.size(), 11u);
    EXPECT_EQ(CommonEventList[0].textTable[2], "z");
    EXPECT_EQ(CommonEventList[1].textTable.size(), 14u);
    EXPECT_EQ(CommonEventList[2].optionBytes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(CommonEventList[2].memo, "");
}

TEST_F(CommonEventTest, FormatEndAndMarkerBytes) {
    struct Case {
        std::uint8_t format, end;
        int sections;
        int endMarker;  // -1: the proper one
        int result;
        std::vector<std::string> boxes;
    };
    // The damage report names the file with the Data/ prefix included.
    const std::string broken = "コモンイベントファイル \"Data/BasicData/CommonEvent.dat\"が破損しています。";
    // Format bytes 0x91 and 0x00 and end bytes 0x91 and 0xCF refuse the load. A nonzero unknown
    // marker after sections 1 to 3, or a zero one after section 4, only adds the warning and
    // returns 1. A zero marker after sections 1 or 3 refuses the load.
    const Case cases[] = {
        // Unknown format and end bytes are the file's damage.
        {0x91, 0x90, 4, -1, 0, {broken}},
        {0x00, 0x90, 4, -1, 0, {broken}},
        {0x90, 0x91, 4, -1, 0, {broken}},
        {0x90, 0xCF, 4, -1, 0, {broken}},
        {0x90, 0x90, 1, 0x93, 1, {kWarning}},  // unknown second marker: warning, record ends
        {0x90, 0x90, 2, 0x95, 1, {kWarning}},
        {0x90, 0x90, 3, 0x8E, 1, {kWarning}},
        {0x90, 0x90, 4, 0x00, 1, {kWarning}},  // the fifth marker only warns
        {0x90, 0x90, 1, 0x00, 0, {broken}},    // a zero marker refuses the record
        {0x90, 0x90, 3, 0x00, 0, {broken}},
    };
    for (const Case& c : cases) {
        writers::CommonEventFile file;
        file.formatByte = c.format;
        file.endByte = c.end;
        writers::CommonEvent event = FullEvent("e");
        event.sections = c.sections;
        // -1 keeps the writer's proper marker; any other value replaces the marker after the given
        // section.
        event.endMarkerOverride = c.endMarker;
        file.events = {event};
        PutFile(file);
        EXPECT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), c.result) << int(c.format) << " " << c.sections;
        EXPECT_EQ(Boxes(), c.boxes) << int(c.format) << " " << c.sections;
    }
}

TEST_F(CommonEventTest, FirstMarkerOtherThanKnownWarnsAndReadsTheTables) {
    // A first marker of 0x93 is followed by the table section as for 0x8F.
    writers::CommonEvent event = FullEvent("e");
    event.sections = 1;
    writers::DataWriter out;
    writers::WriteCommonEvent(out, event);
    std::vector<std::uint8_t> record = out.Take();
    // The first marker follows the memo text: find it from the writer's own layout.
    writers::CommonEvent head = event;
    // With no sections the record ends at its first marker, so that shorter record's size minus
    // one is the marker's offset in the full record.
    head.sections = 0;
    writers::DataWriter headOut;
    writers::WriteCommonEvent(headOut, head);
    const std::size_t markerAt = headOut.Size() - 1;
    // Confirms the offset really holds the first marker before patching it.
    ASSERT_EQ(record[markerAt], 0x90);
    record[markerAt] = 0x93;
    writers::DataWriter body;
    // The patched record is framed by hand: format byte 0x90, an event count of 1, the record, and
    // end byte 0x90.
    body.U8(0x90);
    body.I32(1);
    body.Bytes(record.data(), record.size());
    body.U8(0x90);
    writers::DataFileSpec spec;
    spec.kindLetter = 'C';
    PutBytes("Data/BasicData/CommonEvent.dat", writers::BuildDataFile(spec, body.Take()));
    ASSERT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kWarning});
    // The table after the unknown marker was still read.
    EXPECT_EQ(CommonEventList[0].textTable[1], "t1");
}

TEST_F(CommonEventTest, NoCommandsRefusesTheRecordAndMissingFileReports) {
    writers::CommonEventFile file;
    writers::CommonEvent event = FullEvent("e");
    event.commands.clear();
    file.events = {event};
    PutFile(file);
    // Removing every command refuses the whole load, with a single report.
    EXPECT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 0);
    EXPECT_EQ(Boxes().size(), 1u);

    EXPECT_EQ(LoadCommonEvents("BasicData/None.dat"), 0);
    // Read directly rather than through Boxes because the caption is checked as well as the text.
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text), "コモンイベントデータの読み込みに失敗しました");
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), "読み込みエラー");
}

// A scrambled file whose check byte is off by one ends the program with exit code 1 instead of
// returning 0, so it runs under EXPECT_EXIT in a child process.
TEST_F(CommonEventTest, DamagedScrambledFileEndsTheProgram) {
    writers::CommonEventFile file;
    file.spec.magic = false;
    file.spec.seeds[1] = 4;
    file.spec.checkDelta = 1;
    file.events = {FullEvent("e")};
    PutFile(file);
    EXPECT_EXIT(LoadCommonEvents("BasicData/CommonEvent.dat"), testing::ExitedWithCode(1), "");
}

TEST_F(CommonEventTest, DamagedAndHostileFilesAreRefused) {
    writers::CommonEventFile file;
    file.events = {FullEvent("a"), FullEvent("b")};
    const std::vector<std::uint8_t> whole = writers::BuildCommonEventFile(file);
    // Every cut leaves at least one byte off a good two-event file. Cuts run byte by byte up to
    // 40, then every 7 bytes, and each prefix must be refused.
    for (std::size_t cut = 0; cut + 1 < whole.size(); cut += (cut < 40 ? 1 : 7)) {
        PutBytes("Data/BasicData/CommonEvent.dat",
                 std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 0) << cut;
    }
    // Drops the reports the cuts produced, so they do not carry into later tests.
    host::TakeRecordedMessageBoxes();
    // Counts no file of this size can back, at every counted place.
    for (std::int32_t count : {-1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000), 5000}) {
        writers::DataWriter body;
        body.U8(0x90);
        body.I32(count);
        body.Zeros(40);
        writers::DataFileSpec spec;
        spec.kindLetter = 'C';
        PutBytes("Data/BasicData/CommonEvent.dat", writers::BuildDataFile(spec, body.Take()));
        // One entry going in and one coming out shows that a refused count never resized the list.
        CommonEventList.assign(1, Data_CommonEvent());
        EXPECT_EQ(LoadCommonEvents("BasicData/CommonEvent.dat"), 0) << count;
        EXPECT_EQ(CommonEventList.size(), 1u);
    }
}

// Imports four events into a 10-entry list. Slot 20 grows the list to 24 (20 + 4), and the new gap
// entries 10 to 19 stay blank but get ids equal to their index. Slot 2 overwrites entries 2 to 5
// without growing the list.
TEST_F(CommonEventTest, ImportsIntoSlots) {
    std::vector<writers::CommonEvent> four(4, FullEvent("imported"));
    PutBytes("Data/add.common", writers::BuildCommonFile(four, true));
    PutBytes("Data/add_cp.common", writers::BuildCommonFile(four, false));
    // The second name uses a backslash separator, which must still find the file.
    for (const char* name : {"Data/add.common", "Data\\add_cp.common"}) {
        CommonEventList.assign(1, Data_CommonEvent());
        ResizeCommonEventList(10);
        EXPECT_EQ(ImportCommonEventFile(name, 20), 4) << name;
        ASSERT_EQ(CommonEventList.size(), 24u);
        for (std::int32_t i = 0; i < 24; ++i) EXPECT_EQ(CommonEventList[static_cast<std::size_t>(i)].id, i);
        EXPECT_EQ(CommonEventList[15].name, "");
        ExpectFullEvent(CommonEventList[23], 23, "imported");

        CommonEventList.assign(1, Data_CommonEvent());
        ResizeCommonEventList(10);
        EXPECT_EQ(ImportCommonEventFile(name, 2), 4);
        EXPECT_EQ(CommonEventList.size(), 10u);
        EXPECT_EQ(CommonEventList[1].name, "");
        ExpectFullEvent(CommonEventList[2], 2, "imported");
        ExpectFullEvent(CommonEventList[5], 5, "imported");
        EXPECT_EQ(CommonEventList[6].name, "");
    }
}

// Every refused import returns -1 and leaves the 10-entry list at its size.
TEST_F(CommonEventTest, RefusedImports) {
    std::vector<writers::CommonEvent> four(4, FullEvent("imported"));
    const std::vector<std::uint8_t> good = writers::BuildCommonFile(four, true);
    PutBytes("Data/add.common", good);
    PutBytes("outside.common", good);
    std::vector<std::uint8_t> badMagic = good;
    // Flipping one bit of the first byte spoils the file's leading bytes while leaving the rest
    // intact.
    badMagic[0] ^= 0x10;
    PutBytes("Data/magic.common", badMagic);
    struct Case {
        const char* path;
        std::int32_t slot;
    };
    // An absolute path is refused even when it names a file inside the test's own folder.
    const std::string absolute = root_ + "/Data/add.common";
    const Case cases[] = {
        {"Data/add.common", -1},
        {"Data/add.common", 0x7FFFFFFF},
        {"Data/add.common", 9997},  // ids 9,997 to 10,000: past the last self-variable id
        {"Data/none.common", 0},
        {"Data/magic.common", 0},
        {"../outside.common", 0},
        {absolute.c_str(), 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        CommonEventList.assign(1, Data_CommonEvent());
        ResizeCommonEventList(10);
        EXPECT_EQ(ImportCommonEventFile(c.path, c.slot), -1) << c.path << " " << c.slot;
        EXPECT_EQ(CommonEventList.size(), 10u) << c.path << " " << c.slot;
    }
    CommonEventList.assign(1, Data_CommonEvent());
    // Slot 9996 plus four events ends at 10000, the largest size accepted, one less than the
    // refused slot 9997 needs.
    EXPECT_EQ(ImportCommonEventFile("Data/add.common", 9996), 4);
    EXPECT_EQ(CommonEventList.size(), 10000u);

    // A file that ends early: -1, the events read so far kept.
    const std::size_t oneEvent = writers::BuildCommonFile({FullEvent("imported")}, true).size();
    // Keeps one full event plus 20 bytes of the second, so the read fails partway through the
    // second event.
    PutBytes("Data/cut.common", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(oneEvent + 20)));
    CommonEventList.assign(1, Data_CommonEvent());
    ResizeCommonEventList(10);
    EXPECT_EQ(ImportCommonEventFile("Data/cut.common", 0), -1);
    // The first event, already placed in slot 0, stays even though the import returns -1.
    ExpectFullEvent(CommonEventList[0], 0, "imported");
    EXPECT_EQ(CommonEventList.size(), 10u);
}

TEST_F(CommonEventListTest, ResizeSetsIds) {
    CommonEventList.assign(1, Data_CommonEvent());
    CommonEventList[0].name = "kept";
    // Growing keeps the existing entry and gives each new entry its index as id.
    ResizeCommonEventList(3);
    ASSERT_EQ(CommonEventList.size(), 3u);
    EXPECT_EQ(CommonEventList[0].name, "kept");
    EXPECT_EQ(CommonEventList[2].id, 2);
    // A negative size empties the list.
    ResizeCommonEventList(-5);
    EXPECT_TRUE(CommonEventList.empty());
    Data_CommonEvent source;
    source.name = "n";
    // The result carries the data, while the source's selfVariableTexts and commands are left
    // empty.
    Data_CommonEvent moved = MoveConstructCommonEvent(source);
    EXPECT_EQ(moved.name, "n");
    EXPECT_EQ(moved.selfVariableTexts.size(), 100u);
    EXPECT_TRUE(source.selfVariableTexts.empty());
    EXPECT_TRUE(source.commands.empty());
}

}  // namespace

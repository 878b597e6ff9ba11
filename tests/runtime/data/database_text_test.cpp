/*
 * Tests the comma-separated text form of one database type. FormatDBTypeText and
 * ExportDBTypeToFile write a header row of item names, then one row per record. ParseDBTypeText
 * and ImportDBTypeFromFile read those rows back into records, starting at a given data number. The
 * DBText fixture puts the text into the data-file image, parses type 0 and frees the image again,
 * so each Parse call stands alone. The cases cover exact bytes, quoting, row counting with first
 * and limit, the int32 top of the data-number range, code-page conversion, code markers, missing
 * names and path checks.
 */
#include "runtime/data/database_text.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "db_test_util.h"
#include "runtime/data/data_file.h"

namespace {

using namespace runtime;
using data_test::Reports;

// The three-item type: numeric 5, text "ab", numeric -3.
Data_DataBase ThreeItems(std::size_t records = 1) {
    // The export test shows that cells follow itemCodes order, taking ints and texts in turn: code
    // 1000 gives ints[0] = 5, code 2000 gives texts[0] = "ab", and code 1001 gives ints[1] = -3.
    Data_DataBase db;
    db.kind = kUserDB;
    Data_DBType type;
    type.itemCodes = {1000, 2000, 1001};
    for (std::size_t d = 0; d < records; ++d) type.records.push_back({{5, -3}, {"ab"}});
    db.types.push_back(type);
    Data_DBTypeInfo info = InitDBTypeInfo();
    info.itemNames = {"num", "text", "neg"};
    db.typeInfos.push_back(info);
    return db;
}

// The header row as FormatDBTypeText writes it: a three-byte prefix, then each item name quoted,
// with a comma after every cell including the last, and CRLF at the end.
const std::string kHeader = "\xEF\xBB\xBF\"num\",\"text\",\"neg\",\r\n";

class DBText : public data_test::DataBaseTest {
protected:
    // Parses type 0 of db. first is the data number that gets the first row, limit caps the rows
    // read, and store false only counts. Returns the row count from ParseDBTypeText.
    std::int32_t Parse(Data_DataBase& db, const std::string& text, std::int32_t first = 0, std::int32_t limit = 1000,
                       bool store = true) {
        SetDataFileImage(std::vector<std::uint8_t>(text.begin(), text.end()));
        const std::int32_t rows = ParseDBTypeText(db, 0, first, limit, store);
        FreeDataFile();
        return rows;
    }
};

TEST_F(DBText, ExportsTheExactBytes) {
    const Data_DataBase db = ThreeItems();
    std::string out;
    // The arguments are type 0, first data number 0 and a count of 1, giving one data row after
    // the header.
    FormatDBTypeText(db, out, 0, 0, 1);
    EXPECT_EQ(out, kHeader + "5,\"ab\",-3,\r\n");
    // The file must hold exactly the bytes of the in-memory format.
    ASSERT_TRUE(ExportDBTypeToFile(db, "type0.csv", 0, 0, 1));
    EXPECT_EQ(Get("type0.csv"), out);
}

TEST_F(DBText, ImportsWhatItExports) {
    Data_DataBase db = ThreeItems(2);
    // Record 1 is blanked so that an import into data number 1 shows up; the header row is not
    // stored and the single data row is counted.
    db.types[0].records[1] = {{0, 0}, {""}};
    Put("In/a.csv", kHeader + "5,\"ab\",-3,\r\n");
    EXPECT_EQ(ImportDBTypeFromFile(db, "In/a.csv", 0, 1, 100, true), 1);
    EXPECT_EQ(db.types[0].records[1].ints, (std::vector<std::int32_t>{5, -3}));
    EXPECT_EQ(db.types[0].records[1].texts[0], "ab");
    // With store false the same file is only counted, which still gives 1 row.
    EXPECT_EQ(ImportDBTypeFromFile(db, "In/a.csv", 0, 1, 100, false), 1);
}

TEST_F(DBText, QuotesCommasAndLineBreaksSurviveARoundTrip) {
    Data_DataBase db = ThreeItems(1);
    // Mixes quotes, a comma, a CRLF and a code marker whose length byte 3 carries the next three
    // bytes raw; the exporter's quoting must bring all of them back byte for byte.
    const std::string tricky = std::string("say \"hi\", then\r\nleave ") + "\x01\x03\x22\x22" + " end";
    db.types[0].records[0].texts[0] = tricky;
    ASSERT_TRUE(ExportDBTypeToFile(db, "t.csv", 0, 0, 1));
    Data_DataBase back = ThreeItems(1);
    back.types[0].records[0].texts[0].clear();
    EXPECT_EQ(ImportDBTypeFromFile(back, "t.csv", 0, 0, 10, true), 1);
    EXPECT_EQ(back.types[0].records[0].texts[0], tricky);
}

TEST_F(DBText, ImportEdgeCases) {
    struct Case {
        const char* what;
        std::string body;  // after the header row
        std::int32_t rows;
        std::vector<std::int32_t> ints;  // record 0, when stored
        std::string text;
    };
    // Rows land in record 0 with first = 0. Only cells ended by a comma are stored, so "2" without
    // a trailing comma leaves neg at 0. A lone LF inside quotes is read as CRLF, and a CR outside
    // quotes is dropped. Empty cells store 0 and "". Number cells skip leading blanks, take a sign
    // and stop at a non-digit, so " -7x" gives -7. A quote inside an unquoted cell is skipped, so
    // 1"2 reads 12. Cells past the third item are dropped.
    const Case cases[] = {
        {"doubled quote", "1,\"a\"\"b\",2,\r\n", 1, {1, 2}, "a\"b"},
        {"line break inside quotes", "1,\"a\nb\",2,\r\n", 1, {1, 2}, "a\r\nb"},
        {"CR outside quotes dropped", "1\r,\"x\",2\r,\r\n", 1, {1, 2}, "x"},
        {"extra cells dropped", "1,\"x\",2,9,9,\"q\",\r\n", 1, {1, 2}, "x"},
        {"empty cells", ",,,\r\n", 1, {0, 0}, ""},
        {"last row without line feed", "1,\"x\",2,", 1, {1, 2}, "x"},
        {"last cell without comma not stored", "1,\"x\",2", 1, {1, 0}, "x"},
        {"leading blanks and signs", " -7x,\"x\",+3,\r\n", 1, {-7, 3}, "x"},
        {"quote inside an unquoted cell ignored", "1\"2,\"x\",3,\r\n", 1, {12, 3}, "x"},
        {"comma inside quotes", "1,\"a,b\",2,\r\n", 1, {1, 2}, "a,b"},
    };
    for (const Case& c : cases) {
        Data_DataBase db = ThreeItems(3);
        // Record 0 is seeded with "old" so that an empty text cell shows it overwrote the text
        // instead of keeping it.
        db.types[0].records[0] = {{0, 0}, {"old"}};
        EXPECT_EQ(Parse(db, kHeader + c.body), c.rows) << c.what;
        EXPECT_EQ(db.types[0].records[0].ints, c.ints) << c.what;
        EXPECT_EQ(db.types[0].records[0].texts[0], c.text) << c.what;
        // Counting mode must report the same row count as storing.
        EXPECT_EQ(Parse(db, kHeader + c.body, 0, 1000, false), c.rows) << c.what << " (counting)";
    }
}

TEST_F(DBText, RowCounting) {
    Data_DataBase db = ThreeItems(10);
    const std::string five = kHeader + "1,\"a\",1,\r\n2,\"b\",2,\r\n3,\"c\",3,\r\n4,\"d\",4,\r\n5,\"e\",5,\r\n";
    EXPECT_EQ(Parse(db, five), 5);
    EXPECT_EQ(Parse(db, five, 0, 1000, false), 5);
    // These pin the count when no row follows a complete header: text with no line feed, including
    // empty text, counts 1, while text ending right after the header's line feed counts 0.
    EXPECT_EQ(Parse(db, "no line feed at all"), 1);
    EXPECT_EQ(Parse(db, ""), 1);
    EXPECT_EQ(Parse(db, kHeader), 0);  // ends right after a line feed

    db = ThreeItems(10);
    // With first 3 and limit 2, rows 1 and 2 go to records 3 and 4 and reading stops; record 5
    // keeps its initial 5.
    EXPECT_EQ(Parse(db, five, 3, 2), 2);
    EXPECT_EQ(db.types[0].records[3].ints[0], 1);
    EXPECT_EQ(db.types[0].records[4].ints[0], 2);
    EXPECT_EQ(db.types[0].records[5].ints[0], 5);  // untouched
    // A limit of 0 or below still yields 1 for the five-row text.
    for (std::int32_t limit : {0, -4}) EXPECT_EQ(Parse(db, five, 0, limit), 1);
    // Rows beyond the type's records are counted; their cells store nothing.
    db = ThreeItems(1);
    EXPECT_EQ(Parse(db, five), 5);
    // Counting rows past the end never adds records to the type.
    EXPECT_EQ(db.types[0].records.size(), 1u);
}

// A first record at the top of the int32 range: the row that fits is read
// and counted; a row after it would need a data number past the range: it
// ends the read, and storing reports it as a data number the type lacks.
TEST_F(DBText, RowsPastTheLargestDataNumberAreReportedNotWrapped) {
    const std::string one = kHeader + "1,\"a\",1,\r\n";
    const std::string two = one + "2,\"b\",2,\r\n";
    struct Case {
        const std::string* text;
        std::int32_t first;
        bool store;
        std::int32_t rows;
        std::size_t reports;
    };
    // Starting at INT32_MAX, the first row's data number 2147483647 fits, and the second would be
    // 2147483648. Storing stops there with one report and DBAccessErrorFlag 1, while counting
    // stops silently. Starting at INT32_MAX - 1, both rows fit.
    for (const Case& c : {Case{&one, INT32_MAX, true, 1, 0}, Case{&one, INT32_MAX, false, 1, 0},
                          Case{&two, INT32_MAX, true, 1, 1}, Case{&two, INT32_MAX, false, 1, 0},
                          Case{&two, INT32_MAX - 1, true, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.first << (c.store ? " store" : " count") << " rows " << c.rows);
        Data_DataBase db = ThreeItems(1);
        Reports().clear();
        DBAccessErrorFlag = 0;
        EXPECT_EQ(Parse(db, *c.text, c.first, 1000, c.store), c.rows);
        ASSERT_EQ(Reports().size(), c.reports);
        EXPECT_EQ(DBAccessErrorFlag, c.reports ? 1 : 0);
        if (c.reports) {
            // The message carries the data number as 2147483648, INT32_MAX + 1, not as a wrapped
            // negative value, along with the translated name of the database kind.
            EXPECT_NE(Reports()[0].message.find("2147483648"), std::string::npos) << Reports()[0].message;
            EXPECT_NE(Reports()[0].message.find(TranslateUIText(u"ユーザDB")), std::string::npos);
        }
        // Record 0 keeps its 5 because data numbers at the top of the range lie outside the
        // one-record type.
        EXPECT_EQ(db.types[0].records[0].ints[0], 5);  // untouched
    }
}

TEST_F(DBText, EncodingWithoutAByteOrderMark) {
    // Code page index 1 is the one the conversion below relies on.
    TextCodePageIndex = 1;
    Data_DataBase db = ThreeItems(1);
    // Shift-JIS bytes are not valid UTF-8: the texts are converted.
    EXPECT_EQ(Parse(db, "h\n1,\"\x82\xa0\",2,\r\n"), 1);
    EXPECT_EQ(db.types[0].records[0].texts[0], "あ");
    // The reader records that the image was not taken as UTF-8.
    EXPECT_EQ(gDataFileReader.utf8, 0);
    // Text that is valid UTF-8 but has no prefix comes through unchanged.
    EXPECT_EQ(Parse(db, "h\n1,\"あ\",2,\r\n"), 1);
    EXPECT_EQ(db.types[0].records[0].texts[0], "あ");
}

TEST_F(DBText, CodeMarkersAreCopiedWholeAndBadOnesEndTheWalk) {
    Data_DataBase db = ThreeItems(2);
    // The marker and its length byte 3 copy the next three bytes raw, so the comma and quote among
    // them end neither the cell nor the quoted part.
    EXPECT_EQ(Parse(db, kHeader + "1,\"a\x01\x03,\"b\",2,\r\n"), 1);
    EXPECT_EQ(db.types[0].records[0].texts[0], "a\x01\x03,\"b");
    // A marker at the start of a cell begins an unquoted cell.
    EXPECT_EQ(Parse(db, kHeader + "\x01\x02" "A,\"x\",2,\r\n"), 1);
    // A length byte of 0x80 or more, or one running past the end, stops.
    EXPECT_EQ(Parse(db, kHeader + "1,\"x\",2,\r\n3,\x01\x80,4,\r\n"), 2);
    // A length of 0x70 asks for more bytes than remain, so the walk stops and the parse returns 1.
    EXPECT_EQ(Parse(db, kHeader + "1,\x01\x70"), 1);
}

TEST_F(DBText, MissingNamesGiveEmptyHeaderCells) {
    Data_DataBase db = ThreeItems(1);
    db.typeInfos[0].itemNames = {"only"};
    std::string out;
    FormatDBTypeText(db, out, 0, 0, 1);
    // Names run short of the three items, so the missing ones export as empty quoted cells.
    EXPECT_EQ(out, "\xEF\xBB\xBF\"only\",\"\",\"\",\r\n5,\"ab\",-3,\r\n");
    db.typeInfos.clear();
    out.clear();
    // With no type info at all, every name is empty, and a count of 0 gives the header row alone.
    FormatDBTypeText(db, out, 0, 0, 0);
    EXPECT_EQ(out, "\xEF\xBB\xBF\"\",\"\",\"\",\r\n");
}

TEST_F(DBText, ExportOfMissingRecordsGoesThroughTheChecks) {
    const Data_DataBase db = ThreeItems(1);
    std::string out;
    // Data number 1 does not exist in a one-record type. Numeric cells come out as 0 and the text
    // as <<ERROR>>, and each of the three cells files a report.
    FormatDBTypeText(db, out, 0, 1, 1);
    EXPECT_EQ(out, kHeader + "0,\"<<ERROR>>\",0,\r\n");  // item defaults of InitDBTypeInfo: 0
    EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(DBText, PathsStayInsideTheGameFolder) {
    Data_DataBase db = ThreeItems(1);
    const std::string absolute = root_ + "/abs.csv";
    // A parent-relative path, an absolute path under the test root and a drive path are each
    // refused by export, and by import with a result of 0 and one report.
    for (const char* path : {"../escape.csv", absolute.c_str(), "C:\\x.csv"}) {
        EXPECT_FALSE(ExportDBTypeToFile(db, path, 0, 0, 1)) << path;
        Reports().clear();
        EXPECT_EQ(ImportDBTypeFromFile(db, path, 0, 0, 10, true), 0) << path;
        EXPECT_EQ(Reports().size(), 1u);
    }
    Reports().clear();
    // A missing file inside the folder gives one read-error report that names the file.
    EXPECT_EQ(ImportDBTypeFromFile(db, "none.csv", 0, 0, 10, true), 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, TranslateUIText(u"読み込みエラー"));
    EXPECT_EQ(Reports()[0].text2, FormatUIText(u"データファイル %s がありません", "none.csv"));
    // Export into a folder that does not exist fails.
    EXPECT_FALSE(ExportDBTypeToFile(db, "no/such/folder/x.csv", 0, 0, 1));
}

}  // namespace

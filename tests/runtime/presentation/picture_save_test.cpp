// Picture save records: the writer's layout and a round trip at the newest
// version, older layouts (the newest with the blocks a version lacks left
// out), erased and capture pictures dropped by a load, the reload of images,
// text sizes and figures, damaged sections refused without large
// allocations, texts cut for the save at a character boundary, and the count
// a save can carry.
#include <gtest/gtest.h>


#include "picture_test_util.h"
#include "picture_text_fonts.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_save.h"
#include "runtime/state/screen_state.h"

namespace {

using namespace runtime;
using data_test::Reports;

using Bytes = std::vector<std::uint8_t>;

// The section is written twice on the global cursor. The first pass's end position is kept, and
// the second pass must end there too. The returned bytes are the second pass's image up to that
// position.
Bytes WrittenSection(const Picture_List& list) {
    SaveDataCursor& c = gSaveDataCursor;
    c.BeginPass(true);
    WritePictureSection(list);
    const std::int32_t counted = c.position;
    c.BeginPass(false);
    WritePictureSection(list);
    EXPECT_EQ(c.position, counted);
    return Bytes(c.image.begin(), c.image.begin() + c.position);
}

// The cursor is pointed at the bytes and takes the given format version and text encoding flag.
// out is cleared first, so a failed read leaves no records from an earlier one.
bool ReadSection(const Bytes& bytes, std::int32_t version, Picture_List& out, bool reload, bool utf8 = true) {
    SaveDataCursor& c = gSaveDataCursor;
    c.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    c.formatVersion = static_cast<std::int16_t>(version);
    c.utf8 = utf8;
    out.Clear(false);
    return ReadPictureSave(out, reload);
}

// Every saved field with a value of its own.
Picture_State Filled(std::int32_t number, const std::string& name) {
    // Each int field in the list gets its own value counting up from 1000, so a field read from
    // the wrong place shows up as a mismatch. Fractional values check that a save keeps only the
    // integer part: -12.75 comes back as -12 and 150.9 as 150.
    Picture_State p;
    p.Number = number;
    p.SourceName = name;
    p.TargetAnchor = 4;
    p.IsFigure = 0;
    p.TargetX = -12.75;  // saved truncated toward zero
    p.TargetY = 34.5;
    p.DivisionsX = 2;
    p.DivisionsY = 1;
    p.TargetPattern = 2;
    p.TargetOpacity = 201;
    p.TargetBlend = 3;
    p.FramesLeft = 17;
    p.FramesTotal = 40;
    p.TargetZoomX = 150.9;
    p.TargetZoomY = -80.2;
    p.TargetAngle = 450;
    p.TargetColour = {1, -2, 3};
    p.StartColour = {-4, 5, -6};
    std::int32_t v = 1000;
    for (std::int32_t* f : {&p.ToneTarget, &p.ToneStart, &p.ToneLeft, &p.ToneFrames, &p.OffsetTargetX, &p.OffsetTargetY,
                            &p.OffsetStartX, &p.OffsetStartY, &p.OffsetLeft, &p.OffsetFrames, &p.PointZoomTargetX,
                            &p.PointZoomStartX, &p.PointZoomTargetY, &p.PointZoomStartY, &p.PointZoomLeft,
                            &p.PointZoomFrames, &p.PointZoomTarget, &p.PointZoomStart, &p.BlinkColour, &p.BlinkPeriod,
                            &p.BlinkCounter, &p.BlinkMode, &p.PulseZoomX, &p.PulseZoomY, &p.PulseCounter,
                            &p.PulsePeriod, &p.PulsePause, &p.AnimFirst, &p.AnimLast, &p.AnimCountdown,
                            &p.AnimInterval, &p.AnimMode, &p.AnimPattern, &p.ShapeParam, &p.OrbitTargetX,
                            &p.OrbitStartX, &p.OrbitTargetY, &p.OrbitStartY, &p.OrbitFrames, &p.OrbitLeft,
                            &p.ZoomFactorTargetX, &p.ZoomFactorStartX, &p.ZoomFactorTargetY, &p.ZoomFactorStartY,
                            &p.ZoomFactorFrames, &p.ZoomFactorLeft, &p.ExtraAngleTarget, &p.ExtraAngleStart,
                            &p.ExtraAngleFrames, &p.ExtraAngleLeft, &p.ExtraOpacityTarget, &p.ExtraOpacityStart,
                            &p.ExtraOpacityFrames, &p.ExtraOpacityLeft, &p.MovieTime, &p.MovieVolume, &p.MovieSpeed})
        *f = v++;
    p.MapLinked = 1;
    p.TiledFrame = 1;
    p.CornerMode = 1;
    p.TargetCornerX = {1.9, -2.9, 3, 4};
    p.TargetCornerY = {5, 6, 7, 8.5};
    p.ShownBy = {9, 10, 11, 12};
    p.MovedBy = {13, 14, 15, 16};
    p.ShapeKind = 2;
    p.ShapeFill = 0;
    p.NearestFilter = 1;
    p.MoviePlaying = 0;
    p.MovieLoop = 1;
    p.FilterRecords = {{0, 30, 1, 2, 3}, {3}};
    p.UseScreenMask = 1;
    p.ScreenshotSource = 0;
    p.CutOn = 1;
    p.CutX = 1;
    p.CutWidth = 5;
    p.CutY = 2;
    p.CutHeight = 6;
    p.Erased = 0;
    p.NoImage = 0;
    return p;
}

// The bytes of one record's blocks that a version lacks, left out. `at` is
// where the record starts, `length` its text length field.
Bytes OlderLayout(const Bytes& newest, std::size_t at, std::size_t length, std::int32_t version) {
    struct Block {
        std::int32_t from;
        std::size_t bytes;
    };
    const Block blocks[] = {{105, 72}, {107, 1},  {114, 34}, {115, 16}, {116, 20}, {117, 24},
                            {115, 24}, {118, 12}, {129, 84}, {135, 20}, {137, 0}};
    Bytes out(newest.begin(), newest.begin() + static_cast<std::ptrdiff_t>(at + 12 + length + 72));
    std::size_t pos = at + 12 + length + 72;
    for (const Block& b : blocks) {
        const std::size_t size = b.from == 137 ? newest.size() - pos : b.bytes;
        if (version >= b.from) out.insert(out.end(), newest.begin() + static_cast<std::ptrdiff_t>(pos),
                                          newest.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
    }
    return out;
}

// The library filter calls a reload makes: the graph and the filter type.
std::vector<std::pair<int, int>> g_refiltered;
// Installed through SetPictureFilterCall. Each call adds its graph and filter type to g_refiltered
// and returns 0.
int RecordRefilter(int graph, int type, const VuDav::GRAPHFILTER_ARGS*) {
    g_refiltered.emplace_back(graph, type);
    return 0;
}

// p.png is 60 x 40. TearDown detaches the cursor and sets its version and encoding back, so the
// next test starts from a fresh cursor.
class PictureSaveTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        PutBytes("Data/p.png", picture_test::Coded(60, 40));
        Reports().clear();
    }
    void TearDown() override {
        SetPictureFilterCall(nullptr);
        g_refiltered.clear();
        list_.Clear(false);
        gSaveDataCursor.Attach(nullptr, 0);
        gSaveDataCursor.formatVersion = kSaveFormatVersion;
        gSaveDataCursor.utf8 = true;
        PictureTest::TearDown();
    }
    Picture_List list_;
};

TEST_F(PictureSaveTest, TheNewestLayoutRoundTrips) {
    Picture_List source;
    source.Pictures.push_back(Filled(-5, "p.png"));
    Picture_State text;
    text.Number = 12;
    text.IsStringPicture = 1;
    text.Text.SourceText = std::string("a\x01\x02\x01", 4) + "b";  // a marker kept as it stands
    source.Pictures.push_back(text);
    const Bytes bytes = WrittenSection(source);

    // A record is 12 head bytes, then "p.png" with its zero (6), the fixed blocks, and a filter
    // count of 4. Each filter has a 4-byte length and its ints: 4 + 20 for {0, 30, 1, 2, 3} and 4
    // + 4 for {3}. The record ends with 28 bytes. The text record has 6 bytes of text and no
    // filters.
    const std::size_t first = 12 + 6 + 72 + 75 + 32 + 200 + 4 + (4 + 20) + (4 + 4) + 28;
    const std::size_t second = 12 + 6 + 72 + 75 + 32 + 200 + 4 + 28;
    ASSERT_EQ(bytes.size(), 2 + first + second);
    // The section starts with its record count, 2, as two little-endian bytes.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);
    // The head of the first record: number, the two bytes, the anchor, the
    // kind bytes, the text length with its zero, the text.
    const Bytes head(bytes.begin() + 2, bytes.begin() + 2 + 18);
    EXPECT_EQ(head, (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 4, 0, 0, 0, 6, 0, 'p', '.', 'p', 'n', 'g', 0}));
    // TargetX truncated toward zero.
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 24), (Bytes{0xF4, 0xFF, 0xFF, 0xFF}));

    // A read without reload is checked field by field against Filled, showing which values the
    // save keeps and which are reset.
    ASSERT_TRUE(ReadSection(bytes, 140, list_, false));
    EXPECT_FALSE(gSaveDataCursor.overrun);
    ASSERT_EQ(list_.Pictures.size(), 2u);
    const Picture_State& a = list_.Pictures[0];
    const Picture_State want = Filled(-5, "p.png");
    EXPECT_EQ(a.Number, -5);
    EXPECT_EQ(a.SourceName, "p.png");
    EXPECT_EQ(a.TargetX, -12);
    EXPECT_EQ(a.TargetY, 34);
    EXPECT_EQ(a.TargetZoomX, 150);
    EXPECT_EQ(a.TargetZoomY, -80);
    EXPECT_EQ(a.TargetAngle, 450);
    EXPECT_EQ(a.TargetColour, want.TargetColour);
    EXPECT_EQ(a.StartColour, want.StartColour);
    EXPECT_EQ(a.PointZoomStart, want.PointZoomStart);
    EXPECT_EQ(a.AnimPattern, want.AnimPattern);
    EXPECT_EQ(a.ExtraOpacityLeft, want.ExtraOpacityLeft);
    EXPECT_EQ(a.MovieSpeed, want.MovieSpeed);
    EXPECT_EQ(a.TargetCornerX, (std::array<double, 4>{1, -2, 3, 4}));
    EXPECT_EQ(a.TargetCornerY, (std::array<double, 4>{5, 6, 7, 8}));
    // The map numbers are not saved.
    EXPECT_EQ(a.ShownBy, (std::array<std::int32_t, 4>{-1, 10, 11, 12}));
    EXPECT_EQ(a.MovedBy, (std::array<std::int32_t, 4>{-1, 14, 15, 16}));
    EXPECT_EQ(a.FilterRecords, want.FilterRecords);
    EXPECT_EQ(a.CutHeight, 6);
    // MovieRestore comes back as 1 even though MoviePlaying was 0 when written.
    EXPECT_EQ(a.MovieRestore, 1);
    EXPECT_EQ(a.StartAnchor, 4);
    // Snapshot reads load no image and measure no text.
    EXPECT_EQ(a.GraphHandle, 0);
    EXPECT_EQ(a.NoImage, 1);
    const Picture_State& b = list_.Pictures[1];
    EXPECT_EQ(b.IsStringPicture, 1);
    EXPECT_EQ(b.Text.SourceText, text.Text.SourceText);
    EXPECT_EQ(b.CellWidth, 0);
    // SampleCount is 2 after reading two records.
    EXPECT_EQ(list_.SampleCount, 2);

    // Written again, the record is the same bytes.
    EXPECT_EQ(WrittenSection(list_).size(), bytes.size());
}

// Each version keeps the blocks from the earlier rows and adds its own. Version 136 starts no
// block, so it reads the same as 135. The read must stop exactly at the end of the bytes.
// ShownBy[3] comes back only once the blink block is present.
TEST_F(PictureSaveTest, OlderLayoutsLeaveTheirMissingBlocksAtDefaults) {
    Picture_List source;
    source.Pictures.push_back(Filled(3, "p.png"));
    const Bytes newest = WrittenSection(source);
    struct Case {
        std::int32_t version;
        bool tone, linked, corners, blink, pulse, anim, shape, orbit, movie, filters;
    } cases[] = {
        {104, false, false, false, false, false, false, false, false, false, false},
        {105, true, false, false, false, false, false, false, false, false, false},
        {107, true, true, false, false, false, false, false, false, false, false},
        {114, true, true, true, false, false, false, false, false, false, false},
        {115, true, true, true, true, false, false, false, false, false, false},
        {116, true, true, true, true, true, false, false, false, false, false},
        {117, true, true, true, true, true, true, false, false, false, false},
        {118, true, true, true, true, true, true, true, false, false, false},
        {129, true, true, true, true, true, true, true, true, false, false},
        {135, true, true, true, true, true, true, true, true, true, false},
        {136, true, true, true, true, true, true, true, true, true, false},
        {137, true, true, true, true, true, true, true, true, true, true},
    };
    const Picture_State want = Filled(3, "p.png");
    const Picture_State none;
    for (const Case& c : cases) {
        const Bytes bytes = OlderLayout(newest, 2, 6, c.version);
        ASSERT_TRUE(ReadSection(bytes, c.version, list_, false)) << c.version;
        EXPECT_FALSE(gSaveDataCursor.overrun) << c.version;
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size())) << c.version;
        ASSERT_EQ(list_.Pictures.size(), 1u);
        const Picture_State& p = list_.Pictures[0];
        EXPECT_EQ(p.TargetColour, want.TargetColour);
        EXPECT_EQ(p.ToneTarget, (c.tone ? want : none).ToneTarget) << c.version;
        EXPECT_EQ(p.PointZoomTarget, (c.tone ? want : none).PointZoomTarget) << c.version;
        EXPECT_EQ(p.MapLinked, (c.linked ? want : none).MapLinked) << c.version;
        EXPECT_EQ(p.CornerMode, (c.corners ? want : none).CornerMode) << c.version;
        EXPECT_EQ(p.BlinkMode, (c.blink ? want : none).BlinkMode) << c.version;
        EXPECT_EQ(p.ShownBy[3], (c.blink ? want : none).ShownBy[3]) << c.version;
        EXPECT_EQ(p.PulsePause, (c.pulse ? want : none).PulsePause) << c.version;
        EXPECT_EQ(p.AnimFirst, (c.anim ? want : none).AnimFirst) << c.version;
        EXPECT_EQ(p.ShapeKind, (c.shape ? want : none).ShapeKind) << c.version;
        EXPECT_EQ(p.ZoomFactorTargetX, (c.orbit ? want : none).ZoomFactorTargetX) << c.version;
        EXPECT_EQ(p.MovieVolume, (c.movie ? want : none).MovieVolume) << c.version;
        EXPECT_EQ(p.MovieRestore, c.movie ? 1 : 0) << c.version;
        EXPECT_EQ(p.FilterRecords.size(), (c.filters ? want : none).FilterRecords.size()) << c.version;
        EXPECT_EQ(p.CutOn, (c.filters ? want : none).CutOn) << c.version;
        // The start anchor follows the target only with the newest block.
        EXPECT_EQ(p.StartAnchor, c.filters ? 4 : 0) << c.version;
    }
}

// The text is 4 bytes plus its zero, so 5 is passed as the length to OlderLayout. A section not in
// UTF-8 is converted before 125, 125 itself converts without remapping the markers, and a UTF-8
// section at 124 is only remapped. The check on E3 81 82 confirms the conversion took place.
TEST_F(PictureSaveTest, OldTextsAreConvertedAndRemapped) {
    // A string picture whose text holds an old-layout marker (no length
    // byte) and a Shift_JIS character.
    const std::string oldText = std::string("\x82\xa0", 2) + std::string("\x01\x05", 2) + "x";
    Picture_List source;
    Picture_State p;
    p.Number = 1;
    p.IsStringPicture = 1;
    p.Text.SourceText = oldText;
    source.Pictures.push_back(p);
    const Bytes newest = WrittenSection(source);
    struct Case {
        std::int32_t version;
        bool utf8;
    } cases[] = {{124, false}, {125, false}, {124, true}, {104, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadSection(OlderLayout(newest, 2, oldText.size() + 1, c.version), c.version, list_, false, c.utf8));
        EXPECT_FALSE(gSaveDataCursor.overrun);
        ASSERT_EQ(list_.Pictures.size(), 1u);
        std::string want = c.utf8 ? oldText : CodedTextToUtf8(oldText, GameLocaleName());
        if (!c.utf8) {
            EXPECT_TRUE(want.starts_with("\xE3\x81\x82")) << c.version;
        }
        // Remapping applies only to versions below 125, and it runs on the text after conversion.
        if (c.version < 125) want = RemapTextCodeMarkers(want);
        EXPECT_EQ(list_.Pictures[0].Text.SourceText, want) << c.version << c.utf8;
    }
}

// A load drops erased records, records with an empty name that are not string pictures, and
// records with a positive ScreenshotSource. A string picture with no name is kept, and so are
// ScreenshotSource 0 and -1. This holds for both reload settings.
TEST_F(PictureSaveTest, ErasedEmptyAndCapturePicturesDoNotSurviveALoad) {
    Picture_List source;
    const struct {
        std::int32_t number;
        const char* name;
        std::uint8_t erased, string;
        std::int32_t screenshot;
        bool kept;
    } rows[] = {
        {1, "p.png", 0, 0, 0, true},   {2, "p.png", 1, 0, 0, false},          {3, "", 0, 0, 0, false},
        {4, "", 0, 1, 0, true},        {5, "<SCREENSHOT>", 0, 0, 2, false},   {6, "p.png", 0, 0, 1, false},
        {7, "p.png", 0, 0, -1, true},
    };
    for (const auto& r : rows) {
        Picture_State p;
        p.Number = r.number;
        p.SourceName = r.name;
        p.Erased = r.erased;
        p.IsStringPicture = r.string;
        p.ScreenshotSource = r.screenshot;
        source.Pictures.push_back(p);
    }
    const Bytes bytes = WrittenSection(source);
    for (bool reload : {false, true}) {
        // The name list is cleared before each read, so the count of 1 shows the capture name was
        // handed over once per read.
        ReleasedImageNames.clear();
        ASSERT_TRUE(ReadSection(bytes, 140, list_, reload));
        std::vector<std::int32_t> numbers;
        for (const Picture_State& p : list_.Pictures) numbers.push_back(p.Number);
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 4, 7})) << reload;
        // A dropped capture hands its name over like an erase.
        EXPECT_EQ(ReleasedImageNames.count("<SCREENSHOT>"), 1u);
        EXPECT_EQ(list_.SampleCount, 3);
    }
}

TEST_F(PictureSaveTest, AReloadBringsImagesTextSizesAndFiguresBack) {
    const picture_test::FixedWidthTextGuard fonts;
    // A reloaded text picture takes its speed, 77, from this setting. The value is set back to 120
    // at the end of the test.
    GameScreenState.messageSettings[0] = 77;
    Picture_List source;
    Picture_State image = Filled(1, "p.png");
    image.CutOn = 0;
    image.ShapeKind = -1;  // shapes take no filters
    source.Pictures.push_back(image);
    Picture_State cut = Filled(2, "p.png");
    cut.FilterRecords.clear();  // cut 5 x 6 of a 30 x 40 cell
    source.Pictures.push_back(cut);
    Picture_State text;
    text.Number = 3;
    text.IsStringPicture = 1;
    text.Text.SourceText = "abc\nd";
    source.Pictures.push_back(text);
    Picture_State shape;
    shape.Number = 4;
    shape.IsFigure = 1;
    shape.SourceName = "<SQUARE>";
    shape.DivisionsX = 30;
    shape.DivisionsY = 45;
    source.Pictures.push_back(shape);
    Picture_State frame = shape;
    frame.Number = 5;
    frame.SourceName = "p.png";
    source.Pictures.push_back(frame);
    Picture_State zero;  // divisions below 1 only come from a damaged save
    zero.Number = 6;
    zero.SourceName = "p.png";
    zero.DivisionsX = 0;
    zero.DivisionsY = -3;
    source.Pictures.push_back(zero);
    Picture_State missing;
    missing.Number = 7;
    missing.SourceName = "gone.png";
    source.Pictures.push_back(missing);

    const Bytes bytes = WrittenSection(source);
    SetPictureFilterCall(&RecordRefilter);
    // A snapshot read filters nothing; the live read filters each image
    // again, in order, on a copy of its own.
    ASSERT_TRUE(ReadSection(bytes, 140, list_, false));
    EXPECT_TRUE(g_refiltered.empty());
    // With reload, the filters run again in record order on the picture's own filter graph. Record
    // {0, ...} becomes the HSB filter and {3} the invert filter. The cell is 60 / 2 x 40 / 1 = 30
    // x 40.
    ASSERT_TRUE(ReadSection(bytes, 140, list_, true));
    EXPECT_FALSE(gSaveDataCursor.overrun);
    ASSERT_EQ(list_.Pictures.size(), 7u);
    const Picture_State& a = list_.Pictures[0];
    ASSERT_NE(a.FilterGraphHandle, -1);
    EXPECT_EQ(a.GraphHandle, a.FilterGraphHandle);
    EXPECT_NE(a.UnfilteredGraphHandle, -1);
    EXPECT_EQ(g_refiltered, (std::vector<std::pair<int, int>>{{a.FilterGraphHandle, VuDav::GRAPHFILTER_HSB},
                                                              {a.FilterGraphHandle, VuDav::GRAPHFILTER_INVERT}}));
    EXPECT_EQ(a.FilterRecords, (std::vector<std::vector<std::int32_t>>{{0, 30, 1, 2, 3}, {3}}));
    EXPECT_EQ(a.NoImage, 0);
    EXPECT_EQ(a.PatternHandles.size(), 2u);
    EXPECT_EQ(a.StartCellWidth, 30);
    EXPECT_EQ(a.StartCellHeight, 40);
    EXPECT_EQ(a.CellWidth, 30);
    const Picture_State& b = list_.Pictures[1];
    // The cut record takes its cut size, 5 x 6, as its cell, not 30 x 40.
    EXPECT_EQ(b.CellWidth, 5);
    EXPECT_EQ(b.StartCellWidth, 5);
    EXPECT_EQ(b.CellHeight, 6);
    const Picture_State& t = list_.Pictures[2];
    EXPECT_EQ(t.NoImage, 0);
    EXPECT_EQ(t.Text.Speed, 77);
    Message_Text same;
    same.Construct();
    same.SourceText = "abc\nd";
    std::int32_t w = 0, h = 0;
    MeasureMessageText(same, &w, &h);
    same.Destroy();
    EXPECT_GT(w, 0);
    // The text picture's cell must match a measure of the same text made apart from the picture.
    EXPECT_EQ(t.CellWidth, w);
    EXPECT_EQ(t.StartCellWidth, w);
    EXPECT_EQ(t.CellHeight, h);
    const Picture_State& s = list_.Pictures[3];
    EXPECT_EQ(s.NoImage, 0);
    // A plain square figure gets no graph, but it is still marked as having an image.
    EXPECT_EQ(s.GraphHandle, 0);
    EXPECT_EQ(s.DivisionsX, 30);
    const Picture_State& f = list_.Pictures[4];
    EXPECT_EQ(f.NoImage, 0);
    EXPECT_EQ(f.PatternHandles.size(), 9u);
    EXPECT_EQ(f.DivisionsX, 30);
    EXPECT_EQ(f.DivisionsY, 45);
    const Picture_State& z = list_.Pictures[5];
    EXPECT_EQ(z.NoImage, 0);
    // Divisions below 1 load the whole 60-pixel image as one cell and keep the divisions as they
    // were read.
    EXPECT_EQ(z.PatternHandles.size(), 1u);
    EXPECT_EQ(z.StartCellWidth, 60);
    EXPECT_EQ(z.DivisionsX, 0);
    EXPECT_EQ(z.DivisionsY, -3);
    // A file that is gone is reported; the picture stays without an image.
    const Picture_State& m = list_.Pictures[6];
    EXPECT_EQ(m.NoImage, 1);
    EXPECT_EQ(m.GraphHandle, 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].text2.find("gone.png"), std::string::npos);
    GameScreenState.messageSettings[0] = 120;
}

// Every prefix shorter than the whole section sets the overrun flag. In the second part, counts
// and lengths are overwritten at fixed offsets: q is where the first record's fixed blocks begin,
// and filterCount is that record's filter count.
TEST_F(PictureSaveTest, DamagedSectionsAreRefusedSafely) {
    Picture_List source;
    source.Pictures.push_back(Filled(1, "p.png"));
    source.Pictures.push_back(Filled(2, "p.png"));
    const Bytes whole = WrittenSection(source);
    constexpr std::size_t kAny = SIZE_MAX;
    // Cut anywhere: the flag is set for every cut but the whole section.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        ReadSection(part, 140, list_, false);
        EXPECT_EQ(gSaveDataCursor.overrun, size < whole.size()) << size;
    }
    // Hostile counts and lengths, each written into a copy of the section.
    const std::size_t q = 2 + 12 + 6;
    const std::size_t filterCount = q + 72 + 75 + 32 + 200;
    const auto with = [&](std::size_t at, std::vector<std::uint8_t> value) {
        Bytes b = whole;
        std::copy(value.begin(), value.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool result, overrun;
        std::size_t pictures;  // kAny: what the records after a damaged one read is not pinned
    } cases[] = {
        {"picture count 32767", with(0, {0xFF, 0x7F}), false, true, 0},
        {"negative picture count", with(0, {0x00, 0x80}), false, false, 0},
        {"one picture too many", with(0, {3, 0}), false, true, 0},
        {"text length 0", with(12, {0, 0}), true, true, kAny},
        {"negative text length", with(12, {0xFF, 0xFF}), true, true, kAny},
        {"text length past the end", with(12, {0xFF, 0x7F}), true, true, kAny},
        {"filter count 2^31-1", with(filterCount, {0xFF, 0xFF, 0xFF, 0x7F}), true, true, 2},
        {"negative filter count", with(filterCount, {0, 0, 0, 0x80}), true, true, 2},
        {"filter length 2^31-1", with(filterCount + 4, {0xFF, 0xFF, 0xFF, 0x7F}), true, true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadSection(c.bytes, 140, list_, false), c.result) << c.what;
        EXPECT_EQ(gSaveDataCursor.overrun, c.overrun) << c.what;
        if (c.pictures != kAny) {
            EXPECT_EQ(list_.Pictures.size(), c.pictures) << c.what;
        }
        // Whatever the damage, no record keeps more than the two filter records that were written.
        for (const Picture_State& p : list_.Pictures) EXPECT_LE(p.FilterRecords.size(), 2u) << c.what;
    }
    // Fewer than two bytes.
    EXPECT_FALSE(ReadSection(Bytes{1}, 140, list_, false));
    EXPECT_TRUE(gSaveDataCursor.overrun);
}

// A saved text keeps at most 32,766 bytes, and its length field counts the zero that ends it. "a"
// followed by three-byte characters stops at 1 + 3 * 10921 = 32764, because the next character
// would end at 32767. A marker that crosses the limit is dropped whole, so the cut falls before
// it.
TEST_F(PictureSaveTest, LongTextsAreCutAtACharacterBoundary) {
    std::string wide = "a";
    while (wide.size() < 40000) wide += "\xE3\x81\x82";  // three bytes each
    std::string marked(32764, 'x');
    marked += std::string("\x01\x03\x0F\x10", 4) + "yyyy";  // a marker across the limit
    struct Case {
        std::string text;
        std::size_t kept;
    } cases[] = {
        {wide, 32764},
        {marked, 32764},
        {std::string(32766, 'z'), 32766},
        {std::string(32767, 'z'), 32766},
        {"", 0},
    };
    for (const Case& c : cases) {
        Picture_List source;
        Picture_State p;
        p.Number = 1;
        p.IsStringPicture = 1;
        p.Text.SourceText = c.text;
        source.Pictures.push_back(p);
        const Bytes bytes = WrittenSection(source);
        // The text length is read as a little-endian 16-bit value at bytes 12 and 13 of the
        // section: past the 2-byte count, 10 bytes into the record.
        const std::size_t length = bytes[2 + 10] | (bytes[2 + 11] << 8);
        EXPECT_EQ(length, c.kept + 1);
        EXPECT_EQ(bytes[2 + 12 + c.kept], 0);
        ASSERT_TRUE(ReadSection(bytes, 140, list_, false));
        EXPECT_FALSE(gSaveDataCursor.overrun);
        ASSERT_EQ(list_.Pictures.size(), 1u);
        EXPECT_EQ(list_.Pictures[0].Text.SourceText, c.text.substr(0, c.kept));
    }
    // Each cut is logged once, from the pass that stores the bytes.
    const std::string log = Get("Game_ErrorLog.txt");
    std::size_t entries = 0;
    for (std::size_t at = log.find("32764"); at != std::string::npos; at = log.find("32764", at + 1)) ++entries;
    EXPECT_EQ(entries, 2u) << log;
}

TEST_F(PictureSaveTest, ASaveCarriesAtMost32767Pictures) {
    Picture_List source;
    // 32,768 records are written, and the size shows that only 32,767 of them went into the
    // section.
    source.Pictures.resize(32768);
    for (std::size_t i = 0; i < source.Pictures.size(); ++i) {
        source.Pictures[i].Number = static_cast<std::int32_t>(i);
        source.Pictures[i].SourceName = "p.png";
    }
    SaveDataCursor& c = gSaveDataCursor;
    c.BeginPass(true);
    WritePictureSection(source);
    // With "p.png" each record is 429 bytes. The minimum for version 140 is 5 bytes less, leaving
    // 1 byte of text, just its zero. Version 104 has only the 12-byte head, 1 byte of text and 72
    // bytes.
    const std::int64_t record = 12 + 6 + 72 + 75 + 32 + 200 + 4 + 28;
    EXPECT_EQ(c.position, 2 + 32767 * record);
    EXPECT_EQ(MinimumPictureRecordBytes(140), record - 5);
    EXPECT_EQ(MinimumPictureRecordBytes(104), 12 + 1 + 72);
}

}  // namespace

// The one-colour shapes on the device: the pixels each covers, the
// vertices the batch receives, the refusals and the span calibration.
#include <string>
#include <vector>

#include "d3d9_draw_fixture.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_shape.h"
#include "vudav/d3d9/d3d9_state_cache.h"

namespace d3d9_backend_test {
namespace {

class D3d9Shapes : public D3d9DrawTest {
protected:
    void SetUp() override {
        // Both span ends are set to -0.5, the left value that the calibration settles on for this
        // device, so that the coverage tests do not depend on calibration.
        D3d9DrawTest::SetUp();
        D3D9SpanEndOffsets = {-0.5f, -0.5f};
        ClearTarget();
    }
    // The half-width of each covered row around column cx (-1: empty row).
    static std::vector<int> HalfWidths(const std::vector<std::string>& rows, int cx) {
        // For each row, the first and last '#' must lie the same distance from cx, and that
        // distance is recorded. For example, columns 28–32 around 30 give 2. A gap inside a row
        // goes unnoticed.
        std::vector<int> out;
        for (const std::string& r : rows) {
            const auto first = r.find('#');
            if (first == std::string::npos) {
                out.push_back(-1);
                continue;
            }
            const auto last = r.rfind('#');
            EXPECT_EQ(static_cast<int>(cx - first), static_cast<int>(last - cx)) << r;
            out.push_back(static_cast<int>(last) - cx);
        }
        return out;
    }
};

TEST_F(D3d9Shapes, FilledCirclesAndEllipsesCoverTheirRowsOnce) {
    struct Case {
        const char* name;
        int rx, ry;  // equal: the circle body
        std::vector<int> halfWidths;  // rows cy - ry .. cy + ry
    };
    const Case cases[] = {
        {"radius 0", 0, 0, {0}},
        {"radius 1", 1, 1, {0, 1, 0}},
        {"ellipse 10 x 5", 10, 5, {2, 6, 8, 9, 10, 10, 10, 9, 8, 6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        if (c.rx == c.ry)
            ASSERT_EQ(Graphics_D3D9_Draw2DCircle(30, 30, c.rx, 0xFFFFFF, 1), 0);
        else
            ASSERT_EQ(Graphics_D3D9_Draw2DOval(30, 30, c.rx, c.ry, 0xFFFFFF, 1), 0);
        // Coverage's end row is exclusive, so rows 30 − ry − 1 through 30 + ry + 1 are read: one
        // empty row on each side of the shape, which is what the two -1 entries stand for.
        const auto rows = Coverage(0, 30 - c.ry - 1, 60, 30 + c.ry + 2);
        std::vector<int> want = c.halfWidths;
        want.insert(want.begin(), -1);
        want.push_back(-1);
        EXPECT_EQ(HalfWidths(rows, 30), want);
    }
}

TEST_F(D3d9Shapes, AFilledCircleAboveTheDrawAreaDrawsOnlyItsRowsInside) {
    // The draw area starts at row 10. The circle's rows 4–20 are then cut to 10–20, and the area
    // is restored before reading back.
    GraphicsDrawState.DrawArea = {0, 10, 640, 40};
    ASSERT_EQ(Graphics_D3D9_Draw2DCircle(30, 12, 8, 0xFFFFFF, 1), 0);
    GraphicsDrawState.DrawArea = {0, 0, 640, 480};
    const auto rows = Coverage(0, 0, 60, 24);
    for (int y = 0; y < 24; ++y) {
        const bool covered = rows[static_cast<std::size_t>(y)].find('#') != std::string::npos;
        EXPECT_EQ(covered, y >= 10 && y <= 20) << "row " << y;
    }
}

TEST_F(D3d9Shapes, TheBoxOutlineCoversItsBorderInEitherCornerOrder) {
    const std::vector<std::string> want = {
        "..........##########....",
        "..........#........#....",
        "..........#........#....",
        "..........#........#....",
        "..........##########....",
        "........................",
    };
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ClearTarget();
        ASSERT_EQ(swapped ? Graphics_D3D9_Draw2DBoxOutline(20, 10, 10, 15, 0xFFFFFF)
                          : Graphics_D3D9_Draw2DBoxOutline(10, 10, 20, 15, 0xFFFFFF),
                  0);
        // Corners (10,10) and (20,15) give columns 10–19 and rows 10–14, so the right and bottom
        // edges are exclusive, with the x corners in either order.
        EXPECT_EQ(Coverage(0, 10, 24, 16), want);
    }
}

TEST_F(D3d9Shapes, FilledBoxesAndLinesCoverTheirPixels) {
    struct Case {
        const char* name;
        int kind;  // 0 box, 1 line
        int x1, y1, x2, y2;
        std::vector<std::string> want;  // columns 0-7, rows 0-3
    };
    const Case cases[] = {
        {"box", 0, 2, 1, 5, 3, {"........", "..###...", "..###...", "........"}},
        {"box, corners swapped", 0, 5, 3, 2, 1, {"........", "..###...", "..###...", "........"}},
        {"box clipped away", 0, -5, -5, 0, 0, {"........", "........", "........", "........"}},
        {"line right", 1, 1, 2, 6, 2, {"........", "........", ".#####..", "........"}},
        {"line left", 1, 6, 2, 1, 2, {"........", "........", "..#####.", "........"}},
        {"line down", 1, 3, 0, 3, 3, {"...#....", "...#....", "...#....", "........"}},
        {"line of one point", 1, 3, 1, 3, 1, {"........", "........", "........", "........"}},
    };
    // Boxes cover columns x1 to x2 − 1 and rows y1 to y2 − 1 in either corner order. Lines leave
    // out their end point in either direction, so a one-point line draws nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        ASSERT_EQ(c.kind == 0 ? Graphics_D3D9_Draw2DFillBox(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF)
                              : Graphics_D3D9_Draw2DLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF),
                  0);
        EXPECT_EQ(Coverage(0, 0, 8, 4), c.want);
    }
}

TEST_F(D3d9Shapes, LineEndsStopATenthShortOfTheEndPoint) {
    struct Case {
        int x1, y1, x2, y2;
        float endX, endY;
    };
    for (const Case c : {Case{0, 5, 10, 5, 9.9f, 5.0f}, Case{10, 5, 0, 5, 0.1f, 5.0f}, Case{3, 0, 3, 8, 3.0f, 7.9f},
                         Case{3, 8, 3, 0, 3.0f, 0.1f}, Case{0, 0, 4, 3, 4.0f, 3.0f}}) {
        // Flushing first makes VertexCount count this line's vertices alone.
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_EQ(Graphics_D3D9_Draw2DLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF), 0);
        ASSERT_EQ(D3D9VertexBatch.VertexCount, 2);
        float end[2];
        // The last vertex starts 20 bytes before the write pointer, and its first two floats are x
        // and y. The diagonal case keeps its exact end point, so the tenth is taken off only on
        // horizontal and vertical lines.
        std::memcpy(end, D3D9VertexBatch.WritePointer - 20, sizeof end);
        EXPECT_FLOAT_EQ(end[0], c.endX);
        EXPECT_FLOAT_EQ(end[1], c.endY);
    }
}

TEST_F(D3d9Shapes, TrianglesCoverTheSamePixelsInEitherWindingUnderEveryCullMode) {
    std::vector<std::string> first;
    for (const int cull : {0, 1, 2}) {
        for (const bool clockwise : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cull " << cull << (clockwise ? " clockwise" : " counter-clockwise"));
            GraphicsDrawState.CullMode = cull;
            ClearTarget();
            ASSERT_EQ(clockwise ? Graphics_D3D9_Draw2DTriangle(2, 2, 20, 4, 8, 14, 0xFFFFFF, 1)
                                : Graphics_D3D9_Draw2DTriangle(2, 2, 8, 14, 20, 4, 0xFFFFFF, 1),
                      0);
            const auto rows = Coverage(0, 0, 24, 16);
            if (first.empty()) first = rows;
            // Every cull mode and both windings must match the first coverage. Row 8 must hold at
            // least one '#', so an all-empty result cannot pass.
            EXPECT_EQ(rows, first);
        }
    }
    EXPECT_NE(std::count(first[8].begin(), first[8].end(), '#'), 0);
}

TEST_F(D3d9Shapes, OutlinesAndQuadranglesDrawAsTheirPrimitives) {
    Trace();
    ASSERT_EQ(Graphics_D3D9_Draw2DTriangle(2, 2, 20, 4, 8, 14, 0xFFFFFF, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    ASSERT_EQ(Graphics_D3D9_Draw2DQuadF(2, 2, 20, 2, 20, 10, 2, 10, 0xFFFFFF, 1), 0);
    ASSERT_EQ(Graphics_D3D9_Draw2DQuadF(2, 2, 20, 2, 20, 10, 2, 10, 0xFFFFFF, 0), 0);
    ASSERT_EQ(Graphics_D3D9_Draw2DCircle(30, 30, 5, 0xFFFFFF, 0), 0);
    // Each shape's primitive ends up as its own draw, giving four entries. For the circle outline
    // only the leading field is checked.
    const auto draws = Draws(Trace());
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0], "2 3 20");
    EXPECT_EQ(draws[1], "5 2 20");
    EXPECT_EQ(draws[2], "3 4 20");
    EXPECT_EQ(draws[3].substr(0, 2), "1 ") << "the outline's points";
}

TEST_F(D3d9Shapes, BadThicknessesAndRadiiAreRefusedWithNothingDrawn) {
    Trace();
    // A thickness of 1 for the thick circle, a thickness of 0 for the thick oval, a zero x radius,
    // and a thickness of 40 on a radius-3 oval are all refused.
    EXPECT_EQ(Graphics_D3D9_Draw2DCircleThick(30, 30, 10, 0xFFFFFF, 1), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DOvalThick(30, 30, 10, 5, 0xFFFFFF, 0), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DOval(30, 30, 0, 5, 0xFFFFFF, 1), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DOvalThick(30, 30, 3, 3, 0xFFFFFF, 40), -1) << "the span builder fails";
    EXPECT_TRUE(Draws(Trace()).empty());
    // Negative radii count by their size; a ring far wider than the draw area
    // is clipped to it.
    ASSERT_EQ(Graphics_D3D9_Draw2DOval(30, 30, -10, -5, 0xFFFFFF, 1), 0);
    // Rows 25–35 are the eleven rows of the 10 by 5 ellipse, matching the filled-ellipse case.
    EXPECT_EQ(HalfWidths(Coverage(0, 25, 60, 36), 30), (std::vector<int>{2, 6, 8, 9, 10, 10, 10, 9, 8, 6, 2}));
    ASSERT_EQ(Graphics_D3D9_Draw2DCircleThick(30, 30, 100000, 0xFFFFFF, 199990), 0);
    EXPECT_EQ(Coverage(0, 0, 4, 1)[0], "####");
}

TEST_F(D3d9Shapes, BlendModesOutsideTheTableAreRefusedWithNothingDrawn) {
    struct Case {
        int mode, custom1;
    };
    // Modes 33 and -1, and mode 32 with CustomBlend[1] set to 11, must be refused by each shape.
    // DrawSettingsChanged is set so that the new mode is picked up.
    for (const Case c : {Case{33, 0}, Case{-1, 0}, Case{32, 11}}) {
        SCOPED_TRACE(c.mode);
        GraphicsDrawState.BlendMode = c.mode;
        GraphicsDrawState.CustomBlend[1] = c.custom1;
        DrawSettingsChanged = 1;  // as the front end's setters mark it
        Trace();
        EXPECT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 8, 8, 0xFFFFFF), -1);
        EXPECT_EQ(Graphics_D3D9_Draw2DCircle(20, 20, 5, 0xFFFFFF, 1), -1);
        EXPECT_EQ(Graphics_D3D9_Draw2DQuadF(0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1), -1);
        EXPECT_EQ(Graphics_D3D9_Draw2DLine(0, 0, 8, 8, 0xFFFFFF), -1);
        // The flush makes any vertices that were batched despite the refusal show up in the trace.
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_TRUE(Draws(Trace()).empty());
    }
    GraphicsDrawState.BlendMode = 0;
    GraphicsDrawState.CustomBlend[1] = 0;
    DrawSettingsChanged = 1;
    ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 8, 8, 0xFFFFFF), 0) << "a valid mode draws again";
    EXPECT_EQ(Coverage(0, 0, 8, 1)[0], "########");
}

TEST_F(D3d9Shapes, AThickCircleLeavesItsHole) {
    ASSERT_EQ(Graphics_D3D9_Draw2DCircleThick(30, 30, 10, 0xFFFFFF, 3), 0);
    const auto rows = Coverage(0, 30, 60, 31);
    // The centre row from column 19 onward: three covered pixels on each side of the 17-pixel
    // hole.
    EXPECT_EQ(rows[0].substr(19, 23), "###.................###");
}

// ---- the span calibration ----

int g_failAttempts = 0;  // attempts below this read as failed

std::uint32_t FailFirstAttempts(std::uint32_t value, int x, int, int attempt) {
    // For attempts below g_failAttempts, column 5 reads white, so that attempt looks failed. All
    // other pixels, and every later attempt, read their true value.
    if (attempt < g_failAttempts) return x == 5 ? 0xFFFFFF : value;
    return value;
}

TEST_F(D3d9Shapes, TheCalibrationSettlesTheLeftSpanEnd) {
    struct Case {
        const char* name;
        int failAttempts;
        int background;
        float left;
    };
    // With no failed attempt, the left end settles at -0.5, after one failed attempt at -0.1, and
    // after two at 0. A non-black background also gives 0. The right end stays at -0.5 in every
    // case.
    const Case cases[] = {
        {"this device's pixel centres", 0, 0, -0.5f},
        {"the first test fails", 1, 0, -0.1f},
        {"both fail", 2, 0, 0.0f},
        {"a background that is not black", 0, 0x40, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_failAttempts = c.failAttempts;
        SetD3D9CalibrationReadHookForTesting(&FailFirstAttempts);
        ScreenSettings.BackgroundRed = ScreenSettings.BackgroundGreen = ScreenSettings.BackgroundBlue = c.background;
        ClearTarget();
        // For the grey case, the target is cleared to the same grey that the background settings
        // name.
        if (c.background) D3D9DeviceData.Device->Clear(0, nullptr, host::D3DCLEAR_TARGET, 0x404040, 1.0f, 0);
        ASSERT_EQ(Graphics_D3D9_CompleteSetup(), 0);
        EXPECT_FLOAT_EQ(D3D9SpanEndOffsets.Left, c.left);
        EXPECT_FLOAT_EQ(D3D9SpanEndOffsets.Right, -0.5f);
        const auto wiped = Coverage(5, 5, 28, 28);
        // Coverage marks pixels that are not black, so a wiped area reads as all '.' on a black
        // background and all '#' on the grey one.
        for (const std::string& row : wiped)
            EXPECT_EQ(row, std::string(23, c.background ? '#' : '.')) << "the test is wiped";
    }
    // The hook and the background are reset so that later tests calibrate against black with true
    // reads.
    SetD3D9CalibrationReadHookForTesting(nullptr);
    ScreenSettings.BackgroundRed = ScreenSettings.BackgroundGreen = ScreenSettings.BackgroundBlue = 0;
}

}  // namespace
}  // namespace d3d9_backend_test

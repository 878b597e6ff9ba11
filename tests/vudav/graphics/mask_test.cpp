// Mask screens: the screen mask and its fill, Mask images and their
// stamping modes, the masked-draw bracket with its nesting, the mask
// growing with the draw target, graph draws of every kind through the
// mask, the pending masked draw and who closes it, device resets, and Mask
// images loaded by async jobs.
#include "vudav/graphics/mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/soft_backend.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

// RGB pictures whose blue channel carries the wanted mask bytes and whose
// red and green differ from it, so a mask that read another channel shows.
std::vector<std::uint8_t> BluePng(int width, int height, const std::vector<int>& blue) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    // Colour type 2 is PNG truecolour, three samples per pixel, in the order red, green, blue.
    png.ColorType = 2;
    // Red is 255 - b, which never equals b, and green is fixed at 7. Bytes read from the wrong
    // channel therefore differ from the wanted ones, except green when b is 7.
    for (const int b : blue) png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>(255 - b), 7, static_cast<std::uint16_t>(b)});
    return writers::WritePngBytes(png);
}

std::uint32_t PixelAt(const MEMIMG* image, int x, int y) {
    // Copies BytesPerPixel bytes into a zeroed 32-bit value, so a 16-bit pixel comes back in the
    // low bytes on a little-endian host and compares directly with kOld and kNew.
    const int bytes = image->Base->ColorData->BytesPerPixel;
    std::uint32_t value = 0;
    // y is widened before multiplying by the pitch so the row offset is not computed in int.
    std::memcpy(&value, image->Pixels + static_cast<std::ptrdiff_t>(y) * image->Base->Pitch + x * bytes, bytes);
    return value;
}

// A draw as the front end brackets it: a fill of the rectangle into where
// drawing lands, between the begin and the end.
void MaskedFill(const host::RECT& r, std::uint32_t value) {
    BeginScreenMaskDraw(r.left, r.top, r.right, r.bottom);
    // Fills the image drawing goes to, not the screen. As the growth test shows, that is the mask
    // work image while masking is on and the target otherwise, so the end call decides what
    // reaches the screen.
    MemImg_FillRect(SoftBackend_GetDrawImage(), &r, value);
    EndScreenMaskDraw(r.left, r.top, r.right, r.bottom);
}

std::vector<std::uint8_t> MaskBytes() {
    int w = 0, h = 0, pitch = 0;
    const std::uint8_t* buffer = GetScreenMaskBuffer(&w, &h, &pitch);
    std::vector<std::uint8_t> out;
    // Copies w bytes of each of h rows and skips the pitch padding; when there is no mask buffer
    // the result is empty.
    for (int y = 0; buffer && y < h; ++y) out.insert(out.end(), buffer + y * pitch, buffer + y * pitch + w);
    return out;
}

// Used to show that no Mask image handle is left after loads, failures and deletions.
int MaskHandleCount() { return GetHandleTypeTable(HANDLE_TYPE_MASK_SCREEN)->Num; }

// Both fit in 16 bits, so PixelAt returns them unchanged at depth 16 and at depth 32.
constexpr std::uint32_t kOld = 0x1111, kNew = 0x2222;

class MaskScreens : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        SetStreamFunctionsWide(nullptr);
    }
    // The back screen filled with kOld.
    static MEMIMG* Screen() {
        MEMIMG* screen = SoftBackend_GetTargetImage();
        // A null rectangle fills the whole image; tests expect kOld everywhere a draw did not
        // reach.
        if (screen) MemImg_FillRect(screen, nullptr, kOld);
        return screen;
    }
    // Returns the handle, or a negative value when loading fails, which callers assert against.
    static int MaskFromPng(int width, int height, const std::vector<int>& blue) {
        const std::vector<std::uint8_t> bytes = BluePng(width, height, blue);
        return LoadMaskImageFromMem(bytes.data(), bytes.size());
    }
};

// ---- the fill and what it lets through ----

TEST_F(MaskScreens, DrawingChangesOnlyPixelsWhoseMaskByteIsZero) {
    struct Case {
        const char* name;
        int fill;
        int use;
        bool stampOpening;  // a 4 x 4 Mask image of zeros ANDed in at (10, 10)
    };
    const Case cases[] = {
        {"filled closed", 1, 1, false},
        {"filled open", 0, 1, false},
        {"masking off", 1, 0, false},
        {"closed but for a stamped opening", 1, 1, true},
    };
    // Right and bottom are exclusive, so the draw covers x 4..29 and y 4..19.
    const host::RECT drawn{4, 4, 30, 20};
    for (const int depth : {16, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth));
            ASSERT_EQ(StartOnSoftware(64, 48, depth), 0);
            MEMIMG* screen = Screen();
            ASSERT_NE(screen, nullptr);
            ASSERT_EQ(CreateScreenMask(), 0);
            EXPECT_EQ(GetUseScreenMaskFlag(), 1);  // made switched on
            // Fill 1 closes every pixel with 0xFF bytes and fill 0 opens every pixel with 0 bytes,
            // as the next test shows.
            ASSERT_EQ(FillScreenMask(c.fill), 0);
            if (c.stampOpening) {
                const int opening = MaskFromPng(4, 4, std::vector<int>(16, 0));
                ASSERT_GE(opening, 0);
                // Mode 0 ANDs, so sixteen zero bytes open a 4 x 4 hole at (10, 10) in a closed
                // mask.
                ASSERT_EQ(DrawMaskImageToScreenMask(10, 10, opening, 0), 0);
            }
            ASSERT_EQ(SetUseScreenMaskFlag(c.use), 0);
            MaskedFill(drawn, kNew);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool inDraw = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
                    const bool inOpening = c.stampOpening && x >= 10 && x < 14 && y >= 10 && y < 14;
                    // A pixel changes only inside the draw, and only where masking is off, the
                    // mask is open, or the hole covers it. In the stamped case (12, 12) changes
                    // but (20, 12) does not.
                    const bool open = !c.use || !c.fill || inOpening;
                    ASSERT_EQ(PixelAt(screen, x, y), inDraw && open ? kNew : kOld) << x << "," << y;
                }
            // Clean ends graphics, so the next case can start again at its own depth.
            Clean();
        }
    }
}

TEST_F(MaskScreens, TheFillCoversTheDrawTargetsRows) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(FillScreenMask(1), 0);
    // After fill 1 there are exactly 64 x 48 bytes, all 0xFF, so the mask matches the draw
    // target's size.
    EXPECT_EQ(MaskBytes(), std::vector<std::uint8_t>(64 * 48, 0xFF));
    ASSERT_EQ(FillScreenMask(0), 0);
    EXPECT_EQ(MaskBytes(), std::vector<std::uint8_t>(64 * 48, 0));
}

// ---- stamping ----

TEST_F(MaskScreens, StampingModesAndClipping) {
    // Stamped first with mode 2 at the same place, then the image under
    // test with the mode of the case.
    const std::vector<int> base(8, 0x3C);
    // Every byte differs from the base 0x3C, so AND, OR and copy give different results. For
    // example, 0x0F gives 0x0C under AND and 0x3F under OR.
    const std::vector<int> image{0x0F, 0xF0, 0xFF, 0x00, 0x33, 0xCC, 0x55, 0xAA};
    struct Case {
        const char* name;
        int mode;
        int x, y;
        host::RECT area;
    };
    const host::RECT all{0, 0, 64, 48};
    // At (-2, 3) two columns fall left of x 0. At (62, 47) only a 2 x 1 corner remains. Area {6,
    // 0, 64, 6} keeps only row 5, columns 6..8. At x 100 nothing is stamped.
    const Case cases[] = {
        {"and", 0, 5, 5, all},
        {"or", 1, 5, 5, all},
        {"copy", 2, 5, 5, all},
        {"another mode changes nothing", 3, 5, 5, all},
        {"half outside on the left", 2, -2, 3, all},
        {"past the bottom right corner", 1, 62, 47, all},
        {"cut by the draw area", 2, 5, 5, {6, 0, 64, 6}},
        {"wholly outside", 2, 100, 5, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(StartOnSoftware(64, 48), 0);
        ASSERT_EQ(CreateScreenMask(), 0);
        // Stamping keeps to the draw area as well as to the mask's own edges.
        ASSERT_EQ(SetDrawClipArea(c.area.left, c.area.top, c.area.right, c.area.bottom), 0);
        const int b = MaskFromPng(4, 2, base), m = MaskFromPng(4, 2, image);
        ASSERT_GE(b, 0);
        ASSERT_GE(m, 0);
        ASSERT_EQ(DrawMaskImageToScreenMask(c.x, c.y, b, 2), 0);
        ASSERT_EQ(DrawMaskImageToScreenMask(c.x, c.y, m, c.mode), 0);
        std::vector<std::uint8_t> want(64 * 48, 0);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i) {
                const int x = c.x + i, y = c.y + j;
                // Pixels outside the area stay 0, because a new mask is all 0 and both stamps skip
                // them.
                if (x < c.area.left || x >= c.area.right || y < c.area.top || y >= c.area.bottom) continue;
                const int v = image[j * 4 + i], was = base[j * 4 + i];
                // Mode 3 falls to the last branch, so the base bytes stay as they were.
                want[y * 64 + x] = static_cast<std::uint8_t>(c.mode == 0 ? (was & v) : c.mode == 1 ? (was | v) : c.mode == 2 ? v : was);
            }
        EXPECT_EQ(MaskBytes(), want);
        Clean();
    }
}

TEST_F(MaskScreens, MaskImagesTakeTheBlueOfEveryPixel) {
    auto spec = [](int colorType, std::vector<std::uint16_t> samples, std::vector<std::uint8_t> palette = {}) {
        writers::PngSpec png;
        png.Width = 5;  // rows of 8 bytes in the Mask image
        png.Height = 1;
        png.ColorType = colorType;
        png.Samples = std::move(samples);
        png.Palette = std::move(palette);
        return png;
    };
    struct Case {
        const char* name;
        writers::PngSpec png;
        std::vector<std::uint8_t> want;
    };
    // Only the blue of each RGB triple reaches the mask, alpha is ignored, and grey gives its own
    // value. For the palette, index 0 is entry (1, 2, 3) and index 1 is entry (4, 5, 6), so the
    // bytes are 6, 3, 6, 6, 3.
    const Case cases[] = {
        {"RGB", spec(2, {9, 9, 1, 9, 9, 2, 9, 9, 3, 9, 9, 4, 9, 9, 255}), {1, 2, 3, 4, 255}},
        {"RGBA, alpha left out", spec(6, {9, 9, 10, 0, 9, 9, 20, 255, 9, 9, 30, 7, 9, 9, 40, 0, 9, 9, 50, 1}),
         {10, 20, 30, 40, 50}},
        {"grey", spec(0, {0, 64, 128, 192, 255}), {0, 64, 128, 192, 255}},
        {"palette", spec(3, {1, 0, 1, 1, 0}, {1, 2, 3, 4, 5, 6}), {6, 3, 6, 6, 3}},
    };
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = writers::WritePngBytes(c.png);
        ASSERT_FALSE(bytes.empty());
        const int m = LoadMaskImageFromMem(bytes.data(), bytes.size());
        ASSERT_GE(m, 0);
        int w = 0, h = 0;
        EXPECT_EQ(GetMaskImageSize(&w, &h, m), 0);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 1);
        const MASK_IMAGE_ENTRY* entry = GetMaskImageEntry(m);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Pitch, 8);
        // Only the first 5 bytes of the 8-byte row are compared; the padding is not checked.
        EXPECT_EQ(std::vector<std::uint8_t>(entry->Buffer, entry->Buffer + 5), c.want);
        EXPECT_EQ(ReleaseHandleEntry(m), 0);
    }
    // The PNG signature's first bytes followed by junk: the load returns -1 and leaves no handle.
    const std::uint8_t damaged[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_EQ(LoadMaskImageFromMem(damaged, sizeof damaged), -1);
    EXPECT_EQ(MaskHandleCount(), 0);
}

// A picture of the library's longest side makes a Mask image; one row more
// (a few bytes of run-length data can declare millions) is refused, and no
// handle is left.
TEST_F(MaskScreens, MaskImagesKeepToTheLibrarysPictureSide) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    auto runLengthBitmap = [](int width, int height) {
        // A 14-byte file header, a 40-byte info header and a 256-entry palette of 4 bytes each,
        // with the run-length data appended after them.
        std::vector<std::uint8_t> f(14 + 40 + 1024, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        f[0] = 'B', f[1] = 'M';
        // Offset 10 holds where pixel data starts, which is the size before the data is appended.
        put32(10, static_cast<std::uint32_t>(f.size()));
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(width));
        // A positive BMP height stores rows bottom up, so the single encoded row lands on the
        // picture's last row.
        put32(22, static_cast<std::uint32_t>(height));
        f[26] = 1, f[28] = 8, f[30] = 1;  // one plane, 8 bits, RLE8
        f[54 + 4 * 5] = 77;               // entry 5: blue 77
        f.insert(f.end(), {2, 5, 0, 1});  // two pixels of 5 on the bottom row, end
        return f;
    };
    // A height of exactly kMaxImageSide is accepted.
    const std::vector<std::uint8_t> longest = runLengthBitmap(3, kMaxImageSide);
    const int m = LoadMaskImageFromMem(longest.data(), longest.size());
    ASSERT_GE(m, 0);
    int w = 0, h = 0;
    EXPECT_EQ(GetMaskImageSize(&w, &h, m), 0);
    EXPECT_EQ(h, kMaxImageSide);
    const MASK_IMAGE_ENTRY* entry = GetMaskImageEntry(m);
    ASSERT_NE(entry, nullptr);
    const std::uint8_t* bottom = entry->Buffer + static_cast<std::ptrdiff_t>(kMaxImageSide - 1) * entry->Pitch;
    // Two pixels of palette index 5 give blue 77; the third pixel gets no data and is 0.
    EXPECT_EQ(std::vector<std::uint8_t>(bottom, bottom + 3), (std::vector<std::uint8_t>{77, 77, 0}));
    EXPECT_EQ(ReleaseHandleEntry(m), 0);
    // One more than the limit on either side is refused, and so is the very tall 6-wide picture;
    // each returns -1.
    for (const auto& [width, height] : {std::pair{3, kMaxImageSide + 1}, std::pair{kMaxImageSide + 1, 3},
                                        std::pair{6, 10200000}}) {
        const std::vector<std::uint8_t> tooLarge = runLengthBitmap(width, height);
        EXPECT_EQ(LoadMaskImageFromMem(tooLarge.data(), tooLarge.size()), -1) << width << " x " << height;
    }
    EXPECT_EQ(MaskHandleCount(), 0);
}

// ---- start, stop and calls without a mask ----

TEST_F(MaskScreens, CallsBeforeStartUpAndWithoutAMask) {
    const std::vector<std::uint8_t> png = BluePng(2, 2, {0, 0, 0, 0});
    // Each of these calls returns -1 while graphics are not started.
    const std::pair<const char*, std::function<int()>> beforeStart[] = {
        {"CreateScreenMask", [] { return CreateScreenMask(); }},
        {"DeleteScreenMask", [] { return DeleteScreenMask(); }},
        {"RecreateScreenMask", [] { return RecreateScreenMask(); }},
        {"ReleaseScreenMaskSurface", [] { return ReleaseScreenMaskSurface(); }},
        {"SetUseScreenMaskFlag", [] { return SetUseScreenMaskFlag(1); }},
        {"FillScreenMask", [] { return FillScreenMask(1); }},
        {"DeleteAllMaskImages", [] { return DeleteAllMaskImages(); }},
        {"LoadMaskImageFromMem", [&] { return LoadMaskImageFromMem(png.data(), png.size()); }},
    };
    for (const auto& [name, call] : beforeStart) EXPECT_EQ(call(), -1) << name;

    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    const int m = LoadMaskImageFromMem(png.data(), png.size());
    ASSERT_GE(m, 0);
    // After a start but before CreateScreenMask, filling and switching masking on both fail, and
    // the flag stays 0.
    EXPECT_EQ(FillScreenMask(1), -1);
    EXPECT_EQ(SetUseScreenMaskFlag(1), -1);
    EXPECT_EQ(GetUseScreenMaskFlag(), 0);
    EXPECT_EQ(DrawMaskImageToScreenMask(0, 0, m, 2), 0);  // no mask: nothing to stamp
    // m + 1 is not a handle issued here, so stamping with it is refused.
    EXPECT_EQ(DrawMaskImageToScreenMask(0, 0, m + 1, 2), -1);
    const int graph = CreateDrawableGraph(8, 8, 0);
    EXPECT_EQ(DrawMaskImageToScreenMask(0, 0, graph, 2), -1);  // a handle of another type
    EXPECT_EQ(GetMaskImageSize(nullptr, nullptr, graph), -1);

    // Graphics shut down take the mask and every Mask image with them.
    ASSERT_EQ(CreateScreenMask(), 0);
    TerminateGraphics();
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    EXPECT_EQ(GetMaskImageSize(nullptr, nullptr, m), -1);
    EXPECT_EQ(GetScreenMaskBuffer(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetUseScreenMaskFlag(), 0);
    EXPECT_EQ(SoftBackend_GetDrawImage(), SoftBackend_GetTargetImage());
}

// ---- nesting ----

TEST_F(MaskScreens, OnlyTheOutermostPairActs) {
    const host::RECT r{2, 2, 12, 12};
    for (const int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(StartOnSoftware(64, 48), 0);
        MEMIMG* screen = Screen();
        ASSERT_EQ(CreateScreenMask(), 0);
        for (int i = 0; i < depth; ++i) BeginScreenMaskDraw(r.left - i, r.top, r.right, r.bottom);
        MemImg_FillRect(SoftBackend_GetDrawImage(), &r, kNew);
        // Every end except the last must leave the screen alone, so (5, 5) keeps kOld until the
        // outermost end copies the draw across.
        for (int i = depth; i > 1; --i) {
            EndScreenMaskDraw(r.left, r.top, r.right, r.bottom);
            EXPECT_EQ(PixelAt(screen, 5, 5), kOld) << "an inner end copied";
        }
        EndScreenMaskDraw(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(PixelAt(screen, 5, 5), kNew);
        EXPECT_EQ(GetScreenMaskNestCount(), 0);
        // An end without a begin leaves the count at 0.
        EndScreenMaskDraw(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(GetScreenMaskNestCount(), 0);
        Clean();
    }
    // A device hears the outermost pair only, with the rectangle clipped
    // to the draw area.
    ASSERT_EQ(StartOnNullDevice(64, 48), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    NullGraphicsBackend_ClearCalls();
    // (-5, 10, 20, 100) on a 64 x 48 target is clipped to (0, 10, 20, 48). Three nested pairs give
    // one begin and one apply.
    for (int i = 0; i < 3; ++i) BeginScreenMaskDraw(-5, 10, 20, 100);
    for (int i = 0; i < 3; ++i) EndScreenMaskDraw(-5, 10, 20, 100);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Mask_BeginDraw"), 1u);
    const NULL_BACKEND_CALL* apply = NullGraphicsBackend_FindLast("Graphics_Platform_Mask_ApplyToDrawTarget");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Mask_ApplyToDrawTarget"), 1u);
    EXPECT_EQ(std::vector<std::int64_t>(apply->Args, apply->Args + 4), (std::vector<std::int64_t>{0, 10, 20, 48}));
}

// ---- growth ----

TEST_F(MaskScreens, GrowingTheDrawTargetKeepsTheMask) {
    ASSERT_EQ(StartOnSoftware(640, 480), 0);
    MEMIMG* screen = Screen();
    ASSERT_EQ(CreateScreenMask(), 0);
    const int m = MaskFromPng(16, 16, std::vector<int>(256, 0x5A));
    ASSERT_GE(m, 0);
    // The part of the 16 x 16 stamp inside 640 x 480 is x 630..639 and y 470..479.
    ASSERT_EQ(DrawMaskImageToScreenMask(630, 470, m, 2), 0);  // cut to 10 x 10 at the corner
    const std::vector<std::uint8_t> before = MaskBytes();
    MEMIMG* work = SoftBackend_GetMaskWorkImage();
    ASSERT_NE(work, nullptr);
    // The work image is filled with kNew so the test can see its pixels carried over when it
    // grows.
    MemImg_FillRect(work, nullptr, kNew);

    const int target = CreateDrawableGraph(800, 600, 0);
    ASSERT_GE(target, 0);
    // A larger target grows the mask to 800 x 600. Old bytes stay at the top left and new bytes
    // are 0, so they are open.
    ASSERT_EQ(SetDrawTarget(target), 0);
    int w = 0, h = 0;
    GetScreenMaskBuffer(&w, &h, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    const std::vector<std::uint8_t> after = MaskBytes();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint8_t want = x < 640 && y < 480 ? before[y * 640 + x] : 0;
            ASSERT_EQ(after[y * 800 + x], want) << x << "," << y;
        }
    // The work image grew in its record, with the old pixels at the top left.
    work = SoftBackend_GetMaskWorkImage();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->Width, 800);
    EXPECT_EQ(PixelAt(work, 639, 479), kNew);
    EXPECT_EQ(GetUseScreenMaskFlag(), 1);  // switched back on
    EXPECT_EQ(SoftBackend_GetDrawImage(), work);

    // A smaller target never shrinks it.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    GetScreenMaskBuffer(&w, &h, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    MaskedFill({0, 0, 640, 480}, kNew);
    // (635, 475) lies under the nonzero 0x5A stamp and keeps kOld, while (600, 400) is open and
    // gets kNew.
    EXPECT_EQ(PixelAt(screen, 635, 475), kOld);  // under the stamp's 0x5A
    EXPECT_EQ(PixelAt(screen, 600, 400), kNew);
}

TEST_F(MaskScreens, ADeviceGrowsItsMaskObjectsInOrder) {
    std::vector<std::string> calls;
    // A static pointer lets the captureless observer lambda append to this test's local vector.
    static std::vector<std::string>* seen;
    seen = &calls;
    ASSERT_EQ(StartOnNullDevice(640, 480), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    NullGraphicsBackend_SetCallObserver([](const char* name) {
        // 23 is the length of the prefix Graphics_Platform_Mask_, so only the suffix is kept.
        if (std::strncmp(name, "Graphics_Platform_Mask_", 23) == 0) seen->push_back(name + 23);
    });
    const int target = CreateDrawableGraph(800, 600, 0);
    ASSERT_EQ(SetDrawTarget(target), 0);
    NullGraphicsBackend_SetCallObserver(nullptr);
    // SetUse calls bracket the resize, with the textures released, created and initialised in
    // between.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetUse", "ReleaseTexturesForResize", "CreateTextures",
                                               "InitializeTextures", "SetUse"}));
    const NULL_BACKEND_CALL* carried = NullGraphicsBackend_FindLast("Graphics_Platform_Mask_InitializeTextures");
    ASSERT_NE(carried, nullptr);
    // InitializeTextures receives the old size, 640 x 480, as its first two arguments.
    EXPECT_EQ(carried->Args[0], 640);
    EXPECT_EQ(carried->Args[1], 480);
}

// ---- the pending masked draw ----

TEST_F(MaskScreens, APendingMaskedDrawIsClosedByWhatEndsIt) {
    // Each closer must clear the pending flag and apply the draw over the area it was opened with,
    // here the whole 64 x 48.
    const std::pair<const char*, std::function<void()>> closers[] = {
        {"the flip", [] { FlipScreen(); }},
        {"a draw-area change", [] { SetDrawClipArea(0, 0, 32, 32); }},
        {"a clear", [] { ClearDrawTarget(); }},
        {"a use-flag change", [] { SetUseScreenMaskFlag(1); }},
        {"the next begin", [] { BeginScreenMaskDraw(0, 0, 8, 8); }},
    };
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        ASSERT_EQ(StartOnNullDevice(64, 48), 0);
        graphics_test::g_libraryStarted = 1;
        ASSERT_EQ(CreateScreenMask(), 0);
        ASSERT_EQ(OpenPendingScreenMaskDraw(), 0);
        EXPECT_EQ(IsScreenMaskDrawPending(), 1);
        NullGraphicsBackend_ClearCalls();
        close();
        EXPECT_EQ(IsScreenMaskDrawPending(), 0);
        const NULL_BACKEND_CALL* apply = NullGraphicsBackend_FindLast("Graphics_Platform_Mask_ApplyToDrawTarget");
        ASSERT_NE(apply, nullptr);  // over the draw area it was opened with
        EXPECT_EQ(std::vector<std::int64_t>(apply->Args, apply->Args + 4), (std::vector<std::int64_t>{0, 0, 64, 48}));
        // Only the next begin leaves a nest count of 1: it closes the pending draw and then opens
        // its own pair.
        EXPECT_EQ(GetScreenMaskNestCount(), std::string(name) == "the next begin" ? 1 : 0);
        Clean();
    }
}

// ---- device resets ----

// A reset the program did not ask for must not change where drawing may
// reach: the mask is made again on the new device with its bytes.
TEST_F(MaskScreens, ADeviceResetMakesTheMaskAgainWithItsBytes) {
    ASSERT_EQ(StartOnNullDevice(64, 48), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(FillScreenMask(1), 0);
    std::vector<std::string> calls;
    static std::vector<std::string>* seen;
    seen = &calls;
    NullGraphicsBackend_SetCallObserver([](const char* name) {
        if (std::strstr(name, "Mask_") || std::strstr(name, "ResetGraphicsSystem")) seen->push_back(name);
    });
    // Mask textures are released before the device reset. After it they are created again, updated
    // and switched on, in that order.
    EXPECT_EQ(RestoreGraphicsSystem(), 0);
    NullGraphicsBackend_SetCallObserver(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"Graphics_Platform_Mask_ReleaseTextures",
                                               "Graphics_Platform_ResetGraphicsSystem",
                                               "Graphics_Platform_Mask_CreateTextures",
                                               "Graphics_Platform_Mask_UpdateImageTextureRect",
                                               "Graphics_Platform_Mask_SetUse"}));
    // The bytes survive the reset and are still all 0xFF from the fill.
    EXPECT_EQ(MaskBytes(), std::vector<std::uint8_t>(64 * 48, 0xFF));
    EXPECT_EQ(GetUseScreenMaskFlag(), 1);

    // Released alone, the flags stay for the next re-creation.
    ASSERT_EQ(ReleaseScreenMaskSurface(), 0);
    EXPECT_EQ(GetScreenMaskBuffer(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetUseScreenMaskFlag(), 1);
    EXPECT_EQ(RecreateScreenMask(), 0);
    EXPECT_NE(GetScreenMaskBuffer(nullptr, nullptr, nullptr), nullptr);
    // Re-creation after a lone release brings back the buffer, the active state and the 0xFF
    // bytes.
    EXPECT_EQ(IsScreenMaskActive(), 1);
    EXPECT_EQ(MaskBytes(), std::vector<std::uint8_t>(64 * 48, 0xFF));
    // A deletion in between forgets them.
    ASSERT_EQ(ReleaseScreenMaskSurface(), 0);
    // After a deletion, a new mask starts all 0 and the earlier bytes are gone.
    ASSERT_EQ(DeleteScreenMask(), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    EXPECT_EQ(MaskBytes(), std::vector<std::uint8_t>(64 * 48, 0));
}

// ---- graph draws through the mask ----

// Every pixel of the software draw target.
std::vector<std::uint32_t> TargetPixels() {
    const MEMIMG* target = SoftBackend_GetTargetImage();
    std::vector<std::uint32_t> out;
    // Row by row, so pixel (x, y) is at index y * Width + x; the result is empty when there is no
    // target.
    for (int y = 0; target && y < target->Height; ++y)
        for (int x = 0; x < target->Width; ++x) out.push_back(PixelAt(target, x, y));
    return out;
}

TEST_F(MaskScreens, GraphDrawsChangeOnlyWhatTheMaskLetsThrough) {
    // A picture of many colours, drawn unmasked once for the reference and
    // then through a mask that is closed but for a stamped opening.
    writers::PngSpec png;
    png.Width = 16;
    png.Height = 12;
    png.ColorType = 2;
    // Samples are 40 + (i * 29 % 200), so they stay in 40..239 and neighbouring samples always
    // differ, giving a picture of many colours.
    for (int i = 0; i < 16 * 12 * 3; ++i) png.Samples.push_back(static_cast<std::uint16_t>(40 + i * 29 % 200));
    const std::vector<std::uint8_t> picture = writers::WritePngBytes(png);
    const std::pair<const char*, std::function<int(int)>> draws[] = {
        {"DrawGraphAt", [](int g) { return DrawGraphAt(5, 4, g, 0); }},
        {"DrawGraphStretched", [](int g) { return DrawGraphStretched(40, 30, 2, 3, g, 0); }},
        {"DrawGraphTurned", [](int g) { return DrawGraphTurned(6, 5, g, 0, 1, 0); }},
        {"DrawGraphPart", [](int g) { return DrawGraphPart(4, 4, 2, 2, 10, 8, g, 0, 0, 0); }},
        {"DrawGraphRotated", [](int g) { return DrawGraphRotated(20.0f, 18.0f, 1.5, 0.7, g, 0, 0, 0); }},
        {"DrawGraphQuad", [](int g) { return DrawGraphQuad(3, 2, 40, 6, 44, 40, 1, 30, g, 0, 1); }},
        {"DrawGraphTiled", [](int g) { return DrawGraphTiled(0, 0, 50, 40, 3, 2, 1.0, 0.3, g, 0); }},
    };
    for (const int depth : {16, 32}) {
        for (const bool graphTarget : {false, true}) {
            for (const auto& [name, draw] : draws) {
                SCOPED_TRACE(std::string(name) + (graphTarget ? " into a graph" : " into the back screen") + " at " +
                             std::to_string(depth));
                ASSERT_EQ(StartOnSoftware(64, 48, depth), 0);
                const int g = CreateGraphFromMemoryImage(picture.data(), picture.size(), nullptr, 0, 0, 0);
                ASSERT_GE(g, 0);
                ASSERT_EQ(SetDrawTarget(graphTarget ? CreateDrawableGraph(64, 48, 0) : DX_SCREEN_BACK), 0);
                MemImg_FillRect(SoftBackend_GetTargetImage(), nullptr, kOld);
                ASSERT_EQ(draw(g), 0);
                // The reference is the same draw with no mask, on a target filled with kOld.
                const std::vector<std::uint32_t> reference = TargetPixels();

                MemImg_FillRect(SoftBackend_GetTargetImage(), nullptr, kOld);
                ASSERT_EQ(CreateScreenMask(), 0);
                ASSERT_EQ(FillScreenMask(1), 0);
                // A 24 x 20 zero stamp ANDed at (8, 6) opens x 8..31 and y 6..25 in a mask that is
                // otherwise closed.
                const int opening = MaskFromPng(24, 20, std::vector<int>(24 * 20, 0));
                ASSERT_EQ(DrawMaskImageToScreenMask(8, 6, opening, 0), 0);
                ASSERT_EQ(draw(g), 0);
                // Each graph draw brackets itself, so no nesting is left open afterwards.
                EXPECT_EQ(GetScreenMaskNestCount(), 0);
                const std::vector<std::uint32_t> masked = TargetPixels();
                ASSERT_EQ(masked.size(), reference.size());
                int drawnOpen = 0, drawnClosed = 0;
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const bool open = x >= 8 && x < 32 && y >= 6 && y < 26;
                        const std::uint32_t want = reference[y * 64 + x];
                        // Counts the reference pixels the draw changed on each side of the
                        // opening. Both counts must be nonzero so the test shows the mask letting
                        // pixels through and holding them back.
                        if (want != kOld) ++(open ? drawnOpen : drawnClosed);
                        ASSERT_EQ(masked[y * 64 + x], open ? want : kOld) << x << "," << y;
                    }
                // The draw reached both sides of the opening's edge.
                EXPECT_GT(drawnOpen, 0);
                EXPECT_GT(drawnClosed, 0);
                Clean();
            }
        }
    }
}

TEST_F(MaskScreens, ADeviceDrawIsBracketedWhileMaskingIsOn) {
    ASSERT_EQ(StartOnNullDevice(64, 48), 0);
    graphics_test::g_libraryStarted = 1;
    const int g = CreateDrawableGraph(16, 16, 0);
    ASSERT_GE(g, 0);
    std::vector<std::string> calls;
    static std::vector<std::string>* seen;
    seen = &calls;
    NullGraphicsBackend_SetCallObserver([](const char* name) {
        if (std::strstr(name, "Mask_BeginDraw") || std::strstr(name, "Mask_Apply") || std::strstr(name, "DrawGraphAt"))
            seen->push_back(name);
    });
    ASSERT_EQ(DrawGraphAt(60, 40, g, 0), 0);  // no mask: no bracket
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(DrawGraphAt(60, 40, g, 0), 0);
    // The mask still exists with the flag off, but the draw is no longer bracketed.
    ASSERT_EQ(SetUseScreenMaskFlag(0), 0);
    ASSERT_EQ(DrawGraphAt(60, 40, g, 0), 0);
    NullGraphicsBackend_SetCallObserver(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"Graphics_Platform_DrawGraphAt", "Graphics_Platform_Mask_BeginDraw",
                                               "Graphics_Platform_DrawGraphAt", "Graphics_Platform_Mask_ApplyToDrawTarget",
                                               "Graphics_Platform_DrawGraphAt"}));
    const NULL_BACKEND_CALL* apply = NullGraphicsBackend_FindLast("Graphics_Platform_Mask_ApplyToDrawTarget");
    ASSERT_NE(apply, nullptr);  // the graph's rectangle cut by the draw area
    // The 16 x 16 graph at (60, 40) would reach (76, 56); cut to the 64 x 48 area it becomes (60,
    // 40, 64, 48).
    EXPECT_EQ(std::vector<std::int64_t>(apply->Args, apply->Args + 4), (std::vector<std::int64_t>{60, 40, 64, 48}));
}

// ---- async loads ----

class AsyncMaskImages : public MaskScreens {
protected:
    void SetUp() override {
        MaskScreens::SetUp();
        // Async loading is started for this thread, then four loading threads are made, before any
        // test body runs.
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    }
    void TearDown() override {
        Clean();  // Mask images go while the loading threads still run
        // The threads end before async loading itself ends, the reverse of the order in SetUp.
        EndASyncLoadThreads();
        EndASyncLoad();
        MaskScreens::TearDown();
    }
};

TEST_F(AsyncMaskImages, LoadsRunAsJobsAndUsesWaitForThem) {
    test_support::TempDir dir("vdmask");
    const std::string good = dir.Put("good.png", BluePng(3, 2, {1, 2, 3, 4, 5, 6}));
    std::vector<std::uint8_t> cut = BluePng(3, 2, {1, 2, 3, 4, 5, 6});
    // Halving the bytes leaves a PNG whose start is intact but which cannot be decoded.
    cut.resize(cut.size() / 2);
    const std::string damaged = dir.Put("damaged.png", cut);
    struct Case {
        const char* name;
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"a picture", good, true},
        {"a damaged picture", damaged, false},
        {"no file", dir.Path() + "/missing.png", false},
    };
    // Paths reach LoadMaskImage as UTF-8 while this guard lives.
    const test_support::CharCodeGuard utf8(CHARCODE_UTF8);
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    // With the async flag on, LoadMaskImage returns a handle and leaves the reading to a job.
    const test_support::AsyncLoadFlagGuard async(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int m = LoadMaskImage(c.path.c_str());
        ASSERT_GE(m, 0);  // the handle comes back before the picture is read
        int w = 0, h = 0;
        // The size query waits for the job. It then returns 0 with the size, or -1 when the load
        // failed.
        EXPECT_EQ(GetMaskImageSize(&w, &h, m), c.loads ? 0 : -1);
        if (c.loads) {
            EXPECT_EQ(w, 3);
            EXPECT_EQ(h, 2);
            EXPECT_EQ(DrawMaskImageToScreenMask(0, 0, m, 2), 0);
            // Index 64 + 2 is row 1, column 2 of the 64-wide mask, where the picture's last blue,
            // 6, lands.
            EXPECT_EQ(MaskBytes()[64 + 2], 6);
            EXPECT_EQ(ReleaseHandleEntry(m), 0);
        }
        EXPECT_EQ(IsHandleASyncLoading(m), -1);  // gone, or a failure took it away
        EXPECT_EQ(MaskHandleCount(), 0);
    }
    // Deleting a handle whose load may still run, and a stamp that waits.
    const int gone = LoadMaskImage(good.c_str());
    // Deleting right after the load was queued must still succeed and leave no handle.
    EXPECT_EQ(ReleaseHandleEntry(gone), 0);
    const int waited = LoadMaskImage(good.c_str());
    // The stamp waits for the load, so byte (10, 10) holds the first blue, 1.
    EXPECT_EQ(DrawMaskImageToScreenMask(10, 10, waited, 2), 0);
    EXPECT_EQ(MaskBytes()[10 * 64 + 10], 1);
    // Deleting all Mask images leaves the handle count at 0.
    EXPECT_EQ(DeleteAllMaskImages(), 0);
    EXPECT_EQ(MaskHandleCount(), 0);
}

}  // namespace

/*
 * Checks the memory-image store and its views. MemImg_Create and MemImg_CreatePlain build a MEMIMG
 * whose Base is a reference-counted store holding the pixels, pitch and colour descriptor.
 * MemImg_Derive makes further MEMIMGs that point into the same store and raise its RefCount, and
 * MemImg_Release drops one reference and invalidates the view. ScopedImage releases each view when
 * its scope ends, so any count read inside a test counts only the views still alive.
 * MemImg_GetColorData is checked separately, as a table of shared descriptors.
 */
#include "vudav/soft/memimg.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace VuDav;

// Zero-initialised, so its destructor may also release an image whose creation or derivation was
// refused.
struct ScopedImage {
    MEMIMG image{};
    ~ScopedImage() { MemImg_Release(&image); }
};

// With pitch -1 the expected pitch is width times bytes per pixel rounded up to a multiple of 16:
// width 3 at 4 bytes is 12, padded to 16. An explicit pitch of at least one row is kept as given.
// Every pitch that is not a power of two (400, 1280, 1000, 0) expects shift -1, and so do some
// power-of-two pitches, such as width 4 at 2 bytes padded to 16.
TEST(MemImgCreate, PitchAndPitchShift) {
    struct Case {
        int colorType, alpha, palette, width, pitch;
        int wantBytes, wantPitch, wantShift;
    } cases[] = {
        {0, 0, 0, 8, -1, 2, 16, 4},     {0, 0, 0, 4, -1, 2, 16, -1},   {1, 0, 0, 3, -1, 4, 16, 4},
        {1, 0, 0, 64, -1, 4, 256, 8},   {1, 0, 0, 100, -1, 4, 400, -1}, {0, 0, 0, 640, -1, 2, 1280, -1},
        {1, 0, 0, 0, -1, 4, 0, -1},     {1, 0, 0, 10, 1024, 4, 1024, 10}, {1, 0, 0, 10, 1000, 4, 1000, -1},
        {0, 1, 0, 5, -1, 4, 32, 5},     {0, 0, 1, 20, -1, 1, 32, 5},   {2, 0, 0, 16, -1, 1, 16, 4},
        {3, 0, 0, 16, -1, 2, 32, 5},    {0, 1, 1, 16, -1, 1, 16, 4},    {2, 1, 1, 3, -1, 1, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colorType << "/" << c.alpha << c.palette << " w" << c.width << " p"
                                        << c.pitch);
        ScopedImage s;
        // Height 3 and transparent colour 7 for every case; the 7 must come back in TransColor
        // with the key switched on.
        ASSERT_EQ(MemImg_Create(&s.image, c.width, 3, c.pitch, 7, c.colorType, c.palette, c.alpha, 0, nullptr), 0);
        const MEMIMG_BASE* b = s.image.Base;
        EXPECT_EQ(b->ColorData->BytesPerPixel, c.wantBytes);
        EXPECT_EQ(b->Pitch, c.wantPitch);
        EXPECT_EQ(b->PitchShift, c.wantShift);
        EXPECT_EQ(b->RefCount, 1);
        EXPECT_EQ(b->UseTransColor, 1);
        EXPECT_EQ(b->TransColor, 7);
        EXPECT_EQ(s.image.Pixels, b->PixelBuffer);
        EXPECT_EQ(s.image.ValidMark, MEMIMG_VALID_MARK);
        EXPECT_EQ(MemImg_IsValid(&s.image), 1);
        // A palette image never has alpha; one-channel types have neither flag.
        const bool palette = c.colorType < 2 && c.palette;
        EXPECT_EQ(b->UsePalette, palette ? 1 : 0);
        // Alpha is set only for types 0 and 1 with the alpha flag and no palette. The 16-bit type
        // with alpha then takes 4 bytes, so width 5 is 20 bytes, padded to 32.
        EXPECT_EQ(b->UseAlpha, c.colorType < 2 && c.alpha && !c.palette ? 1 : 0);
        EXPECT_EQ(b->Palette != nullptr, palette);
        if (palette) {
            // In each palette case here, PaletteCopy sits 1024 bytes after Palette.
            EXPECT_EQ(static_cast<char*>(b->PaletteCopy) - static_cast<char*>(b->Palette), 1024);
        }
        // A new image has no premultiplied buffer or run table yet.
        EXPECT_EQ(b->PremulBuffer, nullptr);
        EXPECT_EQ(b->RunTable, nullptr);
        EXPECT_EQ(s.image.PremulPixels, nullptr);
    }
}

// A refused creation returns -1 and leaves the MEMIMG invalid with a null Base. The size cases
// overflow 32 bits: 65536 by 65536 pixels at 4 bytes is 2 to the 34 bytes.
TEST(MemImgCreate, RefusesBadRequestsAndSecondCreation) {
    struct Case {
        const char* name;
        int width, height, pitch, colorType;
    } cases[] = {
        {"colour type 4", 4, 4, -1, 4},       {"colour type -1", 4, 4, -1, -1},
        {"negative width", -1, 4, -1, 1},     {"negative height", 4, -1, -1, 1},
        {"pitch below a row", 10, 4, 39, 1},  {"pitch -2", 4, 4, -2, 1},
        {"row beyond 32 bits", INT_MAX / 2, 1, -1, 1}, {"buffer beyond 32 bits", 65536, 65536, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MEMIMG image{};
        EXPECT_EQ(MemImg_Create(&image, c.width, c.height, c.pitch, 0, c.colorType, 0, 0, 0, nullptr), -1);
        EXPECT_EQ(MemImg_IsValid(&image), 0);
        EXPECT_EQ(image.Base, nullptr);
    }
    ScopedImage s;
    ASSERT_EQ(MemImg_Create(&s.image, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    // A copy of the live image, kept to show that a second MemImg_Create is refused without
    // touching Base or Width. MemImg_CreatePlain, further down, instead rebuilds over a live view.
    const MEMIMG before = s.image;
    EXPECT_EQ(MemImg_Create(&s.image, 8, 8, -1, 0, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(s.image.Base, before.Base);
    EXPECT_EQ(s.image.Width, 4);
}

// The caller's 128-byte buffer becomes the pixels. Pitch 64 is a power of two, so the shift is 6,
// and UserBuffer is 1.
TEST(MemImgCreate, CreatorBufferIsUsedAndNotFreed) {
    std::vector<std::uint8_t> buffer(64 * 2, 0xAB);
    {
        ScopedImage s;
        ASSERT_EQ(MemImg_Create(&s.image, 16, 2, 64, 0, 1, 0, 0, 0, buffer.data()), 0);
        EXPECT_EQ(s.image.Pixels, buffer.data());
        EXPECT_EQ(s.image.Base->UserBuffer, 1);
        EXPECT_EQ(s.image.Base->PitchShift, 6);
    }
    EXPECT_EQ(buffer[5], 0xAB);  // released without touching the buffer
}

// MemImg_CreatePlain with type -1 takes the default set by MemImg_SetDefaultColorType, while an
// explicit type overrides it: default 0 with type 2 asked gives 1 byte.
TEST(MemImgCreate, PlainUsesDefaultColorTypeAndReleasesOldView) {
    struct Case {
        int defaultType, asked, wantBytes;
    } cases[] = {{1, -1, 4}, {0, -1, 2}, {1, 0, 2}, {0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.defaultType << " " << c.asked);
        EXPECT_EQ(MemImg_SetDefaultColorType(c.defaultType), 0);
        ScopedImage s;
        ASSERT_EQ(MemImg_CreatePlain(&s.image, 5, 5, c.asked), 0);
        EXPECT_EQ(s.image.Base->ColorData->BytesPerPixel, c.wantBytes);
        EXPECT_EQ(s.image.Base->TransColor, 0);
    }
    // The default type is global, so it is set back to 0 for the tests that follow.
    MemImg_SetDefaultColorType(0);

    // Re-creating over a live view releases the store it held: the other
    // view of that store sees the count drop.
    ScopedImage a, b;
    ASSERT_EQ(MemImg_CreatePlain(&a.image, 8, 8, 1), 0);
    MemImg_Derive(&b.image, &a.image, 0, 0, 4, 4);
    ASSERT_EQ(a.image.Base->RefCount, 2);
    ASSERT_EQ(MemImg_CreatePlain(&b.image, 2, 2, 1), 0);
    EXPECT_EQ(a.image.Base->RefCount, 1);
    EXPECT_NE(b.image.Base, a.image.Base);
}

// The same arguments must return the same descriptor pointer. Palette formats are 1 byte at depth
// 8 yet still report an alpha mask when alpha is asked for. 16-bit with alpha is 4 bytes at depth
// 32, with alpha in 0x00FF0000 and red left at 0xF800.
TEST(MemImgColorData, SharedDescriptors) {
    struct Case {
        int type, alpha, palette, bytes, depth;
        std::uint32_t red, alphaMask;
    } cases[] = {
        {0, 0, 0, 2, 16, 0xF800, 0},         {0, 1, 0, 4, 32, 0xF800, 0x00FF0000},
        {0, 0, 1, 1, 8, 0xF800, 0},          {0, 1, 1, 1, 8, 0xF800, 0x00FF0000},
        {1, 0, 0, 4, 32, 0xFF0000, 0},       {1, 1, 0, 4, 32, 0xFF0000, 0xFF000000},
        {1, 0, 1, 1, 8, 0xFF0000, 0},        {1, 5, 7, 1, 8, 0xFF0000, 0xFF000000},
        {2, 1, 1, 1, 8, 0xFF, 0xFF},         {3, 0, 0, 2, 16, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.alpha << c.palette);
        const COLOR_FORMAT* f = MemImg_GetColorData(c.type, c.alpha, c.palette);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, MemImg_GetColorData(c.type, c.alpha, c.palette));
        EXPECT_EQ(f->BytesPerPixel, c.bytes);
        EXPECT_EQ(f->Depth, c.depth);
        EXPECT_EQ(f->RedMask, c.red);
        EXPECT_EQ(f->AlphaMask, c.alphaMask);
    }
    const COLOR_FORMAT* one = MemImg_GetColorData(2, 0, 0);
    // Type 2 ignores both flags and returns a single descriptor.
    EXPECT_EQ(one, MemImg_GetColorData(2, 1, 1));
    EXPECT_EQ(one->GreenWidth, 8);
    EXPECT_EQ(one->BlueShift, 0);
    EXPECT_EQ(one->UnusedMask, 0u);
    EXPECT_EQ(MemImg_GetColorData(1, 0, 0)->UnusedMask, 0xFF000000u);
    EXPECT_EQ(MemImg_GetColorData(4, 0, 0), nullptr);
    EXPECT_EQ(MemImg_GetColorData(-1, 0, 0), nullptr);
}

// A view must lie within its source: x plus w may reach 30 and y plus h may reach 20, but not pass
// them. So (10,0) 20 wide is made and (11,0) is not. Negative origins or sizes, and INT_MAX plus
// INT_MAX, are refused, while an empty view at the far corner is made.
TEST(MemImgDerive, BoundsAndPixelOffset) {
    ScopedImage src;
    ASSERT_EQ(MemImg_Create(&src.image, 30, 20, -1, 0, 1, 0, 0, 0, nullptr), 0);
    struct Case {
        int x, y, w, h;
        bool made;
    } cases[] = {
        {10, 0, 20, 5, true}, {11, 0, 20, 5, false}, {0, 15, 30, 5, true}, {0, 16, 30, 5, false},
        {-1, 0, 2, 2, false}, {0, -1, 2, 2, false},  {2, 2, -1, 3, false}, {2, 2, 3, -1, false},
        {INT_MAX, 0, INT_MAX, 1, false}, {30, 20, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ScopedImage view;
        MemImg_Derive(&view.image, &src.image, c.x, c.y, c.w, c.h);
        EXPECT_EQ(MemImg_IsValid(&view.image), c.made ? 1 : 0);
        // Each iteration's view is released by its ScopedImage, so the count is back to 1 before
        // the next case.
        EXPECT_EQ(src.image.Base->RefCount, c.made ? 2 : 1);
        if (c.made) {
            EXPECT_EQ(view.image.Pixels, src.image.Pixels + c.x * 4 + c.y * src.image.Base->Pitch);
            EXPECT_EQ(view.image.Width, c.w);
            EXPECT_EQ(view.image.Height, c.h);
        }
    }
    // A view of a view is placed relative to its source view; a view that
    // does not fit its source is refused.
    ScopedImage v1, v2;
    MemImg_Derive(&v1.image, &src.image, 4, 3, 10, 10);
    // v1 is 10 wide, so x 11 falls outside it.
    MemImg_Derive(&v2.image, &v1.image, 11, 0, 1, 1);
    EXPECT_EQ(MemImg_IsValid(&v2.image), 0);
    MemImg_Derive(&v2.image, &v1.image, 2, 1, 8, 9);
    // Offsets add up: (4,3) plus (2,1) is (6,4) in the store.
    EXPECT_EQ(v2.image.Pixels, src.image.Pixels + 6 * 4 + 4 * src.image.Base->Pitch);
    EXPECT_EQ(src.image.Base->RefCount, 3);
    // Re-deriving a view from itself keeps one reference for it.
    MemImg_Derive(&v2.image, &v2.image, 1, 1, 2, 2);
    EXPECT_EQ(src.image.Base->RefCount, 3);
    EXPECT_EQ(v2.image.Pixels, src.image.Pixels + 7 * 4 + 5 * src.image.Base->Pitch);
    // Deriving over a view of another store releases that store's reference.
    ScopedImage other;
    ASSERT_EQ(MemImg_CreatePlain(&other.image, 4, 4, 1), 0);
    // The count for src now covers src and v1 only, while other gains v2.
    MemImg_Derive(&v2.image, &other.image, 0, 0, 4, 4);
    EXPECT_EQ(src.image.Base->RefCount, 2);
    EXPECT_EQ(other.image.Base->RefCount, 2);
}

// Releasing a clears its Base and ValidMark, while b keeps the store alive.
TEST(MemImgRelease, SharedStoreLivesUntilLastView) {
    MEMIMG a{}, b{};
    ASSERT_EQ(MemImg_Create(&a, 8, 8, -1, 0, 0, 1, 0, 0, nullptr), 0);
    MemImg_Derive(&b, &a, 2, 2, 4, 4);
    MEMIMG_BASE* base = a.Base;
    MemImg_Release(&a);
    EXPECT_EQ(a.Base, nullptr);
    EXPECT_EQ(a.ValidMark, 0u);
    EXPECT_EQ(base->RefCount, 1);
    b.Pixels[0] = 0x5A;  // still usable
    // A palette image has 1 byte per pixel, so b's first pixel, (2,2) of a, is byte 2 plus two
    // pitches into the store.
    EXPECT_EQ(base->PixelBuffer[2 + 2 * base->Pitch], 0x5A);
    MemImg_Release(&a);  // a second release does nothing
    EXPECT_EQ(base->RefCount, 1);
    MemImg_Release(&b);
    EXPECT_EQ(MemImg_IsValid(&b), 0);
    // Release and IsValid both accept null.
    MemImg_Release(nullptr);
    EXPECT_EQ(MemImg_IsValid(nullptr), 0);
}

}  // namespace

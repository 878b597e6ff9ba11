/*
 * Pixel-level work on BASEIMAGE records: format-converting blits, clears and fills, circles,
 * single-pixel reads and writes, premultiplied alpha, mirroring, flipping and 2:1 downscaling,
 * plus packing and unpacking of screen colours. Pixels are addressed as BytesPerPixel-wide
 * little-endian values at y * Pitch + x * BytesPerPixel, so each routine first rejects or skips
 * formats whose pixel is not 1 to 4 bytes. The blits, the single-pixel calls, premultiplication
 * and mirroring first turn a block-compressed image into plain pixels through DecodeIfCompressed
 * and fail when that fails. Rectangles and points are clipped to the image before anything is
 * written. The screen-colour functions share the global ScreenColorSettings, which chooses between
 * a fixed 0xFFRRGGBB layout and a 16-bit RGB565 or 32-bit XRGB8 software layout.
 */
#include "vudav/image/base_image_util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/image/convert_blt.h"
#include "vudav/image/dxt.h"
#include "vudav/image/graphics_memory.h"

namespace VuDav {

// Global switch read by PackScreenColor and GetColorComponents: HardwareDrawing picks the fixed
// layout, otherwise SoftScreenColorDepth picks the software format.
SCREEN_COLOR_SETTINGS ScreenColorSettings = {0, 32};

namespace {

std::uint8_t* PixelAt(const BASEIMAGE* image, int x, int y) {
    // The products are taken in ptrdiff_t so that a tall image with a wide pitch cannot overflow
    // int arithmetic.
    return static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch +
           static_cast<std::ptrdiff_t>(x) * image->ColorFormat.BytesPerPixel;
}

// Reverses the order of a row's pixels of N bytes; the size fixed at compile
// time keeps the swaps inline, as an image can be millions of pixels wide.
template <int N>
void ReverseRow(std::uint8_t* row, int width) {
    // Two pointers meet in the middle; for width 5 and N = 3 they swap bytes 0 and 12, then 3 and
    // 9, and stop at 6, leaving the centre pixel. Width must be at least 1, which the caller
    // checks.
    for (std::uint8_t *a = row, *b = row + static_cast<std::ptrdiff_t>(width - 1) * N; a < b; a += N, b -= N)
        std::swap_ranges(a, a + N, b);
}

// Writes the low `bytes` bytes of v least significant first, whatever the host order, which is how
// 3-byte pixels are stored too.
void StoreValue(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Inverse of StoreValue: assembles `bytes` bytes, least significant first, into one value.
std::uint32_t LoadValue(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Any kind other than plain counts as compressed, including kinds this file has no name for.
bool IsBlockCompressed(const BASEIMAGE* image) { return image->ColorFormat.Kind != COLOR_FORMAT_KIND_PLAIN; }

int DecodeIfCompressed(BASEIMAGE* image) {
    return IsBlockCompressed(image) ? DecodeBlockCompressedBaseImageToTopLevel(image) : 0;
}

// Writes `value` into every pixel of the rectangle (already clipped).
void FillRows(BASEIMAGE* image, int left, int top, int right, int bottom, std::uint32_t value) {
    const int bytes = image->ColorFormat.BytesPerPixel;
    // Unsupported pixel sizes and missing pixels are skipped silently, so the fill callers still
    // report 0.
    if (bytes < 1 || bytes > 4 || image->Pixels == nullptr) return;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = PixelAt(image, left, y);
        const int count = right - left;
        switch (bytes) {
            // One-byte pixels take the low byte of value in a single memset per row; wider ones
            // are stored pixel by pixel.
            case 1: std::memset(p, static_cast<int>(value & 0xFF), static_cast<std::size_t>(count)); break;
            case 2:
                for (int i = 0; i < count; ++i) StoreValue(p + 2 * i, value, 2);
                break;
            case 3:
                for (int i = 0; i < count; ++i) StoreValue(p + 3 * i, value, 3);
                break;
            default:
                for (int i = 0; i < count; ++i) StoreValue(p + 4 * i, value, 4);
                break;
        }
    }
}

std::uint32_t FillValue(const BASEIMAGE* image, int red, int green, int blue, int alpha) {
    // For one-byte formats the red argument is written as the raw byte, such as a palette index,
    // instead of a packed colour.
    if (image->ColorFormat.BytesPerPixel == 1) return static_cast<std::uint32_t>(red) & 0xFFu;
    return PackColorForFormat(&image->ColorFormat, red, green, blue, alpha);
}

// Clips a rectangle to the image; false when it starts outside or is empty.
bool RectInImage(const BASEIMAGE* image, int x, int y, int width, int height, int* left, int* top,
                 int* right, int* bottom) {
    // A rectangle that ends left of or above the image still passes (x = -20, width 10 gives left
    // 0, right -10), so callers test left < right before writing.
    if (x >= image->Width || width <= 0 || y >= image->Height || height <= 0) return false;
    *left = std::max(x, 0);
    *top = std::max(y, 0);
    *right = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, image->Width));
    *bottom = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + height, image->Height));
    return true;
}

}  // namespace

// ---- Blits ----------------------------------------------------------------

int BlitBaseImage(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest) {
    // The whole source is passed on; the rect variant clips it against both images.
    if (DecodeIfCompressed(source) != 0) return -1;
    return BlitBaseImageRect(0, 0, source->Width, source->Height, destX, destY, source, dest);
}

int BlitBaseImageRect(int srcX, int srcY, int width, int height, int destX, int destY,
                      BASEIMAGE* source, BASEIMAGE* dest) {
    // Both images are decoded to plain pixels first, because the converting blit works on rows of
    // pixels.
    if (DecodeIfCompressed(source) != 0 || DecodeIfCompressed(dest) != 0) return -1;
    // 64-bit copies keep sums such as destX - srcX from overflowing int at extreme arguments.
    std::int64_t sx = srcX, sy = srcY, dx = destX, dy = destY, w = width, h = height;
    // A negative source or destination origin moves both origins forward and shortens the span by
    // the same amount. Example: srcX 2, destX -4, width 10 gives sx 6, dx 0, w 6; a source 8 wide
    // then limits w to 8 - 6 = 2.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min(w, dest->Width - dx);
    w = std::min(w, source->Width - sx);
    h = std::min(h, dest->Height - dy);
    h = std::min(h, source->Height - sy);
    // A rectangle clipped to nothing is not an error.
    if (w <= 0 || h <= 0) return 0;
    const host::RECT rect{static_cast<host::LONG>(sx), static_cast<host::LONG>(sy),
                          static_cast<host::LONG>(sx + w), static_cast<host::LONG>(sy + h)};
    // Both images' sizes go to the blit as its bounds.
    const CONVERT_BLT_BOUNDS bounds{dest->Width, dest->Height, source->Width, source->Height};
    ConvertColorFormatBlt(dest->Pixels, dest->Pitch, &dest->ColorFormat, source->Pixels, source->Pitch,
                          &source->ColorFormat, nullptr, 0, nullptr, static_cast<int>(dx),
                          static_cast<int>(dy), &rect, 0, 0, 0, 0, 0, 1, &bounds);
    return 0;
}

// ---- Clear and fill -------------------------------------------------------

int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height) {
    int left, top, right, bottom;
    // A rectangle wholly right of or below the image gives -1; one clipped to nothing on the left
    // or top gives 0 without writing.
    if (!RectInImage(image, x, y, width, height, &left, &top, &right, &bottom)) return -1;
    const int bytes = image->ColorFormat.BytesPerPixel;
    for (int row = top; row < bottom && left < right && image->Pixels != nullptr; ++row) {
        // Zero bytes for every format, whatever colour that value stands for in it.
        std::memset(PixelAt(image, left, row), 0, static_cast<std::size_t>(right - left) * bytes);
    }
    return 0;
}

int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green,
                      int blue, int alpha) {
    int left, top, right, bottom;
    if (!RectInImage(image, x, y, width, height, &left, &top, &right, &bottom)) return -1;
    if (left < right && top < bottom) FillRows(image, left, top, right, bottom, FillValue(image, red, green, blue, alpha));
    return 0;
}

int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha) {
    // Empty images are left untouched and still give 0.
    if (image->Width > 0 && image->Height > 0)
        FillRows(image, 0, 0, image->Width, image->Height, FillValue(image, red, green, blue, alpha));
    return 0;
}

// ---- Circle ---------------------------------------------------------------

namespace {

// The midpoint walk of one octant (x from 0 up while x <= y), and a way to
// jump it forward over steps whose points all miss the image: the step
// count otherwise follows the radius, whatever the image size. After the
// first step the walk's y at column x is the largest y with
// y^2 + (y-1)^2 < 2r^2 - 2x^2 (y falls by at most one a step inside the
// octant), and its decision value follows from x and y, so a jump lands on
// exactly the state the walk would have reached.
class CircleWalk {
public:
    // Start of the midpoint walk at (0, r) with decision 3 - 2r. For r = 5 it visits (0,5), (1,5),
    // (2,5), (3,4), with d going -7, -1, 9, 7.
    explicit CircleWalk(int radius) : x(0), y(radius), d(3 - 2 * static_cast<std::int64_t>(radius)), r_(radius) {}

    std::int64_t x, y, d;

    // A negative decision keeps y; otherwise y falls by one. yFalls reports which, before x
    // advances.
    void Step(bool* yFalls) {
        *yFalls = d >= 0;
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }

    // The walk's y at column `column` (>= 1).
    std::int64_t YAt(std::int64_t column) const {
        // The bound 2r^2 - 2column^2 of y^2 + (y-1)^2; 128-bit arithmetic keeps r^2 from
        // overflowing for 64-bit radii.
        const __int128 limit = 2 * static_cast<__int128>(r_) * r_ - 2 * static_cast<__int128>(column) * column;
        if (limit <= 1) return 0;
        // The floating square root only seeds the search; the two loops then settle on the exact
        // largest fitting y. For r = 5 and column 3 the bound is 32, and y = 4 fits (25 < 32)
        // while y = 5 does not (41), giving 4.
        std::int64_t guess = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(limit) / 2));
        auto fits = [&](std::int64_t v) { return v >= 0 && 2 * static_cast<__int128>(v) * v - 2 * v + 1 < limit; };
        while (guess > 0 && !fits(guess)) --guess;
        while (fits(guess + 1)) ++guess;
        return guess;
    }

    void JumpTo(std::int64_t column) {
        // Rebuilds x, y and d as the walk would hold them on reaching this column. For r = 5 and
        // column 3 it gives y 4 and d = 2*16 + 16 + 9 - 50 = 7, as stepping does.
        x = column;
        y = YAt(column);
        const __int128 v = 2 * static_cast<__int128>(x + 1) * (x + 1) + static_cast<__int128>(y) * y +
                           static_cast<__int128>(y - 1) * (y - 1) - 2 * static_cast<__int128>(r_) * r_;
        d = static_cast<std::int64_t>(v);
    }

    // A step draws something only when x lies in [xLow, xHigh] and y in
    // [yLow, yHigh] for one of the given windows. The first column from
    // x + 1 on where one can hold, or -1 when none can any more (x only
    // grows and y only falls).
    struct Window {
        std::int64_t xLow, xHigh, yLow, yHigh;
    };
    std::int64_t NextColumn(const Window* windows, int count) const {
        std::int64_t best = -1;
        for (int i = 0; i < count; ++i) {
            const Window& w = windows[i];
            // lo is the first column still to come within the window's x range.
            std::int64_t lo = std::max(x + 1, w.xLow);
            if (lo > w.xHigh) continue;
            // y falls as x grows: the first column whose y is low enough.
            std::int64_t hi = std::max<std::int64_t>(lo, r_);
            if (YAt(lo) > w.yHigh) {
                if (YAt(hi) > w.yHigh) continue;
                // Binary search keeping YAt(lo) > yHigh and YAt(hi) <= yHigh, so hi ends as the
                // first column low enough.
                while (hi - lo > 1) {
                    const std::int64_t mid = lo + (hi - lo) / 2;
                    (YAt(mid) > w.yHigh ? lo : hi) = mid;
                }
                lo = hi;
            }
            const std::int64_t yThere = YAt(lo);
            // A window is dropped when its x range has passed, when y is already below it (y only
            // falls), or when the column lies past the octant's end, where x exceeds y.
            if (lo > w.xHigh || yThere < w.yLow || lo > yThere) continue;
            if (best < 0 || lo < best) best = lo;
        }
        return best;
    }

private:
    std::int64_t r_;
};

// The distances from the centre at which a point of an image `size` wide
// (or high) can lie, for a centre at `center`: [low, high], or low > high
// when none.
void AbsoluteRange(std::int64_t center, std::int64_t size, std::int64_t* low, std::int64_t* high) {
    // lo and hi are the image's first and last index measured from the centre; the distances
    // follow from their signs. Example: centre 10, size 5 gives lo -10 and hi -6, so distances
    // 6..10; centre 2, size 10 gives 0..7.
    const std::int64_t lo = -center, hi = size - 1 - center;
    if (size <= 0) {
        *low = 1, *high = 0;
    } else if (lo <= 0 && hi >= 0) {
        *low = 0, *high = std::max(-lo, hi);
    } else if (lo > 0) {
        *low = lo, *high = hi;
    } else {
        *low = -hi, *high = -lo;
    }
}

// Long walks only: a short one costs less than the arithmetic of a jump.
constexpr int kJumpRadius = 64;

}  // namespace

int DrawCircleToBaseImage(BASEIMAGE* image, int centerX, int centerY, int radius, int red, int green,
                          int blue, int alpha, int fillFlag) {
    const int bytes = image->ColorFormat.BytesPerPixel;
    // Packed once; each plotted pixel stores the same value.
    const std::uint32_t colour = PackColorForFormat(&image->ColorFormat, red, green, blue, alpha);
    const bool drawable = bytes >= 1 && bytes <= 4 && image->Pixels != nullptr;
    auto plot = [&](std::int64_t px, std::int64_t py) {
        // Points are clipped here one by one, so octant points off the image cost nothing but this
        // test.
        if (px < 0 || py < 0 || px >= image->Width || py >= image->Height) return;
        StoreValue(PixelAt(image, static_cast<int>(px), static_cast<int>(py)), colour, bytes);
    };
    std::int64_t xLow, xHigh, yLow, yHigh;
    AbsoluteRange(centerX, image->Width, &xLow, &xHigh);
    AbsoluteRange(centerY, image->Height, &yLow, &yHigh);
    constexpr std::int64_t kAny = INT64_MAX;

    if (!fillFlag) {
        if (!drawable) return 0;
        // Points (x, y) and (y, x) of the octant, each mirrored.
        const CircleWalk::Window windows[2] = {{xLow, xHigh, yLow, yHigh}, {yLow, yHigh, xLow, xHigh}};
        CircleWalk w(radius);
        bool falls = false;
        while (w.x <= w.y) {
            const std::int64_t x = w.x, y = w.y;
            const bool seen = (x >= xLow && x <= xHigh && y >= yLow && y <= yHigh) ||
                              (y >= xLow && y <= xHigh && x >= yLow && x <= yHigh);
            // Jumps are made only after the first step, where the closed form for y holds, and
            // only for long walks. Without them a radius in the billions would step through every
            // column even for a small image.
            if (!seen && x >= 1 && radius > kJumpRadius) {
                const std::int64_t next = w.NextColumn(windows, 2);
                // No later step can draw anything, so the walk ends early.
                if (next < 0) break;
                w.JumpTo(next);
                continue;
            }
            // The eight mirror images of the octant point; on the diagonal or an axis some
            // coincide and are written twice with the same value.
            plot(centerX + x, centerY + y);
            plot(centerX - x, centerY + y);
            plot(centerX + x, centerY - y);
            plot(centerX - x, centerY - y);
            plot(centerX + y, centerY + x);
            plot(centerX - y, centerY + x);
            plot(centerX + y, centerY - x);
            plot(centerX - y, centerY - x);
            w.Step(&falls);
        }
        return 0;
    }

    // One flag per row, which must start at 0 so that each row's first visit draws.
    auto* rowDone = static_cast<std::uint8_t*>(
        VD_GRAPHICS_ALLOC_ZEROED(static_cast<std::size_t>(std::max(image->Height, 0))));
    if (rowDone == nullptr) return -1;
    // Each row is written once, with its widest span.
    auto span = [&](std::int64_t row, std::int64_t half) {
        // A row is marked even when nothing can be drawn, so later, narrower visits to it are
        // skipped.
        if (row < 0 || row >= image->Height || rowDone[row]) return;
        rowDone[row] = 1;
        if (!drawable) return;
        // The span is clamped to the image before the per-pixel loop, which also bounds its length
        // by the image width.
        std::int64_t left = std::max<std::int64_t>(centerX - half, 0);
        std::int64_t right = std::min<std::int64_t>(centerX + half, static_cast<std::int64_t>(image->Width) - 1);
        for (std::int64_t px = left; px <= right; ++px) plot(px, row);
    };
    // Rows centreY +- x, and centreY +- y when y is about to fall.
    const CircleWalk::Window windows[2] = {{yLow, yHigh, 0, kAny}, {0, kAny, yLow, yHigh}};
    CircleWalk w(radius);
    bool falls = false;
    while (w.x <= w.y) {
        const std::int64_t x = w.x, y = w.y;
        const bool seen = (x >= yLow && x <= yHigh) || (y >= yLow && y <= yHigh);
        if (!seen && x >= 1 && radius > kJumpRadius) {
            const std::int64_t next = w.NextColumn(windows, 2);
            if (next < 0) break;
            w.JumpTo(next);
            continue;
        }
        // For small x, y is the widest half-width these rows get, so the first visit is the
        // widest.
        span(centerY + x, y);
        span(centerY - x, y);
        w.Step(&falls);
        // When y is about to fall, x is the last and widest column for rows centreY +- y; x and y
        // here are the values from before the step.
        if (falls) {
            span(centerY + y, x);
            span(centerY - y, x);
        }
    }
    // The flag buffer is freed on every path that allocated it.
    FreeGraphicsMemory(rowDone);
    return 0;
}

// ---- Single pixels --------------------------------------------------------

int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
    if (DecodeIfCompressed(image) != 0) return -1;
    // The unsigned casts make negative coordinates fail the same test as ones past the edge.
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->Width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(image->Height) || image->Pixels == nullptr) {
        return -1;
    }
    const COLOR_FORMAT& f = image->ColorFormat;
    const std::uint8_t* p = PixelAt(image, x, y);
    int* outs[4] = {red, green, blue, alpha};
    // Channel formats store channels in the order red, green, blue, alpha at the channel's byte
    // size; other formats go by BytesPerPixel.
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        if (f.ChannelBits != 8 && f.ChannelBits != 16 && f.ChannelBits != 32) return -1;
        // 32-bit channels are read only as floats.
        if (!f.IsFloat && f.ChannelBits == 32) return -1;
        for (int n = 0; n < 4 && n < f.ChannelCount; ++n) {
            if (outs[n] == nullptr) continue;
            if (f.IsFloat && f.ChannelBits == 16) {
                std::uint16_t h;
                std::memcpy(&h, p + 2 * n, 2);
                *outs[n] = TruncateToInt32(ConvertFloat16ToFloat32(h) * 255.0f);
            } else if (f.IsFloat && f.ChannelBits == 32) {
                float v;
                std::memcpy(&v, p + 4 * n, 4);
                *outs[n] = TruncateToInt32(v * 255.0f);
            } else if (f.IsFloat) {
                return -1;
            } else if (f.ChannelBits == 8) {
                *outs[n] = p[n];
            } else {
                // 16-bit integer channels: the high byte on the 0-255 scale.
                *outs[n] = p[2 * n + 1];
            }
        }
        return 0;
    }
    switch (f.BytesPerPixel) {
        case 1: {
            // One-byte non-channel pixels are palette indices; the palette entry supplies all four
            // components.
            const COLORPALETTE_ENTRY& e = f.Palette[p[0]];
            if (red) *red = e.Red;
            if (green) *green = e.Green;
            if (blue) *blue = e.Blue;
            if (alpha) *alpha = e.Alpha;
            return 0;
        }
        case 2:
        case 3:
        case 4:
            // Packed 2- to 4-byte values are split into components by GetColorComponentsF.
            GetColorComponentsF(&f, LoadValue(p, f.BytesPerPixel), red, green, blue, alpha);
            return 0;
        default: return -1;
    }
}

int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha) {
    if (DecodeIfCompressed(image) != 0) return -1;
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->Width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(image->Height) || image->Pixels == nullptr) {
        return -1;
    }
    const COLOR_FORMAT& f = image->ColorFormat;
    std::uint8_t* p = PixelAt(image, x, y);
    const int components[4] = {red, green, blue, alpha};
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        for (int n = 0; n < 4 && n < f.ChannelCount; ++n) {
            // Each component is mapped onto 0..1 for float channels, so 255 becomes 1.0.
            const float v = static_cast<float>(components[n] / 255.0);
            if (f.IsFloat && f.ChannelBits == 32) {
                // Every channel shares one format, so an unsupported combination fails on the
                // first channel, before any byte is written.
                std::memcpy(p + 4 * n, &v, 4);
            } else if (f.IsFloat && f.ChannelBits == 16) {
                const std::uint16_t h = ConvertFloat32ToFloat16(v);
                std::memcpy(p + 2 * n, &h, 2);
            } else if (!f.IsFloat && f.ChannelBits == 8) {
                p[n] = static_cast<std::uint8_t>(components[n]);
            } else if (!f.IsFloat && f.ChannelBits == 16) {
                // Packing knows no 16-bit channels (it gives 0); x 257 fills the 16
                // bits so that GetBaseImagePixel, reading the high byte, gets it back.
                StoreValue(p + 2 * n, static_cast<std::uint32_t>(components[n] & 0xFF) * 257u, 2);
            } else {
                return -1;
            }
        }
        return 0;
    }
    if (f.BytesPerPixel < 1 || f.BytesPerPixel > 4) return -1;
    StoreValue(p, PackColorForFormat(&f, red, green, blue, alpha), f.BytesPerPixel);
    return 0;
}

// ---- Whole-image conversions ----------------------------------------------

int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image) {
    // Formats with no alpha bits need no change and keep their layout.
    if (image->ColorFormat.AlphaWidth == 0) return 0;
    if (DecodeIfCompressed(image) != 0) return -1;
    // Other formats are first copied into a new A8R8G8B8 block, which then replaces the image's
    // pixels and format record.
    if (!IsARGB8ColorFormat(image->ColorFormat)) {
        BASEIMAGE converted{};
        if (CreateARGB8BaseImage(image->Width, image->Height, &converted) != 0) {
            ReleaseBaseImage(&converted);
            return -1;
        }
        BlitBaseImageRect(0, 0, image->Width, image->Height, 0, 0, image, &converted);
        if (image->Pixels != nullptr) FreeGraphicsMemory(image->Pixels);
        *image = converted;
    }
    for (int y = 0; y < image->Height && image->Pixels != nullptr; ++y) {
        std::uint8_t* p = PixelAt(image, 0, y);
        for (int x = 0; x < image->Width; ++x, p += 4) {
            const std::uint8_t a = p[3];
            // In A8R8G8B8 little-endian order bytes 0 to 2 are blue, green and red and byte 3 is
            // alpha; each colour byte is replaced by its product with alpha from ALPHA_MUL_TABLE.
            p[0] = ALPHA_MUL_TABLE[p[0]][a];
            p[1] = ALPHA_MUL_TABLE[p[1]][a];
            p[2] = ALPHA_MUL_TABLE[p[2]][a];
        }
    }
    return 0;
}

int MirrorBaseImageHorizontally(BASEIMAGE* image) {
    // Empty images give -1, while unsupported pixel sizes below give 0 without change.
    if (image->Width <= 0 || image->Height <= 0) return -1;
    if (DecodeIfCompressed(image) != 0) return -1;
    const int bytes = image->ColorFormat.BytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->Pixels == nullptr) return 0;
    for (int y = 0; y < image->Height; ++y) {
        std::uint8_t* row = PixelAt(image, 0, y);
        switch (bytes) {
            case 1: std::reverse(row, row + image->Width); break;
            case 2: ReverseRow<2>(row, image->Width); break;
            case 3: ReverseRow<3>(row, image->Width); break;
            default: ReverseRow<4>(row, image->Width); break;
        }
    }
    return 0;
}

int FlipBaseImageVertically(BASEIMAGE* image) {
    // Compressed images are refused instead of decoded.
    if (IsBlockCompressed(image)) return -1;
    const int bytes = image->ColorFormat.BytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->Width <= 0 || image->Pixels == nullptr) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(image->Width) * bytes;
    // Height / 2 swaps of whole rows; in an odd height the middle row stays in place.
    for (int i = 0; i < image->Height / 2; ++i) {
        std::swap_ranges(PixelAt(image, 0, i), PixelAt(image, 0, i) + rowBytes,
                         PixelAt(image, 0, image->Height - 1 - i));
    }
    return 0;
}

int HalfScaleBlt(const COLOR_FORMAT* format, void* destPixels, int destPitch, const void* srcPixels,
                 int srcPitch, int destX, int destY, int srcX, int srcY, int srcWidth, int srcHeight) {
    if (srcWidth < 0 || srcHeight < 0) return -1;
    // Each side must be even, or exactly 1, where only the other axis is halved.
    if (((srcWidth & 1) != 0 && srcWidth != 1) || ((srcHeight & 1) != 0 && srcHeight != 1)) return -1;
    const int depth = format->Depth;
    // Only 16- and 32-bit mask formats are averaged; channel formats and other depths are refused.
    const bool handled = (depth == 16 || depth == 32) && format->ChannelCount == 0;
    const int bytes = depth / 8;
    auto src = [&](int x, int y) {
        return static_cast<const std::uint8_t*>(srcPixels) + static_cast<std::ptrdiff_t>(srcY + y) * srcPitch +
               static_cast<std::ptrdiff_t>(srcX + x) * bytes;
    };
    auto dst = [&](int x, int y) {
        return static_cast<std::uint8_t*>(destPixels) + static_cast<std::ptrdiff_t>(destY + y) * destPitch +
               static_cast<std::ptrdiff_t>(destX + x) * bytes;
    };
    if (srcWidth == 1 && srcHeight == 1) {
        // A single pixel is copied unchanged for handled formats; for other formats nothing is
        // written, yet 0 is still returned.
        if (handled) std::memcpy(dst(0, 0), src(0, 0), static_cast<std::size_t>(bytes));
        return 0;
    }
    if (!handled) return -1;

    const std::uint32_t masks[4] = {format->RedMask, format->GreenMask, format->BlueMask, format->AlphaMask};
    const int shifts[4] = {format->RedShift, format->GreenShift, format->BlueShift, format->AlphaShift};
    // Average of n pixel values, channel by channel; n is 2 or 4.
    auto average = [&](const std::uint32_t* v, int n, int shiftDown) {
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            // Channels with no mask are skipped, so unused bits come out as 0.
            if (masks[c] == 0) continue;
            std::uint32_t sum = 0;
            for (int i = 0; i < n; ++i) sum += ChannelValue(v[i], masks[c], shifts[c]);
            // The sum is divided by n through the shift and truncated. Four 5-bit reds 31, 30, 31,
            // 30 sum to 122, and 122 >> 2 is 30; the mask keeps the result inside its field.
            out |= ChannelPlaced(sum >> shiftDown, shifts[c]) & masks[c];
        }
        return out;
    };
    // A side of 1 stays 1; others halve, so a 1 x 8 source gives 1 x 4 by pairing rows.
    const int outW = srcWidth == 1 ? 1 : srcWidth / 2;
    const int outH = srcHeight == 1 ? 1 : srcHeight / 2;
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            std::uint32_t v[4];
            int n;
            if (srcWidth == 1) {
                v[0] = LoadValue(src(0, 2 * y), bytes);
                v[1] = LoadValue(src(0, 2 * y + 1), bytes);
                n = 2;
            } else if (srcHeight == 1) {
                v[0] = LoadValue(src(2 * x, 0), bytes);
                v[1] = LoadValue(src(2 * x + 1, 0), bytes);
                n = 2;
            } else {
                v[0] = LoadValue(src(2 * x, 2 * y), bytes);
                v[1] = LoadValue(src(2 * x + 1, 2 * y), bytes);
                v[2] = LoadValue(src(2 * x, 2 * y + 1), bytes);
                v[3] = LoadValue(src(2 * x + 1, 2 * y + 1), bytes);
                n = 4;
            }
            StoreValue(dst(x, y), average(v, n, n == 4 ? 2 : 1), bytes);
        }
    }
    return 0;
}

// ---- Screen colours -------------------------------------------------------

namespace {

const COLOR_FORMAT& SoftScreenFormat() {
    // Both formats are built once, on first use, and reused by later calls.
    static COLOR_FORMAT rgb565 = [] {
        COLOR_FORMAT f{};
        InitColorFormat(&f, 16, 0xF800, 0x7E0, 0x1F, 0);
        return f;
    }();
    static COLOR_FORMAT xrgb8 = [] {
        COLOR_FORMAT f{};
        InitColorFormat(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        return f;
    }();
    // Depth 16 means RGB565; any other depth uses XRGB8.
    return ScreenColorSettings.SoftScreenColorDepth == 16 ? rgb565 : xrgb8;
}

}  // namespace

std::uint32_t PackScreenColor(int red, int green, int blue) {
    if (ScreenColorSettings.HardwareDrawing) {
        // Hardware drawing always uses 0xFFRRGGBB with alpha forced opaque; each component is cut
        // to its low 8 bits.
        return 0xFF000000u | (static_cast<std::uint32_t>(red) & 0xFF) << 16 |
               (static_cast<std::uint32_t>(green) & 0xFF) << 8 | (static_cast<std::uint32_t>(blue) & 0xFF);
    }
    return PackColorForFormat(&SoftScreenFormat(), red, green, blue, 0);
}

int GetColorComponents(std::uint32_t color, int* red, int* green, int* blue) {
    if (ScreenColorSettings.HardwareDrawing) {
        if (red) *red = static_cast<int>((color >> 16) & 0xFF);
        if (green) *green = static_cast<int>((color >> 8) & 0xFF);
        if (blue) *blue = static_cast<int>(color & 0xFF);
        return 0;
    }
    const COLOR_FORMAT& f = SoftScreenFormat();
    auto channel = [&](std::uint32_t mask, int shift, int width) {
        // Each field is scaled back to 0..255 with truncation: red 31 of RGB565 gives 255, green
        // 32 of 63 gives 8160 / 63 = 129.
        return static_cast<int>(((color & mask) >> shift) * 255u / ((1u << width) - 1u));
    };
    if (red) *red = channel(f.RedMask, f.RedShift, f.RedWidth);
    if (green) *green = channel(f.GreenMask, f.GreenShift, f.GreenWidth);
    if (blue) *blue = channel(f.BlueMask, f.BlueShift, f.BlueWidth);
    return 0;
}

std::uint32_t PackColorRGBA(int red, int green, int blue, int alpha) {
    // Red, green and blue are cut to 8 bits; alpha is shifted into the top byte without masking.
    return static_cast<std::uint32_t>(alpha) << 24 | (static_cast<std::uint32_t>(red) & 0xFF) << 16 |
           (static_cast<std::uint32_t>(green) & 0xFF) << 8 | (static_cast<std::uint32_t>(blue) & 0xFF);
}

FLOAT4* SetFloat4(FLOAT4* record, float x, float y, float z, float w) {
    // A null record gives null and writes nothing; otherwise the record comes back, so calls can
    // be nested.
    if (record == nullptr) return nullptr;
    record->x = x;
    record->y = y;
    record->z = z;
    record->w = w;
    return record;
}

}  // namespace VuDav

/*
 * Helpers for creating graph images: colour-key alpha with edge colour spreading, reading the
 * top-left key colour, placing divided cells, rounding rectangles to multiples of 4, packing and
 * unpacking asynchronous load requests with their image records, sizing and copying an image's
 * pixels into one block, and building two fixed small images. Format conversion goes through
 * CopyAsARGB8, which decodes block-compressed data into scratch storage first.
 * PackGraphLoadRequest and UnpackGraphLoadRequest must handle the same records in the same order.
 * CopyBaseImageInto expects a block of at least RestoreCopyBytes bytes.
 */
#include <cstring>
#include <limits>

#include "vudav/base/async_load.h"
#include "vudav/graphics/graph_create_internal.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dxt.h"
#include "vudav/image/graphics_memory.h"

namespace VuDav {

namespace {

// Reads pixel x of a 4-byte-per-pixel row with memcpy, so the row need not be 4-byte aligned; the
// value is in the machine's byte order.
std::uint32_t LoadPixel(const std::uint8_t* row, int x) {
    std::uint32_t v;
    std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return v;
}

// An A8R8G8B8 copy of any image; block-compressed data is decoded into a
// scratch record first so the caller's block is never touched.
int CopyAsARGB8(const BASEIMAGE* source, BASEIMAGE* out) {
    // work starts as a shallow copy that shares source's pixel pointer, which is why only the
    // decoded case is released at the end.
    BASEIMAGE work = *source;
    const bool decoded = work.ColorFormat.Kind != COLOR_FORMAT_KIND_PLAIN;
    if (decoded && DecodeBlockCompressedBaseImage(&work, 0) != 0) return -1;
    *out = {};
    // A failed create returns its own nonzero code; a failed blit frees the new image and returns
    // -1.
    int result = CreateARGB8BaseImage(work.Width, work.Height, out);
    if (result == 0 && BlitBaseImage(0, 0, &work, out) != 0) {
        ReleaseBaseImage(out);
        result = -1;
    }
    if (decoded) ReleaseBaseImage(&work);
    return result;
}

}  // namespace

// Marks every pixel whose RGB equals transColor's low 24 bits as transparent, then gives each
// alpha-0 pixel the colour of its first non-transparent 4-neighbour (left, up, right, down),
// keeping alpha 0. With key 0xFF00FF, 0xFFFF00FF becomes 0x00FF00FF and, if its left neighbour is
// 0xFF123456, ends as 0x00123456. Returns 0, or -1 when a copy or create fails.
int MakeColorKeyAlphaImage(const BASEIMAGE* source, std::uint32_t transColor, BASEIMAGE* out) {
    // Alpha counts as present with a separate alpha width, or with four or more channels that have
    // a channel size; without it, non-key pixels are forced opaque in the first pass, and with it
    // their alpha is kept.
    const bool sourceHasAlpha = source->ColorFormat.AlphaWidth != 0 ||
                                (source->ColorFormat.ChannelCount >= 4 && source->ColorFormat.ChannelBits != 0);
    BASEIMAGE keyed{};
    if (CopyAsARGB8(source, &keyed) != 0) return -1;
    const int w = keyed.Width, h = keyed.Height;
    // Only RGB is compared; the key's top byte is ignored.
    const std::uint32_t key = transColor & 0x00FFFFFFu;
    auto row = [&](int y) { return static_cast<std::uint8_t*>(keyed.Pixels) + static_cast<std::ptrdiff_t>(y) * keyed.Pitch; };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = row(y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = LoadPixel(r, x);
            // Clearing the top byte keeps the key colour but sets alpha to 0.
            if ((v & 0x00FFFFFFu) == key) v &= 0x00FFFFFFu;
            else if (!sourceHasAlpha) v |= 0xFF000000u;
            std::memcpy(r + static_cast<std::ptrdiff_t>(x) * 4, &v, 4);
        }
    }
    // The spread reads the keyed picture and writes the result, so a colour
    // moves one pixel only and the order of the walk does not matter.
    if (CreateARGB8BaseImage(w, h, out) != 0) {
        ReleaseBaseImage(&keyed);
        ReleaseBaseImage(out);
        return -1;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* r = row(y);
        auto* o = static_cast<std::uint8_t*>(out->Pixels) + static_cast<std::ptrdiff_t>(y) * out->Pitch;
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = LoadPixel(r, x);
            // Only alpha-0 pixels take a neighbour's colour, and any neighbour with nonzero alpha
            // counts; a pixel with no such neighbour keeps its own colour.
            if ((v >> 24) == 0) {
                const int nx[4] = {x - 1, x, x + 1, x};
                const int ny[4] = {y, y - 1, y, y + 1};
                for (int n = 0; n < 4; ++n) {
                    // Neighbours outside the image are skipped, so edge and corner pixels test
                    // only 3 or 2 neighbours.
                    if (nx[n] < 0 || nx[n] >= w || ny[n] < 0 || ny[n] >= h) continue;
                    const std::uint32_t near = LoadPixel(row(ny[n]), nx[n]);
                    if ((near >> 24) != 0) {
                        v = near & 0x00FFFFFFu;
                        break;
                    }
                }
            }
            std::memcpy(o + static_cast<std::ptrdiff_t>(x) * 4, &v, 4);
        }
    }
    // Only the keyed scratch copy is freed; out holds the result and belongs to the caller.
    ReleaseBaseImage(&keyed);
    return 0;
}

// Returns the top-left pixel as 0x00RRGGBB with alpha dropped: r 255, g 0, b 255 gives 0xFF00FF.
// Returns -1 for an empty image, null pixels, or a failed decode or read, and leaves color
// untouched in those cases.
int GetTopLeftKeyColor(const BASEIMAGE* image, std::uint32_t* color) {
    if (image->Width < 1 || image->Height < 1 || image->Pixels == nullptr) return -1;
    BASEIMAGE work = *image;
    const bool decoded = work.ColorFormat.Kind != COLOR_FORMAT_KIND_PLAIN;
    if (decoded && DecodeBlockCompressedBaseImage(&work, 0) != 0) return -1;
    int r = 0, g = 0, b = 0, a = 0;
    const int result = GetBaseImagePixel(&work, 0, 0, &r, &g, &b, &a);
    // Freed before the read result is checked, so the decoded copy is released on both paths.
    if (decoded) ReleaseBaseImage(&work);
    if (result != 0) return -1;
    *color = static_cast<std::uint32_t>(r & 0xFF) << 16 | static_cast<std::uint32_t>(g & 0xFF) << 8 |
             static_cast<std::uint32_t>(b & 0xFF);
    return 0;
}

// Fills count cells with pixel and float source positions, row by row, columns per row. Returns -1
// when count, columns or rows is below 1, or when count exceeds columns x rows. Returns -2 when a
// position leaves 0..INT32_MAX or, with checkFlag, when a cell's step box passes the image edge;
// cells before a -2 are already written.
int PlanDividedCells(int count, int columns, int rows, int stepX, float stepXF, int stepY, float stepYF,
                     int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int mirrorFlag,
                     int imageWidth, int imageHeight, int checkFlag, DIVIDED_CELL* cells) {
    if (count < 1 || columns < 1 || rows < 1 || static_cast<std::int64_t>(count) > std::int64_t{columns} * rows)
        return -1;
    // A zero step means cells sit edge to edge, one cell size apart.
    if (stepX == 0) stepX = cellWidth;
    if (stepY == 0) stepY = cellHeight;
    if (stepXF == 0.0f) stepXF = cellWidthF;
    if (stepYF == 0.0f) stepYF = cellHeightF;
    std::int64_t x0 = 0, dx = stepX;
    float x0f = 0.0f, dxf = stepXF;
    // Mirroring walks columns right to left: with 3 columns and stepX 10, column 0 is at x 20 and
    // column 2 at x 0.
    if (mirrorFlag) {
        x0 = std::int64_t{stepX} * (columns - 1);
        dx = -std::int64_t{stepX};
        x0f = stepXF * static_cast<float>(columns - 1);
        dxf = -stepXF;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < count; ++i) {
        const int column = i % columns, row = i / columns;
        const std::int64_t x = x0 + dx * column;
        const std::int64_t y = std::int64_t{stepY} * row;
        // The check uses the step, not the cell size: with stepX 32 and imageWidth 100, column 3
        // (x 96) fails because 96 + 32 > 100.
        if (checkFlag && (x + stepX > imageWidth || (std::int64_t{row} + 1) * stepY > imageHeight)) return -2;
        if (x < 0 || x > kMax || y < 0 || y > kMax) return -2;
        cells[i].X = static_cast<int>(x);
        cells[i].Y = static_cast<int>(y);
        cells[i].XF = x0f + dxf * static_cast<float>(column);
        cells[i].YF = stepYF * static_cast<float>(row);
    }
    return 0;
}

// Source position of one cell from its index: index 5 with 4 columns is column 1, row 1, or column
// 2 with mirrorFlag. With columns of 0 or less, every index starts at column 0, row 0 before
// mirroring. Pixel positions are clamped to INT32_MAX; the float ones are not.
DIVIDED_CELL DividedCellSourcePosition(int index, int columns, int mirrorFlag, int stepX, float stepXF, int stepY,
                                       float stepYF) {
    int column = columns > 0 ? index % columns : 0;
    const int row = columns > 0 ? index / columns : 0;
    if (mirrorFlag) column = columns - 1 - column;
    DIVIDED_CELL cell{};
    const std::int64_t x = std::int64_t{column} * stepX, y = std::int64_t{row} * stepY;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    cell.X = static_cast<int>(x > kMax ? kMax : x);
    cell.Y = static_cast<int>(y > kMax ? kMax : y);
    cell.XF = static_cast<float>(column) * stepXF;
    cell.YF = static_cast<float>(row) * stepYF;
    return cell;
}

// Rounds each edge up to the next multiple of 4 using 64-bit sums: 5 becomes 8, 8 stays 8, -5
// becomes -4. Returns -1 at the first edge whose result passes INT32_MAX, with earlier edges
// already rounded.
int RoundRectUpTo4(host::RECT* rect) {
    host::LONG* v[4] = {&rect->left, &rect->top, &rect->right, &rect->bottom};
    for (host::LONG* p : v) {
        const std::int64_t rounded = (std::int64_t{*p} + 3) & ~std::int64_t{3};
        if (rounded > std::numeric_limits<std::int32_t>::max()) return -1;
        *p = static_cast<host::LONG>(rounded);
    }
    return 0;
}

// Appends the request, then the path when fullPath is given, then the Base and AlphaBase records
// when those pointers are set. Any failed put makes the result -1, but the later puts still run.
int PackGraphLoadRequest(void* block, int* cursor, const GRAPH_LOAD_REQUEST* request, const char16_t* fullPath) {
    int result = PutASyncParamData(block, cursor, request, static_cast<int>(sizeof *request));
    if (fullPath && PutASyncParamString(block, cursor, fullPath) != 0) result = -1;
    if (request->Base && PutASyncParamData(block, cursor, request->Base, static_cast<int>(sizeof(BASEIMAGE))) != 0)
        result = -1;
    if (request->AlphaBase &&
        PutASyncParamData(block, cursor, request->AlphaBase, static_cast<int>(sizeof(BASEIMAGE))) != 0)
        result = -1;
    return result;
}

// Copies the request out and replaces its pointers, which still hold the packer's addresses. The
// path points into the block, and Base and AlphaBase point at the caller's records, which must
// outlive the request. The path is read only when the packed Path pointer is non-null, so packing
// must include fullPath exactly when Path is set. Always returns 0.
int UnpackGraphLoadRequest(const void* block, int* cursor, GRAPH_LOAD_REQUEST* request, BASEIMAGE* base,
                           BASEIMAGE* alphaBase) {
    // The block keeps no alignment for records: each is copied out.
    std::memcpy(request, GetASyncParamData(block, cursor), sizeof *request);
    if (request->Path) request->Path = GetASyncParamString(block, cursor);
    if (request->Base) {
        std::memcpy(base, GetASyncParamData(block, cursor), sizeof *base);
        request->Base = base;
    }
    if (request->AlphaBase) {
        std::memcpy(alphaBase, GetASyncParamData(block, cursor), sizeof *alphaBase);
        request->AlphaBase = alphaBase;
    }
    return 0;
}

namespace {

// A plain single picture is copied row by row into a packed block: a view
// into a larger picture holds fewer bytes than pitch x height.
bool PacksRows(const BASEIMAGE* image) {
    return image->ColorFormat.Kind == COLOR_FORMAT_KIND_PLAIN && image->MipCount <= 1 && image->CubeFlag == 0 &&
           image->ColorFormat.BytesPerPixel != 0;
}

}  // namespace

// Bytes that CopyBaseImageInto writes for the image. A packed plain image needs width x bytes per
// pixel x height (10 x 4 x 3 = 120), or -1 past INT32_MAX. Any other image uses the library
// storage size. A negative size gives -1.
std::int64_t RestoreCopyBytes(const BASEIMAGE* image) {
    if (image->Width < 0 || image->Height < 0) return -1;
    if (PacksRows(image)) {
        const std::int64_t bytes = std::int64_t{image->Width} * image->ColorFormat.BytesPerPixel * image->Height;
        return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : bytes;
    }
    return GetBaseImageStorageSize(image);
}

// pixels must hold at least RestoreCopyBytes(image) bytes. The record copies every field and then
// points at pixels. A packed image gets a pitch of exactly one row (40 for 10 pixels of 4 bytes),
// so the source pitch's padding is dropped.
void CopyBaseImageInto(const BASEIMAGE* image, BASEIMAGE* record, void* pixels) {
    *record = *image;
    record->Pixels = pixels;
    if (PacksRows(image)) {
        const std::size_t rowBytes = static_cast<std::size_t>(image->Width) * image->ColorFormat.BytesPerPixel;
        record->Pitch = static_cast<std::int32_t>(rowBytes);
        for (int y = 0; y < image->Height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(pixels) + rowBytes * y,
                        static_cast<const std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch,
                        rowBytes);
        return;
    }
    const std::int64_t bytes = GetBaseImageStorageSize(image);
    // Other images are copied as one block of their storage size; a size of zero or less copies
    // nothing.
    if (bytes > 0) std::memcpy(pixels, image->Pixels, static_cast<std::size_t>(bytes));
}

// Sixteen values, one per pixel of the 4x4 image built below, in row-major order.
const float kRandomVectorTable[16] = {-0.572441f, 0.197599f,  0.575093f,  -0.518323f, -0.267191f, 0.373371f,
                                      0.570049f,  0.168796f,  -0.400464f, -0.727753f, -0.899124f, -0.234358f,
                                      -0.282207f, 0.222607f,  0.469522f,  0.743825f};

// Creates an 8x8 A8R8G8B8 image with every byte 0xFF, which is opaque white; returns -1 when
// creation fails.
int MakeWhiteGraphImage(BASEIMAGE* image) {
    *image = {};
    if (CreateARGB8BaseImage(8, 8, image) != 0) return -1;
    // Filled row by row because the pitch may be wider than 8 pixels of 4 bytes.
    for (int y = 0; y < 8; ++y)
        std::memset(static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch, 0xFF,
                    8 * 4);
    return 0;
}

// Creates a 4x4 image of four 32-bit floats (16 bytes) per pixel. Pixel k gets its table value in
// the first three channels and 1.0 in the fourth; k / 4 is the row and k % 4 the column.
int MakeRandomVectorGraphImage(BASEIMAGE* image) {
    *image = {};
    if (CreateARGBF32BaseImage(4, 4, image) != 0) return -1;
    for (int k = 0; k < 16; ++k) {
        const float t = kRandomVectorTable[k];
        const float pixel[4] = {t, t, t, 1.0f};
        std::memcpy(static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(k / 4) * image->Pitch +
                        (k % 4) * 16,
                    pixel, sizeof pixel);
    }
    return 0;
}

}  // namespace VuDav

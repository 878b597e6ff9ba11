// The DIB conversions that draw through the host's GDI: any DIB redrawn into
// a 24-bit section, and GDI bitmaps made from DIBs and image files.
#include <cstdlib>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/image/dib.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

namespace {

// Loads the API table if needed and reports whether all seven GDI functions used in this file are
// present, so none is called through a null pointer.
bool HaveDibServices() {
    EnsureWinApiTable();
    const WIN_API_TABLE& w = WinAPIData;
    return w.CreateCompatibleDC && w.CreateDIBSection && w.SelectObject && w.SetDIBitsToDevice && w.DeleteDC &&
           w.DeleteObject && w.GetObjectA;
}

// Whether the host can redraw this source and, when the byte count is
// known, whether all the rows its header promises are there: the 24-bit
// section is made only for a source that justifies it.
bool RedrawSourceFits(const host::BITMAPINFOHEADER& h, std::int64_t width, std::int64_t height,
                      std::size_t pixelBytes) {
    const int bits = h.biBitCount;
    switch (h.biCompression) {
        // Run-length data has no fixed row size, so PixelsJustified checks its byte count instead;
        // an unknown count (the maximum size_t) is passed to it as 0.
        case host::BI_RLE8:
        case host::BI_RLE4:
            return bits >= 1 && bits <= 8 &&
                   PixelsJustified(width, height,
                                   pixelBytes == static_cast<std::size_t>(-1) ? 0 : static_cast<std::int64_t>(pixelBytes));
        case host::BI_RGB:
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
            break;
        case host::BI_BITFIELDS:
            if (bits != 16 && bits != 32) return false;
            break;
        default: return false;
    }
    // Uncompressed source rows are padded to 32-bit words; e.g. 4 bits × 5 pixels = 20 bits, one
    // word, so 4 bytes per row.
    const std::int64_t sourcePitch = ((bits * width + 31) / 32) * 4;
    // The maximum size_t means the length is unknown, and the check that all rows are present is
    // skipped.
    return pixelBytes == static_cast<std::size_t>(-1) || sourcePitch * height <= static_cast<std::int64_t>(pixelBytes);
}

}  // namespace

int DIBToBaseImageThroughGdi(const host::BITMAPINFO* info, const void* pixels, std::size_t pixelBytes,
                             BASEIMAGE* outImage) {
    std::memset(outImage, 0, sizeof(*outImage));
    if (!HaveDibServices()) return -1;
    const WIN_API_TABLE& w = WinAPIData;
    const host::BITMAPINFOHEADER& src = info->bmiHeader;
    const std::int64_t width = src.biWidth;
    const std::int64_t height = std::llabs(static_cast<long long>(src.biHeight));
    std::int32_t rowBytes = 0;
    // The target is 24-bit, 3 bytes per pixel, whatever the source depth.
    if (CheckedImageBytes(width, height, 3, &rowBytes) < 0) return -1;
    const std::int64_t pitch = (static_cast<std::int64_t>(rowBytes) + 3) & ~std::int64_t{3};
    if (pitch * height > kMaxBaseImageBytes || !RedrawSourceFits(src, width, height, pixelBytes)) return -1;

    // The source header with run-length data bounded by the bytes there are.
    BITMAPINFO_256 source;
    // Copies a whole BITMAPINFO_256, the header plus 1024 bytes of palette or masks, so info must
    // span that much; the copy's size field can then change without touching the caller's header.
    std::memcpy(&source, info, sizeof(source));
    // For run-length data, a biSizeImage that is missing or larger than the known byte count is
    // replaced by that count, which bounds how far the host reads into pixels.
    if ((src.biCompression == host::BI_RLE8 || src.biCompression == host::BI_RLE4) &&
        pixelBytes != static_cast<std::size_t>(-1) && (src.biSizeImage == 0 || src.biSizeImage > pixelBytes))
        source.bmiHeader.biSizeImage = static_cast<host::DWORD>(pixelBytes);

    // A memory DC gives the section a surface to be selected into and drawn on.
    const host::HDC dc = w.CreateCompatibleDC(nullptr);
    // Zero-initialised, so the compression is BI_RGB (0) and the section is a top-down 24-bit one
    // without a palette.
    BITMAPINFO_256 target{};
    target.bmiHeader.biSize = sizeof(host::BITMAPINFOHEADER);
    target.bmiHeader.biWidth = static_cast<host::LONG>(width);
    target.bmiHeader.biHeight = -static_cast<host::LONG>(height);
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const host::HBITMAP section = w.CreateDIBSection(dc, reinterpret_cast<host::BITMAPINFO*>(&target),
                                                     host::DIB_RGB_COLORS, &bits, nullptr, 0);
    // Both the handle and its pixel pointer are needed; a handle without bits is deleted before
    // the DC.
    if (section == nullptr || bits == nullptr) {
        AddLogW(u"ＤＩＢの作成に失敗しました3\n");
        if (section != nullptr) w.DeleteObject(section);
        w.DeleteDC(dc);
        return -1;
    }
    const host::HGDIOBJ old = w.SelectObject(dc, section);
    // Draws all rows from scan 0 into the selected section; the host converts palette, bitfield,
    // run-length or bottom-up source into the 24-bit top-down rows.
    w.SetDIBitsToDevice(dc, 0, 0, static_cast<host::DWORD>(width), static_cast<host::DWORD>(height), 0, 0, 0,
                        static_cast<host::UINT>(height), pixels, reinterpret_cast<host::BITMAPINFO*>(&source),
                        host::DIB_RGB_COLORS);
    // The previous object is selected back before the DC is deleted, so the section is not left
    // selected in it.
    w.SelectObject(dc, old);
    w.DeleteDC(dc);
    const std::size_t bytes = static_cast<std::size_t>(pitch * height);
    void* block = VD_GRAPHICS_ALLOC(bytes);
    if (block == nullptr) {
        AddLogW(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        w.DeleteObject(section);
        return -1;
    }
    // The section's top-down 24-bit rows are padded to 4 bytes, the same pitch computed above, so
    // one block copy takes all of them before the section is deleted.
    std::memcpy(block, bits, bytes);
    w.DeleteObject(section);
    InitFullColorFormat(&outImage->ColorFormat);
    outImage->Width = static_cast<int>(width);
    outImage->Height = static_cast<int>(height);
    outImage->Pitch = static_cast<int>(pitch);
    outImage->Pixels = block;
    return 1;
}

// Returns a new GDI bitmap that the caller must delete, or null after logging on any failure.
host::HBITMAP CreateDIBGraph(const host::BITMAPINFO* info, const void* pixels) {
    if (info == nullptr || pixels == nullptr || !HaveDibServices()) return nullptr;
    const WIN_API_TABLE& w = WinAPIData;
    const host::HDC dc = w.CreateCompatibleDC(nullptr);
    const host::BITMAPINFOHEADER& src = info->bmiHeader;
    auto* header = static_cast<BITMAPINFO_256*>(VD_GRAPHICS_ALLOC_ZEROED(sizeof(BITMAPINFO_256)));
    if (header == nullptr) {
        AddLogW(u"メモリの確保に失敗しました in CreateDIBGraph \n");
        w.DeleteDC(dc);
        return nullptr;
    }
    header->bmiHeader.biSize = sizeof(host::BITMAPINFOHEADER);
    header->bmiHeader.biWidth = src.biWidth;
    header->bmiHeader.biHeight = -static_cast<host::LONG>(std::labs(src.biHeight));
    header->bmiHeader.biPlanes = 1;
    if (src.biBitCount == 8) {
        header->bmiHeader.biBitCount = 8;
        header->bmiHeader.biCompression = src.biCompression;
        // The palette is read at biSize bytes past the source header, whatever that header's size;
        // 1024 bytes are copied, so the source must carry 256 entries.
        std::memcpy(header->bmiColors, reinterpret_cast<const std::uint8_t*>(info) + src.biSize, 1024);
    } else {
        header->bmiHeader.biBitCount = 24;
        header->bmiHeader.biCompression = host::BI_RGB;
    }
    void* bits = nullptr;
    const host::HBITMAP bitmap = w.CreateDIBSection(dc, reinterpret_cast<host::BITMAPINFO*>(header),
                                                    host::DIB_RGB_COLORS, &bits, nullptr, 0);
    FreeGraphicsMemory(header);
    if (bitmap == nullptr) {
        AddLogW(u"ＤＩＢの作成に失敗しました3\n");
        w.DeleteDC(dc);
        return nullptr;
    }
    host::BITMAP description{};
    // GetObjectA fills in the section's description; a null bmBits means the section has no pixel
    // memory to draw into.
    w.GetObjectA(bitmap, sizeof(description), &description);
    if (description.bmBits == nullptr) {
        AddLogW(u"ＤＩＢの作成に失敗しました2\n");
        w.DeleteObject(bitmap);
        w.DeleteDC(dc);
        return nullptr;
    }
    const host::HGDIOBJ old = w.SelectObject(dc, bitmap);
    const host::DWORD height = static_cast<host::DWORD>(std::labs(src.biHeight));
    // The source is drawn with its own header, so its depth, compression and orientation are
    // converted into the section's layout.
    w.SetDIBitsToDevice(dc, 0, 0, static_cast<host::DWORD>(src.biWidth), height, 0, 0, 0, height, pixels, info,
                        host::DIB_RGB_COLORS);
    w.SelectObject(dc, old);
    w.DeleteDC(dc);
    return bitmap;
}

host::HBITMAP CreateDIBGraphFromFile(const char16_t* path) {
    void* info = nullptr;
    void* pixels = nullptr;
    // Any nonzero result from the decoder means no DIB was produced.
    if (DecodeImageSourceDefault(path, nullptr, 0, 0, 1, 0, 0, nullptr, &info, &pixels) != 0) return nullptr;
    const host::HBITMAP bitmap = CreateDIBGraph(static_cast<host::BITMAPINFO*>(info), pixels);
    // Both decoded blocks are freed whether or not the bitmap was created; the bitmap draws its
    // picture into its own section.
    FreeGraphicsMemory(pixels);
    FreeGraphicsMemory(info);
    return bitmap;
}

}  // namespace VuDav

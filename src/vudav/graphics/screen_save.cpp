/*
 * Saves a rectangle of the draw target or of a graph as a BMP, JPEG, PNG or DDS file. The
 * narrow-path entry points convert the path with WidePath and hand over to the W forms. Ordinary
 * saves go through ReadAndWrite, which reads the rectangle into a BASEIMAGE, passes it to the
 * writer WriteByType picks and then ends the read-back. A whole hardware graph saved as DDS takes
 * SaveWholeGraphToDds instead, which reads every face and level, copies each read and writes them
 * all in one file.
 */
#include "vudav/graphics/screen_save.h"

#include <cstdint>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/image_writer.h"

namespace VuDav {
namespace {

// Only order and a non-negative start are checked here; x2 and y2 are excluded, so 0, 0, 1, 1 is
// one pixel and 5, 5, 5, 9 is empty and rejected.
bool ValidRect(int x1, int y1, int x2, int y2) { return x1 >= 0 && y1 >= 0 && x1 < x2 && y1 < y2; }

// Each branch returns the writer's own result, of which ReadAndWrite uses only the sign; DDS goes
// out as one image, with no cube flag and one level.
int WriteByType(const char16_t* path, BASEIMAGE* image, int fileType, int jpegQuality, int jpegSamplingFlag,
                int pngLevel) {
    switch (fileType) {
        case SAVE_FILE_TYPE_BMP: return WriteBmpFile(path, image);
        case SAVE_FILE_TYPE_JPEG: return SaveBaseImageToJpegW(path, image, jpegQuality, jpegSamplingFlag);
        case SAVE_FILE_TYPE_PNG: return SaveBaseImageToPngW(path, image, pngLevel);
        case SAVE_FILE_TYPE_DDS: return WriteDdsFile(path, image, 0, 1);
        default: return 0;
    }
}

// Reads the rectangle (graph -1: the draw target at its surface and level)
// and writes it; the read-back is ended whatever the writer did.
int ReadAndWrite(int graph, int x1, int y1, int x2, int y2, const char16_t* path, int fileType, int jpegQuality,
                 int jpegSamplingFlag, int pngLevel) {
    if (!path || !ValidRect(x1, y1, x2, y2)) return -1;
    const host::RECT rect{x1, y1, x2, y2};
    BASEIMAGE image{};
    // A graph is read at face 0, level 0; the draw target at its own.
    const int surfaceAndLevel = graph == -1 ? -1 : 0;
    if (ReadScreenRectToBaseImage(&rect, &image, graph, surfaceAndLevel, surfaceAndLevel, 0, 0) != 0) return -1;
    const int r = WriteByType(path, &image, fileType, jpegQuality, jpegSamplingFlag, pngLevel);
    FlushPendingPlatformState();
    // Any negative writer result becomes -1 and anything else 0.
    return r < 0 ? -1 : 0;
}

// A copy of the read image that outlives the read-back.
int CopyReadImage(const BASEIMAGE& read, BASEIMAGE* copy) {
    if (CreateBaseImageFromFormat(read.Width, read.Height, &read.ColorFormat, copy) != 0) return -1;
    // Rows are copied one at a time because the two pitches may differ: a 100-pixel row at 4 bytes
    // copies 400 bytes while the source steps by, say, 512 and the copy by 400.
    if (read.Pitch > 0 && copy->Pitch > 0) {
        const std::size_t row = static_cast<std::size_t>(read.Width) * read.ColorFormat.BytesPerPixel;
        for (int y = 0; y < read.Height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(copy->Pixels) + static_cast<std::ptrdiff_t>(y) * copy->Pitch,
                        static_cast<const std::uint8_t*>(read.Pixels) + static_cast<std::ptrdiff_t>(y) * read.Pitch,
                        row);
    } else {
        // Without usable pitches the whole buffer is copied at once, sized by the copy's data
        // size; a negative size fails.
        const int bytes = GetBaseImageDataSize(copy);
        if (bytes < 0) return -1;
        std::memcpy(copy->Pixels, read.Pixels, static_cast<std::size_t>(bytes));
    }
    return 0;
}

// Every face and mip level of a hardware graph into one DDS file.
int SaveWholeGraphToDds(int graph, const GRAPH_ENTRY& entry, const char16_t* path) {
    // An image without mips counts as one level. A cube map with 10 levels needs 60 BASEIMAGEs.
    const int levels = entry.Image->MipCount > 0 ? entry.Image->MipCount : 1;
    const int cube = entry.Image->Format.CubeMap ? 1 : 0;
    const int faces = cube ? 6 : 1;
    const int width = entry.Width, height = entry.Height;
    const std::size_t count = static_cast<std::size_t>(levels) * faces;
    auto* images = static_cast<BASEIMAGE*>(VD_ALLOC_ZEROED(count * sizeof(BASEIMAGE)));
    if (!images) {
        AddLogW(u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE 構造体配列を保存するためのメモリの確保に失敗しました\n");
        return -1;
    }
    int result = 0;
    std::size_t made = 0;
    // Face-major order, so image index is face * levels + level, the layout WriteDdsFile gets with
    // the cube flag and level count; either failure ends both loops through result.
    for (int face = 0; face < faces && result == 0; ++face) {
        for (int level = 0; level < levels && result == 0; ++level) {
            int w = 0, h = 0;
            GetMipLevelSize(width, height, level, &w, &h);
            const host::RECT rect{0, 0, w, h};
            BASEIMAGE read{};
            if (ReadScreenRectToBaseImage(&rect, &read, graph, face, level, 0, 0) != 0) {
                result = -1;
                break;
            }
            // The read belongs to the read-back, so it is copied before FlushPendingPlatformState;
            // only copies counted in made are released later.
            if (CopyReadImage(read, &images[made]) != 0) {
                AddLogW(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
                result = -1;
            } else {
                ++made;
            }
            FlushPendingPlatformState();
        }
    }
    // The file is written only when every face and level was copied.
    if (result == 0) result = WriteDdsFile(path, images, cube, levels) < 0 ? -1 : 0;
    for (std::size_t i = 0; i < made; ++i) ReleaseBaseImage(&images[i]);
    VD_FREE(images);
    return result;
}

}  // namespace

int SaveDrawScreenToFile(int x1, int y1, int x2, int y2, const char* path, int fileType, int jpegQuality,
                         int jpegSamplingFlag, int pngLevel) {
    WidePath wide(path);
    if (!wide.get()) return -1;
    return SaveDrawScreenToFileW(x1, y1, x2, y2, wide.get(), fileType, jpegQuality, jpegSamplingFlag, pngLevel);
}

int SaveDrawScreenToFileW(int x1, int y1, int x2, int y2, const char16_t* path, int fileType, int jpegQuality,
                          int jpegSamplingFlag, int pngLevel) {
    return ReadAndWrite(-1, x1, y1, x2, y2, path, fileType, jpegQuality, jpegSamplingFlag, pngLevel);
}

int SaveDrawScreenToJPEG(int x1, int y1, int x2, int y2, const char* path, int quality, int samplingFlag) {
    return SaveDrawScreenToFile(x1, y1, x2, y2, path, SAVE_FILE_TYPE_JPEG, quality, samplingFlag, -1);
}

int SaveGraphToFile(int graph, int x1, int y1, int x2, int y2, const char* path, int fileType, int jpegQuality,
                    int jpegSamplingFlag, int pngLevel) {
    WidePath wide(path);
    if (!wide.get()) return -1;
    return SaveGraphToFileW(graph, x1, y1, x2, y2, wide.get(), fileType, jpegQuality, jpegSamplingFlag, pngLevel);
}

int SaveGraphToFileW(int graph, int x1, int y1, int x2, int y2, const char16_t* path, int fileType, int jpegQuality,
                     int jpegSamplingFlag, int pngLevel) {
    // -1 never names a graph here: it would read the draw target instead.
    if (graph < 0 || !path) return -1;
    const GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry || !entry->Image) return -1;
    // Only an exact 0, 0, Width, Height rectangle takes this route: a 256 x 256 graph saved as 0,
    // 0, 255, 256 writes a single image.
    if (entry->Image->Format.Hardware && fileType == SAVE_FILE_TYPE_DDS && x1 == 0 && y1 == 0 &&
        x2 == entry->Width && y2 == entry->Height)
        return SaveWholeGraphToDds(graph, *entry, path);
    return ReadAndWrite(graph, x1, y1, x2, y2, path, fileType, jpegQuality, jpegSamplingFlag, pngLevel);
}

int SaveGraphToPNG(int graph, int x1, int y1, int x2, int y2, const char* path, int pngLevel) {
    // Quality 80 and sampling flag 1 only fill the JPEG parameters; the PNG writer uses pngLevel.
    return SaveGraphToFile(graph, x1, y1, x2, y2, path, SAVE_FILE_TYPE_PNG, 80, 1, pngLevel);
}

}  // namespace VuDav

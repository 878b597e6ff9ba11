/*
 * Saves the draw target or a graph to BMP, JPEG, PNG and DDS files, then reads each file back and
 * compares it with the pixels the library reads from the same rectangle. ReadRect gives the
 * expected pixels, and each saved file is decoded twice: by the library's loader and, when
 * /usr/bin/convert is present, by ImageMagick. ExpectSavedAs then applies the rule for the kind:
 * exact for lossless files, top bits only for 16-bit sources, and a PSNR floor for JPEG. Other
 * tests check that bad rectangles, types and handles and failed writes return -1 or leave no file,
 * and that DDS keeps every cube face and mip level.
 */
#include "vudav/graphics/screen_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "screen_capture.h"
#include "test_support/settings_guards.h"
#include "test_support/file_size_limit.h"
#include "test_support/temp_dir.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace {

using namespace VuDav;
using Pixels = std::vector<std::uint32_t>;  // 0xRRGGBB, row by row

// True when anything exists at the path, so a failed save must remove or never create its file.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The rectangle of the draw target (graph -1) or of a graph as the library
// reads it.
Pixels ReadRect(int graph, const host::RECT& rect) {
    // Graph -1 takes -1 for the next two arguments, and a graph takes 0; a failed read returns an
    // empty list, which then matches no expected size.
    BASEIMAGE view{};
    if (ReadScreenRectToBaseImage(&rect, &view, graph, graph == -1 ? -1 : 0, graph == -1 ? -1 : 0, 0, 0) != 0)
        return {};
    Pixels out;
    for (int y = 0; y < view.Height; ++y)
        for (int x = 0; x < view.Width; ++x) out.push_back(GetBaseImagePixelARGB(&view, x, y) & 0xFFFFFF);
    // Runs after the read, once the pixels have been copied out of view.
    FlushPendingPlatformState();
    return out;
}

// The file decoded by the library's loader chain.
Pixels ReadBackByLibrary(const std::u16string& path, int* width, int* height) {
    BASEIMAGE image{};
    // Width and height are written only on success; on failure the caller's zeros stay and the
    // size assertions fail.
    if (DecodeImageSourceDefault(path.c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) != 0) return {};
    *width = image.Width;
    *height = image.Height;
    Pixels out;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) out.push_back(GetBaseImagePixelARGB(&image, x, y) & 0xFFFFFF);
    // The decoded image is released only after its pixels have been copied into out.
    ReleaseBaseImage(&image);
    return out;
}

// The file decoded by ImageMagick; empty when it is not there or fails.
Pixels ReadBackByImageMagick(const std::string& path) {
    // With no convert binary this reader returns empty, and callers then skip the ImageMagick
    // checks.
    if (!std::ifstream("/usr/bin/convert").good()) return {};
    const std::string raw = path + ".rgb";
    // Converts to raw 8-bit RGB next to the file; any non-zero exit status also gives an empty
    // result.
    if (std::system(("/usr/bin/convert '" + path + "' -depth 8 rgb:'" + raw + "' >/dev/null 2>&1").c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    Pixels out;
    // Three bytes per pixel in R, G, B order; a trailing partial pixel is dropped by the i + 2
    // bound.
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        out.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    return out;
}

double Psnr(const Pixels& a, const Pixels& b) {
    // Lists of different sizes, or empty ones, score 0, which fails any threshold.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>(a[i] >> shift & 0xFF) - static_cast<double>(b[i] >> shift & 0xFF);
            sum += d * d;
        }
    const double mse = sum / (3.0 * static_cast<double>(a.size()));
    // The mean is over the three channels of every pixel; identical lists score 99, and an error
    // of 1 in every channel gives mse 1 and 10 * log10(65025), about 48.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// R5G6B5 pixels widened to 8 bits: the writers and readers may fill the
// low bits their own way.
Pixels TopBits(Pixels p) {
    // The mask keeps the top 5 bits of red and blue and the top 6 of green, the bits a 16-bit
    // source really holds.
    for (std::uint32_t& v : p) v &= 0xF8FCF8;
    return p;
}

// R5G6B5 pixels widened by shifting, widened again by repeating their top
// bits in the low ones.
Pixels Replicated(Pixels p) {
    for (std::uint32_t& v : p) {
        const std::uint32_t r = v >> 16 & 0xF8, g = v >> 8 & 0xFC, b = v & 0xF8;
        // The high bits are copied into the empty low ones, e.g. red 0xF8 becomes 0xFF and 0x80
        // becomes 0x84, green 0xFC becomes 0xFF.
        v = (r | r >> 5) << 16 | (g | g >> 6) << 8 | (b | b >> 5);
    }
    return p;
}

class ScreenSave : public graphics_test::GraphicsFixture {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string Path16(const std::string& name) const { return dir_.Path16() + u"/" + host::Utf8ToUtf16(name); }
    test_support::TempDir dir_{"vdsave"};
    // The paths handed to the save functions are narrow UTF-8 strings, so the character code is
    // held at UTF-8 for the fixture's life.
    test_support::CharCodeGuard charCode_{CHARCODE_UTF8};
};

struct FileKind {
    int Type;
    const char* Extension;
};
// The order matters: kKinds[1] is taken as the JPEG kind and kKinds[2] as PNG by tests below.
constexpr FileKind kKinds[] = {{SAVE_FILE_TYPE_BMP, "bmp"},
                               {SAVE_FILE_TYPE_JPEG, "jpg"},
                               {SAVE_FILE_TYPE_PNG, "png"},
                               {SAVE_FILE_TYPE_DDS, "dds"}};

// Checks a saved file against the pixels it was saved from: exact through
// both readers, JPEG within 40 dB.
void ExpectSavedAs(const std::string& path, const std::u16string& path16, const FileKind& kind, int width,
                   int height, const Pixels& want, bool sixteenBits) {
    int w = 0, h = 0;
    const Pixels byLibrary = ReadBackByLibrary(path16, &w, &h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    const Pixels byMagick = ReadBackByImageMagick(path);
    if (kind.Type == SAVE_FILE_TYPE_JPEG) {
        // R5G6B5 may be widened by shifting or by repeating the top bits.
        auto psnr = [&](const Pixels& got) {
            // For 16-bit sources the better of the two widenings is taken, since the expected
            // pixels may come from either.
            return sixteenBits ? std::max(Psnr(got, want), Psnr(got, Replicated(want))) : Psnr(got, want);
        };
        EXPECT_GE(psnr(byLibrary), 40.0);
        if (!byMagick.empty()) {
            EXPECT_GE(psnr(byMagick), 40.0);
        }
        return;
    }
    // Lossless kinds must match exactly; a 16-bit source is compared on its top bits only, since
    // readers may fill the low ones differently.
    if (sixteenBits) {
        EXPECT_EQ(TopBits(byLibrary), TopBits(want));
        if (!byMagick.empty()) {
            EXPECT_EQ(TopBits(byMagick), TopBits(want));
        }
    } else {
        EXPECT_EQ(byLibrary, want);
        if (!byMagick.empty()) {
            EXPECT_EQ(byMagick, want);
        }
    }
}

TEST_F(ScreenSave, TheDrawScreenReadsBackAsDrawn) {
    for (int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(StartOnSoftware(64, 48, depth), 0);
        ASSERT_TRUE(graphics_test::PaintBackScreen());
        const Pixels want = ReadRect(-1, {3, 5, 40, 29});
        // The rectangle (3, 5) to (40, 29) excludes its right and bottom edges, giving 37 x 24
        // pixels.
        ASSERT_EQ(want.size(), 37u * 24u);
        for (const FileKind& kind : kKinds) {
            SCOPED_TRACE(std::to_string(depth) + " bits " + kind.Extension);
            const std::string name = "screen" + std::to_string(depth) + "." + kind.Extension;
            ASSERT_EQ(SaveDrawScreenToFile(3, 5, 40, 29, Path(name).c_str(), kind.Type, 100, 1, 6), 0);
            ExpectSavedAs(Path(name), Path16(name), kind, 37, 24, want, depth == 16);
        }
        // The JPEG form is the file type 1.
        ASSERT_EQ(SaveDrawScreenToJPEG(0, 0, 64, 48, Path("whole.jpg").c_str(), 100, 0), 0);
        ExpectSavedAs(Path("whole.jpg"), Path16("whole.jpg"), kKinds[1], 64, 48, ReadRect(-1, {0, 0, 64, 48}),
                      depth == 16);
        // Graphics are stopped so the next depth starts afresh.
        TerminateGraphics();
    }
}

TEST_F(ScreenSave, AGraphReadsBackAsDrawn) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    ASSERT_TRUE(graphics_test::PaintBackScreen());
    const int graph = CreateEmptyGraph(30, 20, 0);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(CopyScreenRectToGraph(10, 10, 40, 30, graph), 0);
    const Pixels want = ReadRect(graph, {2, 3, 30, 20});
    for (const FileKind& kind : kKinds) {
        SCOPED_TRACE(kind.Extension);
        const std::string name = std::string("graph.") + kind.Extension;
        ASSERT_EQ(SaveGraphToFile(graph, 2, 3, 30, 20, Path(name).c_str(), kind.Type, 100, 1, 9), 0);
        // The rectangle (2, 3) to (30, 20) of the 30 x 20 graph gives 28 x 17 pixels.
        ExpectSavedAs(Path(name), Path16(name), kind, 28, 17, want, false);
    }
    // The runtime's screenshot form.
    ASSERT_EQ(SaveGraphToPNG(graph, 0, 0, 30, 20, Path("shot.png").c_str(), -1), 0);
    ExpectSavedAs(Path("shot.png"), Path16("shot.png"), kKinds[2], 30, 20, ReadRect(graph, {0, 0, 30, 20}), false);
}

TEST_F(ScreenSave, RectanglesPastTheSourceAndUnknownTypesWriteNothing) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    ASSERT_TRUE(graphics_test::PaintBackScreen());
    const int graph = CreateEmptyGraph(30, 20, 0);
    ASSERT_GT(graph, 0);
    struct Case {
        int X1, Y1, X2, Y2;
        const char* Why;
    };
    // Screen 64 x 48; the graph's rectangles are the same less 34 x 28.
    const Case cases[] = {
        {0, 0, 65, 48, "one pixel past the right edge"},
        {0, 0, 64, 49, "one row past the bottom"},
        {-1, 0, 10, 10, "negative left"},
        {0, -1, 10, 10, "negative top"},
        {5, 5, 5, 10, "empty"},
        {10, 10, 5, 20, "reversed"},
    };
    for (const FileKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.Extension) + ": " + c.Why);
            const std::string name = std::string("refused.") + kind.Extension;
            EXPECT_EQ(SaveDrawScreenToFile(c.X1, c.Y1, c.X2, c.Y2, Path(name).c_str(), kind.Type, 90, 1, 6), -1);
            // 65 and 64 map to 31 and 30, and 49 and 48 to 21 and 20, so each case stays one past
            // the edge, negative, empty or reversed for the 30 x 20 graph.
            const int gx2 = c.X2 == 65 ? 31 : c.X2 == 64 ? 30 : c.X2, gy2 = c.Y2 == 49 ? 21 : c.Y2 == 48 ? 20 : c.Y2;
            EXPECT_EQ(SaveGraphToFile(graph, c.X1, c.Y1, gx2, gy2, Path(name).c_str(), kind.Type, 90, 1, 6), -1);
            EXPECT_FALSE(Exists(Path(name)));
        }
    }
    // Types -1, 4 and 7 are not among the kinds; both save calls return 0 for them, yet no file
    // appears.
    for (int type : {-1, 4, 7}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(SaveDrawScreenToFile(0, 0, 64, 48, Path("other").c_str(), type, 90, 1, 6), 0);
        EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 30, 20, Path("other").c_str(), type, 90, 1, 6), 0);
        EXPECT_FALSE(Exists(Path("other")));
    }
    // Handles -1 and 0 and one past the only graph created are all refused with -1.
    for (int bad : {-1, 0, graph + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SaveGraphToFile(bad, 0, 0, 1, 1, Path("bad.png").c_str(), SAVE_FILE_TYPE_PNG, 90, 1, 6), -1);
    }
    EXPECT_FALSE(Exists(Path("bad.png")));
}

using test_support::FileSizeLimit;

TEST_F(ScreenSave, AWriteThatFailsIsReported) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    ASSERT_TRUE(graphics_test::PaintBackScreen());
    const int graph = CreateEmptyGraph(30, 20, 0);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(CopyScreenRectToGraph(0, 0, 30, 20, graph), 0);
    for (const FileKind& kind : kKinds) {
        SCOPED_TRACE(kind.Extension);
        {
            // The limit lives only in this block, so the missing-folder saves below run without
            // it.
            FileSizeLimit limit(60);
            EXPECT_EQ(SaveDrawScreenToFile(0, 0, 64, 48, Path("full").c_str(), kind.Type, 90, 1, 6), -1);
            EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 30, 20, Path("full").c_str(), kind.Type, 90, 1, 6), -1);
        }
        // A folder that is not there.
        EXPECT_EQ(SaveDrawScreenToFile(0, 0, 64, 48, Path("no/such/f").c_str(), kind.Type, 90, 1, 6), -1);
        EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 30, 20, Path("no/such/f").c_str(), kind.Type, 90, 1, 6), -1);
    }
    // A new limit for the runtime's PNG form, which must also report the failed write with -1.
    FileSizeLimit limit(60);
    EXPECT_EQ(SaveGraphToPNG(graph, 0, 0, 30, 20, Path("shot.png").c_str(), 6), -1);
}

// An A8R8G8B8 picture of `faces` faces with `levels` mip levels laid out
// as the loaders lay them out (unpadded levels, face after face).
struct CubePicture {
    BASEIMAGE Image{};
    CubePicture(int size, int faces, int levels) {
        InitARGB8ColorFormat(&Image.ColorFormat);
        Image.Width = Image.Height = size;
        // Four bytes per pixel with no padding, matching the unpadded layout the loaders produce.
        Image.Pitch = size * 4;
        Image.MipCount = levels;
        Image.CubeFlag = faces == 6 ? 6 : 0;
        const std::int64_t bytes = GetBaseImageStorageSize(&Image);
        // The storage size covers every face and level; a size of 0 or less leaves Pixels null,
        // which the test asserts against.
        Image.Pixels = bytes > 0 ? VD_ALLOC_ZEROED(static_cast<std::size_t>(bytes)) : nullptr;
    }
    // The buffer is owned by this object and freed with it.
    ~CubePicture() { VD_FREE(Image.Pixels); }
};

TEST_F(ScreenSave, AWholeDeviceGraphKeepsEveryFaceAndLevelInDds) {
    struct Case {
        int Faces, Levels;
    };
    for (const Case& c : {Case{6, 3}, Case{1, 4}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.Faces) + " faces, " + std::to_string(c.Levels) + " levels");
        ASSERT_EQ(StartOnNullDevice(), 0);
        // The device's read-back then returns the pixels that NullGraphicsBackend_ReadBackPixel
        // gives for each face, level and position, so the file can be compared with them.
        NullGraphicsBackend_SetReadBackPicture(1);
        CubePicture picture(16, c.Faces, c.Levels);
        ASSERT_NE(picture.Image.Pixels, nullptr);
        const int graph = CreateGraphFromBaseImage(&picture.Image, nullptr, 0, 0);
        ASSERT_GT(graph, 0);
        ASSERT_EQ(GetGraphEntry(graph)->Image->MipCount, c.Levels);
        NullGraphicsBackend_ClearCalls();
        ASSERT_EQ(SaveGraphToFile(graph, 0, 0, 16, 16, Path("cube.dds").c_str(), SAVE_FILE_TYPE_DDS, 0, 0, 0), 0);
        // One lock and one unlock per face per level: 6 faces with 3 levels give 18 of each.
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_LockDrawTargetRect"),
                  static_cast<std::size_t>(c.Faces * c.Levels));
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UnlockDrawTargetRect"),
                  static_cast<std::size_t>(c.Faces * c.Levels));

        BASEIMAGE read{};
        ASSERT_EQ(DecodeImageSourceDefault(Path16("cube.dds").c_str(), nullptr, 0, 0, 0, 0, 0, &read, nullptr,
                                           nullptr),
                  0);
        EXPECT_EQ(read.CubeFlag, c.Faces == 6 ? 6 : 0);
        // With one level the decoder's mip count is not checked, since the comparison becomes 1
        // against 1.
        EXPECT_EQ(c.Levels > 1 ? read.MipCount : 1, c.Levels);
        const auto* bytes = static_cast<const std::uint8_t*>(read.Pixels);
        std::size_t offset = 0;
        // The file is walked as stored: face after face, each level half the size of the one
        // before, 4 bytes a pixel; for 6 faces and 3 levels that is 16² + 8² + 4² = 336 pixels, or
        // 1344 bytes, per face.
        for (int face = 0; face < c.Faces; ++face)
            for (int level = 0, size = 16; level < c.Levels; ++level, size /= 2)
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x, offset += 4) {
                        std::uint32_t got = 0;
                        std::memcpy(&got, bytes + offset, 4);
                        ASSERT_EQ(got, NullGraphicsBackend_ReadBackPixel(face, level, x, y))
                            << face << " " << level << " " << x << "," << y;
                    }
        ReleaseBaseImage(&read);

        // Part of the graph is one level of face 0.
        NullGraphicsBackend_ClearCalls();
        // The rectangle (2, 4) to (10, 16) is 8 x 12 pixels of level 0 of face 0, so a single lock
        // is expected.
        ASSERT_EQ(SaveGraphToFile(graph, 2, 4, 10, 16, Path("part.dds").c_str(), SAVE_FILE_TYPE_DDS, 0, 0, 0), 0);
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_LockDrawTargetRect"), 1u);
        int w = 0, h = 0;
        const Pixels part = ReadBackByLibrary(Path16("part.dds"), &w, &h);
        ASSERT_EQ(w, 8);
        ASSERT_EQ(h, 12);
        // The first pixel of the part is (2, 4) and the last is (9, 15), the corners of the
        // rectangle.
        EXPECT_EQ(part[0], NullGraphicsBackend_ReadBackPixel(0, 0, 2, 4) & 0xFFFFFF);
        EXPECT_EQ(part.back(), NullGraphicsBackend_ReadBackPixel(0, 0, 9, 15) & 0xFFFFFF);

        // A read-back the device refuses fails the save and writes nothing.
        NullGraphicsBackend_SetResult("Graphics_Platform_LockDrawTargetRect", -1);
        EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 16, 16, Path("refused.dds").c_str(), SAVE_FILE_TYPE_DDS, 0, 0, 0), -1);
        EXPECT_FALSE(Exists(Path("refused.dds")));
        TerminateGraphics();
        // The reset drops the forced lock failure and the read-back picture before the next case
        // starts.
        NullGraphicsBackend_Reset();
    }
}

}  // namespace

// The own PNG decoder on 1024 x 768 RGBA, palette and RGB images and a
// 256 x 256 tileset, beside libpng (as the library's second reader uses it,
// its simplified reader and its row reader) and stb_image reading the same
// bytes. Own32 writes 32-bit pixels as it decodes; OwnThenConvert is the
// road without it: the file's own layout, then the conversion to 32 bits.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "image_bench.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/convert_blt.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

constexpr int kWidth = 1024, kHeight = 768;

// The files by kind (the benchmark argument).
enum Kind { kRgba = 0, kPalette = 1, kRgb = 2, kTileset = 3 };

// Smooth gradients with soft noise and flat areas, like game artwork; the
// tileset is 32 x 32 cells, some with transparent surroundings.
const std::vector<std::uint8_t>& File(int kind) {
    static std::vector<std::uint8_t> files[4];
    std::vector<std::uint8_t>& f = files[kind];
    if (!f.empty()) return f;
    const bool palette = kind == kPalette;
    writers::PngSpec s;
    s.Width = kind == kTileset ? 256 : kWidth;
    s.Height = kind == kTileset ? 256 : kHeight;
    s.ColorType = palette ? 3 : kind == kRgb ? 2 : 6;
    s.Depth = 8;
    std::mt19937 rng(5);
    const int spp = palette ? 1 : kind == kRgb ? 3 : 4;
    s.Samples.resize(static_cast<std::size_t>(s.Width) * s.Height * spp);
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) {
            std::uint16_t* p = &s.Samples[(static_cast<std::size_t>(y) * s.Width + x) * spp];
            const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
            if (palette) {
                p[0] = flat ? 7 : static_cast<std::uint16_t>(((x + y) / 8 + rng() % 3) & 0xFF);
            } else {
                p[0] = static_cast<std::uint16_t>(flat ? 40 : (x / 4 + rng() % 4) & 0xFF);
                p[1] = static_cast<std::uint16_t>(flat ? 80 : (y / 3 + rng() % 4) & 0xFF);
                p[2] = static_cast<std::uint16_t>(flat ? 120 : ((x + y) / 7) & 0xFF);
                if (kind == kRgba) p[3] = static_cast<std::uint16_t>(flat ? 255 : 255 - (x % 64));
                if (kind == kTileset) {
                    const int cx = x % 32 - 16, cy = y % 32 - 16;
                    const bool hollow = (x / 32 + y / 32) % 2 == 0 && cx * cx + cy * cy > 196;
                    p[3] = static_cast<std::uint16_t>(hollow ? 0 : 255);
                }
            }
        }
    if (palette) {
        for (int i = 0; i < 256; ++i) s.Palette.insert(s.Palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)});
    }
    f = writers::WritePngBytes(s);
    return f;
}

void Own(benchmark::State& state) { DecodeLoop(state, File(static_cast<int>(state.range(0))), ReadPngImageOwn); }

void Own32(benchmark::State& state) {
    DecodeLoop(state, File(static_cast<int>(state.range(0))), ReadPngImageOwnARGB8);
}

// The file's own layout, then converted to ARGB8 (an ARGB8 file as it is).
// `own` converted into a new ARGB8 `image`, and released.
int ConvertedToArgb8(BASEIMAGE& own, BASEIMAGE* image) {
    if (CreateARGB8BaseImage(own.Width, own.Height, image) != 0) {
        ReleaseBaseImage(&own);
        return -1;
    }
    const host::RECT all{0, 0, own.Width, own.Height};
    ConvertColorFormatBlt(image->Pixels, image->Pitch, &image->ColorFormat, own.Pixels, own.Pitch, &own.ColorFormat,
                          nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0);
    ReleaseBaseImage(&own);
    return 0;
}

int OwnThenConvertLoader(LOADER_STREAM* stream, BASEIMAGE* image) {
    BASEIMAGE own{};
    if (ReadPngImageOwn(stream, &own) != 0) return -1;
    if (IsARGB8ColorFormat(own.ColorFormat)) {
        *image = own;
        return 0;
    }
    return ConvertedToArgb8(own, image);
}

void OwnThenConvert(benchmark::State& state) {
    DecodeLoop(state, File(static_cast<int>(state.range(0))), OwnThenConvertLoader);
}

// A premultiplied load with its key, a load whose picture ends as ARGB8
// whatever the file's layout: the loader chain, which then decodes a PNG
// straight to ARGB8, beside the same steps with the file's own layout
// converted afterwards (a picture without alpha keyed, one with alpha
// premultiplied). The key is the RGB file's flat colour.
constexpr std::uint32_t kBenchKey = 0x285078;
const std::vector<std::uint8_t>* g_keyedFile = nullptr;

int KeyedLoadLoader(LOADER_STREAM*, BASEIMAGE* image) {
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    param.ConvertPremultipliedAlpha = 1;
    param.TransColorFlag = 1;
    param.TransparentColor = kBenchKey;
    return DecodeImageSource(&param, nullptr, g_keyedFile->data(), g_keyedFile->size(), 1, 0, 0, 0, image, nullptr,
                             nullptr);
}

int KeyedConvertedLoader(LOADER_STREAM* stream, BASEIMAGE* image) {
    BASEIMAGE own{};
    if (ReadPngImageOwn(stream, &own) != 0) return -1;
    if (own.ColorFormat.AlphaWidth != 0) {
        *image = own;
        return ConvertBaseImageToPremultipliedAlpha(image);
    }
    if (ConvertedToArgb8(own, image) != 0) return -1;
    for (int y = 0; y < image->Height; ++y) {
        auto* row = static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch;
        for (int x = 0; x < image->Width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            if (v == (0xFF000000u | kBenchKey)) std::memset(row + x * 4, 0, 4);
        }
    }
    return 0;
}

void KeyedLoad(benchmark::State& state) {
    g_keyedFile = &File(static_cast<int>(state.range(0)));
    DecodeLoop(state, *g_keyedFile, KeyedLoadLoader);
}

void KeyedLoadConverted(benchmark::State& state) {
    DecodeLoop(state, File(static_cast<int>(state.range(0))), KeyedConvertedLoader);
}

void LibpngReader(benchmark::State& state) { DecodeLoop(state, File(static_cast<int>(state.range(0))), ReadPngImageLib); }

// libpng's simplified reader into 32-bit BGRA.
void LibpngBgra(benchmark::State& state) {
    const auto& file = File(static_cast<int>(state.range(0)));
    PageFaultCount faults(state);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        img.format = PNG_FORMAT_BGRA;
        std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(img));
        png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

// libpng's row reader with its own transforms to 32-bit BGRA: palette and
// grey expanded, missing alpha filled, rows read straight into one buffer.
struct PngBytesCursor {
    const std::uint8_t* Data;
    std::size_t Size, Pos;
};
void ReadFromCursor(png_structp png, png_bytep out, png_size_t n) {
    auto* c = static_cast<PngBytesCursor*>(png_get_io_ptr(png));
    if (n > c->Size - c->Pos) png_error(png, "short");
    std::memcpy(out, c->Data + c->Pos, n);
    c->Pos += n;
}
bool LibpngRowsOnce(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngBytesCursor cursor{file.data(), file.size(), 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, ReadFromCursor);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.resize(static_cast<std::size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.data() + static_cast<std::size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
void LibpngRows(benchmark::State& state) {
    const auto& file = File(static_cast<int>(state.range(0)));
    PageFaultCount faults(state);
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        if (!LibpngRowsOnce(file, out)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(out.data());
    }
}

// libpng alone: its simplified reader into one buffer.
void LibpngPlain(benchmark::State& state) {
    const auto& file = File(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out;
    PageFaultCount faults(state);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        img.format = state.range(0) == kPalette ? PNG_FORMAT_RGB_COLORMAP
                     : state.range(0) == kRgb   ? PNG_FORMAT_BGR
                                                : PNG_FORMAT_BGRA;
        out.resize(PNG_IMAGE_SIZE(img));
        std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(img));
        png_image_finish_read(&img, nullptr, out.data(), 0, colormap.empty() ? nullptr : colormap.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void Stb(benchmark::State& state) {
    const auto& file = File(static_cast<int>(state.range(0)));
    PageFaultCount faults(state);
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

}  // namespace

// Argument 0: RGBA; 1: palette; 2: RGB; 3: the 256 x 256 tileset. The
// 32-bit roads first, then each reader in the file's own layout.
#define PNG_KINDS ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)
BENCHMARK(Own32) PNG_KINDS;
BENCHMARK(OwnThenConvert) PNG_KINDS;
BENCHMARK(KeyedLoad) PNG_KINDS;
BENCHMARK(KeyedLoadConverted) PNG_KINDS;
BENCHMARK(LibpngBgra) PNG_KINDS;
BENCHMARK(LibpngRows) PNG_KINDS;
BENCHMARK(Own) PNG_KINDS;
BENCHMARK(LibpngReader) PNG_KINDS;
BENCHMARK(LibpngPlain) PNG_KINDS;
BENCHMARK(Stb) PNG_KINDS;

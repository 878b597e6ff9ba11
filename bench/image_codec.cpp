// ReadJpegImage of a 1024 x 768 4:2:0 JPEG beside a plain libjpeg-turbo
// decode of the same bytes, and WritePngFile at level 6 beside libpng's
// simplified writer of the same pixels.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/utf.h"
#include "image_bench.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_writer.h"

#include <jpeglib.h>

namespace {

using namespace VuDav;

constexpr int kWidth = 1024, kHeight = 768;

// A folder of the run's own, removed with everything in it at the end: a
// folder that cannot be made stops the run rather than fall back on a
// shared one, whose whole tree the removal would take.
struct Scratch {
    std::string Dir;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string parent = tmp && *tmp ? tmp : "/tmp";
        std::string t = parent + "/vdbenchXXXXXX";
        if (mkdtemp(t.data()) == nullptr) {
            std::fprintf(stderr, "image_codec: cannot make a scratch folder in %s: %s\n", parent.c_str(),
                         std::strerror(errno));
            std::exit(1);
        }
        Dir = t;
    }
    ~Scratch() { std::filesystem::remove_all(Dir); }
};
Scratch& TheScratch() {
    static Scratch s;
    return s;
}

BASEIMAGE& Picture() {
    static BASEIMAGE image{};
    if (image.Pixels != nullptr) return image;
    CreateXRGB8BaseImage(kWidth, kHeight, &image);
    std::uint32_t seed = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t* p = static_cast<std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4;
            p[0] = static_cast<std::uint8_t>((x + y) / 7 + ((seed >> 16) & 3));
            p[1] = static_cast<std::uint8_t>(y / 3);
            p[2] = static_cast<std::uint8_t>(x / 4 + (((x / 64) + (y / 64)) % 2) * 60);
            p[3] = 255;
        }
    return image;
}

const std::vector<std::uint8_t>& JpegBytes() {
    static std::vector<std::uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const std::string path = TheScratch().Dir + "/b.jpg";
    WriteJpegFile(host::Utf8ToUtf16(path).c_str(), &Picture(), 90);  // libjpeg's default sampling: 4:2:0
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return bytes;
}

void ReadJpeg(benchmark::State& state) { DecodeLoop(state, JpegBytes(), ReadJpegImage); }

void PlainLibjpeg(benchmark::State& state) {
    const auto& file = JpegBytes();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = &out[static_cast<std::size_t>(cinfo.output_scanline) * kWidth * 3];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
}

void WritePng(benchmark::State& state) {
    const std::u16string path = host::Utf8ToUtf16(TheScratch().Dir + "/w.png");
    for (auto _ : state) {
        if (WritePngFile(path.c_str(), &Picture(), 6) != 0) state.SkipWithError("write failed");
    }
}

// libpng's simplified writer of the same pixels (BGRA in memory, RGB out).
void SimplifiedLibpng(benchmark::State& state) {
    const std::string path = TheScratch().Dir + "/s.png";
    BASEIMAGE& pic = Picture();
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int i = 0; i < kWidth * kHeight; ++i) std::memcpy(&bgr[i * 3], static_cast<std::uint8_t*>(pic.Pixels) + i * 4, 3);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = kWidth;
        img.height = kHeight;
        // RGB output as WritePngFile writes for an image without alpha.
        img.format = PNG_FORMAT_BGR;
        if (png_image_write_to_file(&img, path.c_str(), 0, bgr.data(), 0, nullptr) == 0) state.SkipWithError("write failed");
    }
}

}  // namespace

BENCHMARK(ReadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePng)->Unit(benchmark::kMillisecond);
BENCHMARK(SimplifiedLibpng)->Unit(benchmark::kMillisecond);

// Picture files the imaging tests decode, made by the libraries' own
// encoders (GIF, WebP) or put together byte by byte (ICO, CUR). Programs
// including this link giflib and libwebp.
#pragma once
#include <gif_lib.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "writers/png_file_writer.h"

namespace test_support {

struct GifSpec {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Palette;  // 0xRRGGBB, a power of two entries (2..256)
    std::vector<std::uint8_t> Indices;   // Width * Height, rows top-down
    int Transparent = -1;                // the transparent index, or none
    bool Interlace = false;
    int Left = 0, Top = 0;               // the frame's place on a larger screen
    int ScreenWidth = 0, ScreenHeight = 0;
    int Frames = 1;                      // later frames repeat the first with other indices
};

// The same picture as a GIF spec's, as an RGBA PNG's spec: the palette's
// colours, the transparent index (if any) clear, every other pixel opaque.
inline writers::PngSpec PngOfGif(const GifSpec& g) {
    writers::PngSpec png;
    png.Width = g.Width;
    png.Height = g.Height;
    png.ColorType = 6;
    for (std::uint8_t i : g.Indices) {
        const std::uint32_t c = g.Palette[i];
        png.Samples.insert(png.Samples.end(), {std::uint16_t(c >> 16), std::uint16_t(c >> 8 & 0xFF),
                                               std::uint16_t(c & 0xFF), std::uint16_t(i == g.Transparent ? 0 : 255)});
    }
    return png;
}

inline std::vector<std::uint8_t> GifBytes(const GifSpec& s) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* b, int n) {
                                    auto* v = static_cast<std::vector<std::uint8_t>*>(g->UserData);
                                    v->insert(v->end(), b, b + n);
                                    return n;
                                },
                                &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours;
    for (std::uint32_t c : s.Palette)
        colours.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    const int sw = s.ScreenWidth ? s.ScreenWidth : s.Width, sh = s.ScreenHeight ? s.ScreenHeight : s.Height;
    bool ok = EGifPutScreenDesc(gif, sw, sh, 8, 0, map) == GIF_OK;
    for (int frame = 0; ok && frame < s.Frames; ++frame) {
        if (s.Transparent >= 0) {
            const GifByteType gcb[4] = {1, 0, 0, GifByteType(s.Transparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, s.Left, s.Top, s.Width, s.Height, s.Interlace, nullptr) == GIF_OK;
        std::vector<int> order;
        if (s.Interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < s.Height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < s.Height; ++y) order.push_back(y);
        }
        std::vector<GifPixelType> row(static_cast<std::size_t>(s.Width));
        for (int y : order) {
            for (int x = 0; x < s.Width; ++x)
                row[static_cast<std::size_t>(x)] =
                    GifPixelType(s.Indices[static_cast<std::size_t>(y * s.Width + x)] + frame);
            ok = ok && EGifPutLine(gif, row.data(), s.Width) == GIF_OK;
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ok ? out : std::vector<std::uint8_t>{};
}

// A lossless WebP of BGRA pixels (alpha kept) or BGR pixels.
inline std::vector<std::uint8_t> WebpLosslessBytes(const std::vector<std::uint8_t>& pixels, int width, int height,
                                                   bool alpha) {
    std::uint8_t* data = nullptr;
    const std::size_t size =
        alpha ? WebPEncodeLosslessBGRA(pixels.data(), width, height, width * 4, &data)
              : WebPEncodeLosslessBGR(pixels.data(), width, height, width * 3, &data);
    std::vector<std::uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

inline void PutLe16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
inline void PutLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    PutLe16(v, x & 0xFFFF);
    PutLe16(v, x >> 16);
}

// An icon image's BMP payload: BGRA pixels (rows top-down) stored with
// `bits` bits (32, 24, or 8/4/1 through `palette` of 0xRRGGBB entries with
// `indices`), and the AND mask (1 = transparent), rows top-down.
struct IconImage {
    int Width = 0, Height = 0, Bits = 32;
    std::vector<std::uint8_t> Bgra;
    std::vector<std::uint32_t> Palette;
    std::vector<std::uint8_t> Indices;
    std::vector<std::uint8_t> Mask;  // one byte a pixel, 0 or 1; empty: all 0
    std::vector<std::uint8_t> Png;   // when set, the payload is this PNG
};

inline std::vector<std::uint8_t> IconBmpPayload(const IconImage& im) {
    std::vector<std::uint8_t> v;
    PutLe32(v, 40);
    PutLe32(v, std::uint32_t(im.Width));
    PutLe32(v, std::uint32_t(im.Height * 2));
    PutLe16(v, 1);
    PutLe16(v, std::uint32_t(im.Bits));
    for (int i = 0; i < 4; ++i) PutLe32(v, 0);
    PutLe32(v, std::uint32_t(im.Palette.size()));  // colours used
    PutLe32(v, 0);
    for (std::uint32_t c : im.Palette) PutLe32(v, c & 0xFFFFFF);
    const std::size_t row = std::size_t(im.Width * im.Bits + 31) / 32 * 4;
    for (int y = im.Height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> r(row, 0);
        for (int x = 0; x < im.Width; ++x) {
            const std::size_t p = std::size_t(y * im.Width + x);
            if (im.Bits >= 24) {
                std::memcpy(&r[std::size_t(x) * std::size_t(im.Bits / 8)], &im.Bgra[p * 4], std::size_t(im.Bits / 8));
            } else {
                const int per = 8 / im.Bits;
                r[std::size_t(x / per)] |= std::uint8_t(im.Indices[p] << ((per - 1 - x % per) * im.Bits));
            }
        }
        v.insert(v.end(), r.begin(), r.end());
    }
    const std::size_t maskRow = std::size_t(im.Width + 31) / 32 * 4;
    for (int y = im.Height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> r(maskRow, 0);
        for (int x = 0; x < im.Width; ++x)
            if (!im.Mask.empty() && im.Mask[std::size_t(y * im.Width + x)]) r[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        v.insert(v.end(), r.begin(), r.end());
    }
    return v;
}

// An ICO (type 1) or CUR (type 2) of the images, in order.
inline std::vector<std::uint8_t> IconFile(const std::vector<IconImage>& images, int type = 1) {
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const IconImage& im : images) payloads.push_back(im.Png.empty() ? IconBmpPayload(im) : im.Png);
    std::vector<std::uint8_t> v;
    PutLe16(v, 0);
    PutLe16(v, std::uint32_t(type));
    PutLe16(v, std::uint32_t(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        v.push_back(std::uint8_t(images[i].Width & 0xFF));
        v.push_back(std::uint8_t(images[i].Height & 0xFF));
        v.push_back(0);
        v.push_back(0);
        PutLe16(v, 1);
        PutLe16(v, std::uint32_t(images[i].Bits));
        PutLe32(v, std::uint32_t(payloads[i].size()));
        PutLe32(v, offset);
        offset += std::uint32_t(payloads[i].size());
    }
    for (const auto& p : payloads) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace test_support

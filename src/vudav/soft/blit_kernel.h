// Building blocks shared by the blit frames and the blend kernels: the values
// fixed once per draw call, the destination layouts and the source kinds.
//
// A blend kernel is a struct with two pixel operations, chosen by the frame:
//   template <class Dst, bool kGraph, bool kWhite>
//   static void Opaque(const BlitContext&, std::uint8_t* d, std::uint32_t s, std::uint32_t g);
//   template <class Dst, bool kGraph, bool kWhite>
//   static void Partial(const BlitContext&, std::uint8_t* d, std::uint32_t s, std::uint32_t g, std::uint32_t a);
// s is the source colour in the destination's layout (the whole 32-bit word,
// or the 16-bit pixel), g the blend-graph factor, a the source alpha. Every
// per-call choice is a template argument, so each variant is its own loop.
// Two constants tell the unscaled frame about shortcuts:
//   template <bool kGraph, bool kWhite> static constexpr bool kAlphaWithoutKeyCopies;
//     an alpha source drawn without the key takes Opaque for every pixel;
//   static constexpr bool kWhiteOpaqueIsCopy;
//     a bright-white Opaque without blend graph stores the source word.
// A new blend mode is a kernel header, a file instantiating
// DrawUnscaled<Kernel> (blit_unscaled.h) and one case in MemImg_DrawImage.
#pragma once
#include <cstdint>
#include <cstring>

namespace VuDav::soft {

// Values fixed before the first pixel of a call.
struct BlitContext {
    const std::int32_t* ScaleP;  // ScaleTable row of BlendParam (clamped to 0-255)
    const std::int32_t* DeltaP;  // DeltaTable row of BlendParam, at its x = 0 entry
    const std::int32_t* ScaleR;  // ScaleTable rows of the brightness components
    const std::int32_t* ScaleG;
    const std::int32_t* ScaleB;
    const std::uint8_t* GraphTable;  // BlendGraphTable
    const void* Palette;             // entries in the destination's layout
    std::uint32_t Key;               // TransColor
    std::int32_t Param;              // BlendParam
};

inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint32_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void Store16(std::uint8_t* p, std::uint32_t v) {
    const auto h = static_cast<std::uint16_t>(v);
    std::memcpy(p, &h, 2);
}

// Destination layouts.
struct Dst16 {
    static constexpr int kBytes = 2;
    static std::uint32_t Load(const std::uint8_t* p) { return Load16(p); }
    static void Store(std::uint8_t* p, std::uint32_t v) { Store16(p, v); }
};
struct Dst32 {
    static constexpr int kBytes = 4;
    static std::uint32_t Load(const std::uint8_t* p) { return Load32(p); }
    static void Store(std::uint8_t* p, std::uint32_t v) { Store32(p, v); }
};

// Source kinds: how a pixel is read (Raw, compared with the key), its colour
// in the destination's layout and its alpha.
template <class Dst>
struct PaletteSource {
    using Destination = Dst;
    static constexpr int kBytes = 1;
    static constexpr bool kAlpha = false;
    static constexpr bool kDirect = false;
    static std::uint32_t Raw(const std::uint8_t* p) { return *p; }
    static std::uint32_t Color(const BlitContext& c, std::uint32_t raw) {
        if constexpr (Dst::kBytes == 4)
            return Load32(static_cast<const std::uint8_t*>(c.Palette) + raw * 4);
        else
            return Load16(static_cast<const std::uint8_t*>(c.Palette) + raw * 2);
    }
    static std::uint32_t Alpha(std::uint32_t) { return 255; }
};

// A source already in the destination's layout, with or without alpha. With
// alpha a pixel is a 32-bit word: R5G6B5 in bits 0-15 and alpha in bits
// 16-23, or the 32-bit colour with alpha in bits 24-31.
template <class Dst, bool kHasAlpha>
struct DirectSource {
    using Destination = Dst;
    static constexpr int kBytes = kHasAlpha ? 4 : Dst::kBytes;
    static constexpr bool kAlpha = kHasAlpha;
    static constexpr bool kDirect = true;
    static std::uint32_t Raw(const std::uint8_t* p) {
        if constexpr (kBytes == 4)
            return Load32(p);
        else
            return Load16(p);
    }
    static std::uint32_t Color(const BlitContext&, std::uint32_t raw) {
        if constexpr (kHasAlpha && Dst::kBytes == 2)
            return raw & 0xFFFF;
        else
            return raw;
    }
    static std::uint32_t Alpha(std::uint32_t raw) {
        if constexpr (!kHasAlpha)
            return 255;
        else if constexpr (Dst::kBytes == 2)
            return (raw >> 16) & 0xFF;
        else
            return raw >> 24;
    }
};

using Direct16Source = DirectSource<Dst16, false>;
using Direct16AlphaSource = DirectSource<Dst16, true>;
using Direct32Source = DirectSource<Dst32, false>;
using Direct32AlphaSource = DirectSource<Dst32, true>;

// Bright scaling of a source colour, channel by channel through the three
// ScaleTable rows; 16-bit fields are scaled in their own width.
template <class Dst>
inline void SplitBright(const BlitContext& c, std::uint32_t s, std::int32_t& r, std::int32_t& g, std::int32_t& b) {
    if constexpr (Dst::kBytes == 4) {
        r = c.ScaleR[(s >> 16) & 0xFF];
        g = c.ScaleG[(s >> 8) & 0xFF];
        b = c.ScaleB[s & 0xFF];
    } else {
        r = c.ScaleR[(s >> 11) & 0x1F];
        g = c.ScaleG[(s >> 5) & 0x3F];
        b = c.ScaleB[s & 0x1F];
    }
}

// A pixel split into its channels, in the layout's widths.
template <class Dst>
inline void SplitDest(std::uint32_t d, std::int32_t& r, std::int32_t& g, std::int32_t& b) {
    if constexpr (Dst::kBytes == 4) {
        r = (d >> 16) & 0xFF;
        g = (d >> 8) & 0xFF;
        b = d & 0xFF;
    } else {
        r = (d >> 11) & 0x1F;
        g = (d >> 5) & 0x3F;
        b = d & 0x1F;
    }
}

// The colour split into channels (bright applied unless kWhite).
template <class Dst, bool kWhite>
inline void SplitSource(const BlitContext& c, std::uint32_t s, std::int32_t& r, std::int32_t& g, std::int32_t& b) {
    if constexpr (kWhite)
        SplitDest<Dst>(s, r, g, b);
    else
        SplitBright<Dst>(c, s, r, g, b);
}

// Joins three channels; a 32-bit destination keeps its byte 3 (from d).
template <class Dst>
inline std::uint32_t Join(std::uint32_t d, std::int32_t r, std::int32_t g, std::int32_t b) {
    if constexpr (Dst::kBytes == 4)
        return (d & 0xFF000000u) | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
               static_cast<std::uint32_t>(b);
    else
        return (static_cast<std::uint32_t>(r) << 11) | (static_cast<std::uint32_t>(g) << 5) |
               static_cast<std::uint32_t>(b);
}

}  // namespace VuDav::soft

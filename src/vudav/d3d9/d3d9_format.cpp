/*
 * Maps each Direct3D 9 format code the back end copies to a library COLOR_FORMAT record. A
 * constant table gives each format either its depth and channel masks or its channel count, bits
 * and float flag. On first use, InitColorFormat builds a static record array from that table,
 * index for index. A lookup scans the table and returns a pointer into that array.
 */
#include "vudav/d3d9/d3d9_format.h"

#include <cstdint>

namespace VuDav {

namespace {

// Mask rows set Depth and the masks and leave the channel fields 0; channel rows do the reverse.
struct FormatRow {
    host::D3DFORMAT Format;
    int Depth;
    std::uint32_t Red, Green, Blue, Alpha;
    int Channels, ChannelBits, Float;  // a channel format when Channels is not 0
};

// The lookup stops at the first matching row, so a repeated format's later row would never be
// returned.
constexpr FormatRow kRows[] = {
    {host::D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {host::D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0},
    {host::D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {host::D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0},
    {host::D3DFMT_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0},
    {host::D3DFMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0},
    {host::D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0},
    {host::D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x3, 0, 0, 0, 0},
    {host::D3DFMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},
    {host::D3DFMT_X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0, 0, 0, 0},
    {host::D3DFMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, 0, 0, 0},
    {host::D3DFMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0, 0, 0},
    {host::D3DFMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0},
    {host::D3DFMT_G16R16, 0, 0, 0, 0, 0, 2, 16, 0},
    {host::D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, 0, 0, 0},
    {host::D3DFMT_A16B16G16R16, 0, 0, 0, 0, 0, 4, 16, 0},
    {host::D3DFMT_L8, 0, 0, 0, 0, 0, 1, 8, 0},
    {host::D3DFMT_A8L8, 0, 0, 0, 0, 0, 2, 8, 0},
    {host::D3DFMT_L16, 0, 0, 0, 0, 0, 1, 16, 0},
    {host::D3DFMT_R16F, 0, 0, 0, 0, 0, 1, 16, 1},
    {host::D3DFMT_G16R16F, 0, 0, 0, 0, 0, 2, 16, 1},
    {host::D3DFMT_A16B16G16R16F, 0, 0, 0, 0, 0, 4, 16, 1},
    {host::D3DFMT_R32F, 0, 0, 0, 0, 0, 1, 32, 1},
    {host::D3DFMT_G32R32F, 0, 0, 0, 0, 0, 2, 32, 1},
    {host::D3DFMT_A32B32G32R32F, 0, 0, 0, 0, 0, 4, 32, 1},
};
// Derived from the array, so a new row grows Records and both loops with it.
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
// V8U8 shares the record of A8L8 (two 8-bit channels).
constexpr host::D3DFORMAT kV8U8 = 60;

struct Records {
    COLOR_FORMAT Formats[kRowCount];
};

// Built by the first call on any thread; a second thread waits for the
// first to finish, so no caller sees a record half filled.
const Records& TheRecords() {
    static const Records records = [] {
        // Value-initialised so every record starts zeroed before InitColorFormat fills it.
        Records r{};
        for (int i = 0; i < kRowCount; ++i) {
            const FormatRow& row = kRows[i];
            InitColorFormat(&r.Formats[i], row.Depth, row.Red, row.Green, row.Blue, row.Alpha, row.Channels,
                            row.ChannelBits, row.Float);
        }
        return r;
    }();
    return records;
}

}  // namespace

// Only forces the one-time build; the reference it returns is dropped.
void Graphics_D3D9_BuildFormatColorFormats() { TheRecords(); }

const COLOR_FORMAT* Graphics_D3D9_GetFormatColorFormat(host::D3DFORMAT format) {
    // Redirected before the scan because V8U8 has no row; for example, L8 is found at row 16 and
    // gets Formats[16].
    if (format == kV8U8) format = host::D3DFMT_A8L8;
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].Format == format) return &TheRecords().Formats[i];
    // Any code without a row, including an unknown one.
    return nullptr;
}

}  // namespace VuDav

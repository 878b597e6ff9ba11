// Golden glyph cache cells of IPA Gothic: for every font type, a few
// characters rendered by the host's fonts through the library's rasteriser
// and cache writer, as record fields and cell bytes. Two sets: the
// memory-image caches of the font system running on the software renderer,
// and the texture caches of the font system running on the null device,
// whose cache image holds what the cache graph receives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace font_golden {

struct Cell {
    int type = 0;
    unsigned code = 0;
    int xOffset = 0, yOffset = 0, advance = 0, width = 0, height = 0;
    // The cell's rows of the cache: a memory image's bytes; a texture's
    // alpha, one byte a pixel, with the edge half's in edgeRows for the
    // edge types.
    std::vector<std::vector<std::uint8_t>> rows, edgeRows;
    // Texture cells: the pixels of both halves whose colour is white (the
    // others hold no colour at all).
    int white = 0;
};

struct CellData {
    std::string freeType, checksum;
    bool texture = false;
    std::vector<Cell> cells;
};

// False when a font cannot be made or its cache is not of the kind asked
// (the font system must run: on the null device for texture caches).
bool GenerateCells(CellData& out, bool texture = false);
std::string WriteCells(const CellData& data);
bool ParseCells(const std::string& text, CellData& out);

}  // namespace font_golden

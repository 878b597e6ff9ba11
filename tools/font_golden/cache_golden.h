// Golden glyph cache cells of IPA Gothic: for every font type, a few
// characters rendered by the host's fonts through the library's rasteriser
// and cache writer into a memory-image cache, as record fields and cell
// bytes. Made with the font system running on the software renderer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace font_golden {

struct Cell {
    int type = 0;
    unsigned code = 0;
    int xOffset = 0, yOffset = 0, advance = 0, width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> rows;  // the cell's rows of the cache
};

struct CellData {
    std::string freeType, checksum;
    std::vector<Cell> cells;
};

// False when a font cannot be made (the font system must run).
bool GenerateCells(CellData& out);
std::string WriteCells(const CellData& data);
bool ParseCells(const std::string& text, CellData& out);

}  // namespace font_golden

// The tilemap: the three tile layers of the current map drawn from the
// tileset's base image and its 31 autotile images, in three passes so the
// characters can stand between them; or, in map-image mode, every stored
// value naming one image of the screen state's list, drawn at its cell.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// The tile window of the current frame (screen cells), computed by the
// first tile draw after the map drawing sets VisibleColumnStart to
// kWindowUnset; read by the drawing order and the character positions.
inline constexpr std::int32_t kWindowUnset = -99999;
extern std::int32_t VisibleColumnStart, VisibleRowStart, VisibleColumnEnd, VisibleRowEnd;
extern std::int32_t DrawnColumnOffset, DrawnRowOffset;
// Set by the tileset change and the tile commands in map-image mode; the
// next frame builds the table of filled cells anew.
extern std::uint8_t MapImagesChanged;
// The map cell at the window's top left when that table was last built.
extern std::int32_t ChainOriginX, ChainOriginY;

// The screen state's map-image settings: the mode (1 selects map images)
// and the lists, indexed by image number. They live in the screen state's
// tileset cache fields.
std::int32_t MapImageMode();
void SetMapImageMode(std::int32_t mode);
std::vector<std::string>& MapImageNames();
std::vector<std::int32_t>& MapImageFrameCounts();
std::vector<std::int32_t>& MapImageFrameIntervals();
// Frame width x 10000 + frame height, written when the images load.
std::vector<std::int32_t>& MapImageSizes();
std::vector<std::int32_t>& MapImageOffsetsX();
std::vector<std::int32_t>& MapImageOffsetsY();

struct Map_Tilemap {
    std::string baseName;
    std::string autotileNames[31];
    std::int32_t baseList = -1;
    std::int32_t autotileLists[31] = {};
    std::int32_t autotileFrames[31] = {};
    std::vector<std::uint8_t> passOfTile;
    std::uint8_t autotileLoaded[31] = {};
    std::int32_t animationStep = 0;
    // Per screen cell of the window (row-major, from the window's top left):
    // the highest layer drawn this frame, -1 none. Sized from the window.
    std::vector<std::int32_t> drawnLayer;
    std::vector<std::int32_t> imageHandles;
    std::vector<std::vector<std::int32_t>> imageCells;
    std::vector<std::int32_t> drawnLayerImages;
    // Per window row: from each filled column (and column 0) the next one.
    std::vector<std::int32_t> nextFilledColumn;
    std::int32_t viewX = 0, viewY = 0;

    // Binds to the live map state and loads the tileset's graphics.
    Map_Tilemap();

    void RefreshTileset();
    void LoadTilesetGraphics();
    // Pass 0 draws below the characters, pass 1 the one map row `row`
    // among them, pass 2 the rest above them.
    void DrawTiles(int pass, std::int32_t row);
    std::int32_t GetTileInfo(std::int32_t query, std::int32_t tileNumber, std::int32_t cellX, std::int32_t cellY,
                             std::int32_t layer, bool pieceMode) const;

private:
    void DrawMapImages(int pass, std::int32_t row);
    std::int32_t chainColumns_ = 0, chainRows_ = 0;
};

// The tilemap that drew last (null: none).
extern Map_Tilemap* CurrentTilemap;

}  // namespace runtime

/*
 * Draws the current map's three tile layers in one of two modes chosen by the screen state's map
 * image mode. In chip mode, basic chips come from one tileset image and autotiles are built from
 * four half-tile pieces. In image mode, each cell value picks a whole image with timed frames.
 * Both modes share a visible cell window held in globals, computed once while VisibleColumnStart
 * is kWindowUnset, and a per-cell table of the highest layer drawn so far. Pass 0 resets that
 * table and draws each cell's layers until one needs a later pass; pass 1 resumes a single row
 * from there. RefreshTileset must run before drawing so that passOfTile matches the flag table.
 */
#include "runtime/map/tilemap.h"

#include <algorithm>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/mask.h"

namespace runtime {

// VisibleRowStart lives with the characters, which read it.
std::int32_t VisibleColumnStart = kWindowUnset, VisibleColumnEnd = 0, VisibleRowEnd = 0;
// Set by the window computation: fixed at 1 and 2 in chip mode, and in image mode at least those
// values and at least minus the window's first cell.
std::int32_t DrawnColumnOffset = 0, DrawnRowOffset = 0;
// Nonzero forces the image-mode chain table to be rebuilt on the next pass 0, which clears it.
std::uint8_t MapImagesChanged = 0;
// The map cell at the window's top-left when the chain table was last built; a change triggers a
// rebuild.
std::int32_t ChainOriginX = 0, ChainOriginY = 0;
// The tilemap whose draw call last got past its early checks.
Map_Tilemap* CurrentTilemap = nullptr;

namespace {

// Pairs each shared global with its name for GlobalObjectRegistration.
const GlobalObjectRegistration kRegistered[] = {
    {"VisibleColumnStart", VisibleColumnStart}, {"VisibleColumnEnd", VisibleColumnEnd},
    {"VisibleRowEnd", VisibleRowEnd},
    {"DrawnColumnOffset", DrawnColumnOffset},   {"DrawnRowOffset", DrawnRowOffset},
    {"MapImagesChanged", MapImagesChanged},     {"ChainOriginX", ChainOriginX},
    {"ChainOriginY", ChainOriginY},             {"CurrentTilemap", CurrentTilemap},
};

// Layer values from here up are autotiles: value / kAutotileBase - 1 is the autotile number, and
// kAutotileBase itself is the empty cell.
constexpr std::int32_t kAutotileBase = 100000;
// Autotile images are numbered 1 to 31 and held in slots 0 to 30.
constexpr int kAutotileSlots = 31;
constexpr int kAutotileTileRows = 5;
// Largest span of cells the image-mode window may cover.
constexpr std::int32_t kWindowCap = 150;

// Saturates rather than wraps, so far-off coordinates still give a usable int32.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The remainder that is never negative, so a scroll of any size wraps onto
// the map (where the plain remainder already is, the same value).
std::int64_t Wrap(std::int64_t v, std::int64_t n) { return ((v % n) + n) % n; }

// Scales below 2 count as 1.
std::int32_t Scale() { return ScreenScale >= 2 ? ScreenScale : 1; }

// The stored value of a layer cell; an empty cell where the layers are
// shorter than the map says.
std::int32_t LayerValue(const Game_MapState& map, std::int32_t layer, std::int64_t x, std::int64_t y) {
    // A negative coordinate or a layer index outside the list also reads as the empty cell.
    const auto& layers = map.map.layers;
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size() || x < 0 || y < 0) return kAutotileBase;
    const auto& columns = layers[static_cast<std::size_t>(layer)];
    if (static_cast<std::size_t>(x) >= columns.size()) return kAutotileBase;
    const auto& column = columns[static_cast<std::size_t>(x)];
    if (static_cast<std::size_t>(y) >= column.size()) return kAutotileBase;
    return column[static_cast<std::size_t>(y)];
}

// The pass of a tile number; one past the table counts as pass 0, like the
// zero words the flag table grows with.
int PassOf(const std::vector<std::uint8_t>& passOfTile, std::int64_t tile) {
    return tile >= 0 && static_cast<std::size_t>(tile) < passOfTile.size() ? passOfTile[static_cast<std::size_t>(tile)]
                                                                            : 0;
}

// Handle `element` of graphic list `list`, or -1 when either index is out of range.
std::int32_t ListElement(std::int32_t list, std::int64_t element) {
    if (list < 0 || static_cast<std::size_t>(list) >= GraphicHandleLists.size() || element < 0) return -1;
    const std::vector<std::int32_t>& handles = GraphicHandleLists[static_cast<std::size_t>(list)];
    return static_cast<std::size_t>(element) < handles.size() ? handles[static_cast<std::size_t>(element)] : -1;
}

// Leaves 0 x 0 for the -1 handle instead of querying it.
void GraphSize(std::int32_t graph, int* width, int* height) {
    *width = *height = 0;
    if (graph != -1) VuDav::QueryGraphSize(graph, width, height);
}

// Draws `graph` over the screen rectangle (x, y)-(x + w, y + h) in unscaled
// pixels: at its place when neither the scale nor the zoom changes it,
// else scaled and zoomed about the zoom's focus.
void DrawPiece(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int32_t graph) {
    // Chip-mode pieces and this zoom math share the map's zoom focus, so tiles and pieces stay
    // aligned.
    const Game_MapState& map = MapState;
    const std::int32_t s = Scale();
    const std::int64_t zoom = map.zoom;
    if (s == 1 && zoom == 100) {
        VuDav::DrawGraphAt(Clamp32(x), Clamp32(y), graph, 1);
        return;
    }
    // Coordinates are scaled first, then moved away from the scaled focus by (zoom - 100) / 100 of
    // their distance; at zoom 200 with focus 320 and s 1, x 400 becomes 400 + 80 = 480.
    double x1 = static_cast<double>(x) * s, y1 = static_cast<double>(y) * s;
    double x2 = static_cast<double>(x + w) * s, y2 = static_cast<double>(y + h) * s;
    const double cx = static_cast<double>(map.zoomX) * s, cy = static_cast<double>(map.zoomY) * s;
    const double k = static_cast<double>(zoom - 100) / 100.0;
    x1 += (x1 - cx) * k;
    x2 += (x2 - cx) * k;
    y1 += (y1 - cy) * k;
    y2 += (y2 - cy) * k;
    // With smoothing, the bottom edge is stretched by half a scaled, zoomed pixel.
    if (DrawSmoothing == 1) {
        y2 += 0.5 * s * static_cast<double>(zoom) / 100.0;
        VuDav::DrawGraphStretchedF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                   static_cast<float>(y2), graph, 1);
    } else {
        // Clamping the double before the int64 cast keeps huge zoomed values in range; Clamp32
        // then saturates to int32.
        auto cut = [](double v) { return Clamp32(static_cast<std::int64_t>(std::clamp(v, -2e18, 2e18))); };
        VuDav::DrawGraphStretched(cut(x1), cut(y1), cut(x2), cut(y2), graph, 1);
    }
}

// Reports a tileset size problem with `first` and two fixed translated lines; loading then
// continues.
void ReportTilesetSize(const std::string& first) {
    ShowErrorWindow(true, first, TranslateUIText(u"このままでは強制終了の可能性があります。"),
                    TranslateUIText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

// Masking follows the screen state's setting per drawn layer while the
// screen mask exists.
void ApplyTileMask() {
    // Without a created screen mask, the mask flag is left as it is.
    if (ScreenMask.Created != 1) return;
    const std::int32_t mode = GameScreenState.tilesUseMask;
    // Only modes -1, 0 and 1 change the flag; any other value leaves it untouched.
    if (mode == -1 || mode == 0) VuDav::SetUseScreenMaskFlag(0);
    else if (mode == 1) VuDav::SetUseScreenMaskFlag(1);
}

// Resizes a per-cell table to the window and fills it with `value`.
void SizeTable(std::vector<std::int32_t>& table, std::int32_t rows, std::int32_t columns, std::int32_t value) {
    // The size is computed in size_t, and every entry is overwritten.
    table.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), value);
}

}  // namespace

// The image mode and the per-image name, frame, interval, size and offset lists live in the screen
// state's tileset cache slots.
std::int32_t MapImageMode() { return GameScreenState.tilesetCacheValues[0]; }
void SetMapImageMode(std::int32_t mode) { GameScreenState.tilesetCacheValues[0] = mode; }
std::vector<std::string>& MapImageNames() { return GameScreenState.tilesetCacheNames; }
std::vector<std::int32_t>& MapImageFrameCounts() { return GameScreenState.tilesetCacheLists[0]; }
std::vector<std::int32_t>& MapImageFrameIntervals() { return GameScreenState.tilesetCacheLists[1]; }
std::vector<std::int32_t>& MapImageSizes() { return GameScreenState.tilesetCacheLists[2]; }
std::vector<std::int32_t>& MapImageOffsetsX() { return GameScreenState.moreTilesetCaches[0]; }
std::vector<std::int32_t>& MapImageOffsetsY() { return GameScreenState.moreTilesetCaches[1]; }

Map_Tilemap::Map_Tilemap() {
    // RefreshTileset sizes this table again after loading, so this only gives it a first size.
    passOfTile.assign(MapState.tileFlags.size(), 0);
    RefreshTileset();
}

// Graphics load first because loading can grow tileFlags; the pass table is built afterwards to
// cover the grown table.
void Map_Tilemap::RefreshTileset() {
    LoadTilesetGraphics();
    const std::vector<std::int32_t>& flags = MapState.tileFlags;
    passOfTile.assign(flags.size(), 0);
    // A flag with 0x10 (kTileOverhead) gives pass 2, otherwise 0x100 gives pass 1, otherwise pass
    // 0.
    for (std::size_t i = 0; i < flags.size(); ++i)
        passOfTile[i] = (flags[i] & 0x10) != 0 ? 2 : (flags[i] & 0x100) != 0 ? 1 : 0;
}

// Image mode loads every named image and returns early; chip mode loads the base tileset and the
// 31 autotile images.
void Map_Tilemap::LoadTilesetGraphics() {
    Game_MapState& map = MapState;
    const std::int32_t t = TileSize;
    if (MapImageMode() == 1) {
        const std::vector<std::string>& names = MapImageNames();
        // The tables are rebuilt per load, so images that are unnamed or fail to load keep handle
        // 0, which drawing skips.
        imageHandles.assign(names.size(), 0);
        imageCells.assign(names.size(), {});
        MapImageSizes().assign(names.size(), 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty()) continue;
            const std::vector<std::int32_t>& counts = MapImageFrameCounts();
            const std::int32_t frames = i < counts.size() ? counts[i] : 1;
            // Where the frame count list is shorter than the names, the image is loaded as one
            // frame.
            if (!LoadGraphic(1, frames, 0, names[i])) continue;
            const std::int32_t list = GraphicListIndex(names[i]);
            if (list < 0) continue;
            const std::vector<std::int32_t>& handles = GraphicHandleLists[static_cast<std::size_t>(list)];
            // Element 0 of the loaded list is kept as the image's handle and the rest as its
            // frames, in order.
            imageHandles[i] = handles[0];
            imageCells[i].assign(handles.begin() + 1, handles.end());
            int width = 0, height = 0;
            // The size is read from the first frame, or from element 0 when there are no frames.
            GraphSize(imageCells[i].empty() ? handles[0] : imageCells[i][0], &width, &height);
            // Packs width and height into one value, for example 64 x 96 gives 640096; drawing
            // splits it with / and % 10000.
            MapImageSizes()[i] = width * 10000 + height;
        }
        return;
    }
    // baseName is what DrawTiles compares with the map's chip image name to detect a change.
    baseName = map.chipImageName;
    for (int i = 0; i < kAutotileSlots; ++i)
        autotileNames[i] = static_cast<std::size_t>(i) < map.autoTileImageNames.size()
                               ? map.autoTileImageNames[static_cast<std::size_t>(i)]
                               : std::string();
    // -1 marks no base tileset; baseCount in DrawTiles then becomes 0 and every basic chip is
    // skipped.
    baseList = -1;
    if (!baseName.empty() && LoadGraphic(t, t, 1, baseName)) {
        baseList = GraphicListIndex(baseName);
        int width = 0, height = 0;
        GraphSize(ListElement(baseList, 0), &width, &height);
        if (baseList >= 0) {
            // A width other than eight chips is reported, but loading goes on.
            if (width != 8 * t)
                ReportTilesetSize(FormatUIText(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル",
                                               8 * t, width));
            // Every basic chip gets a flag word.
            const std::int64_t rows = t > 0 ? height / t : 0;
            // 32 autotile numbers plus eight chips per row: at t 32 and a height of 512, rows is
            // 16 and the table needs 160 words.
            const std::int64_t needed = 32 + 8 * rows;
            if (static_cast<std::int64_t>(map.tileFlags.size()) < needed)
                map.tileFlags.resize(static_cast<std::size_t>(needed), 0);
        }
    }
    // Each slot is reset first, so a slot whose image is missing or fails to load draws nothing.
    for (int i = 0; i < kAutotileSlots; ++i) {
        autotileLoaded[i] = 0;
        autotileLists[i] = -1;
        autotileFrames[i] = 0;
        if (autotileNames[i].empty()) continue;
        // Autotile images are loaded as half-tile pieces.
        if (!LoadGraphic(t / 2, t / 2, 1, autotileNames[i])) continue;
        autotileLists[i] = GraphicListIndex(autotileNames[i]);
        if (autotileLists[i] < 0) continue;
        autotileLoaded[i] = 1;
        int width = 0, height = 0;
        GraphSize(ListElement(autotileLists[i], 0), &width, &height);
        // Each animation frame is one tile wide, so a 96-pixel-wide image at t 32 has 3 frames.
        autotileFrames[i] = t > 0 ? width / t : 0;
        // Five tile rows are expected, one per piece digit 0 to 4.
        if (width < t || height < 5 * t)
            ReportTilesetSize(FormatUIText(
                u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)",
                autotileNames[i].c_str(), width, height, t, 5 * t));
    }
}

// pass 0 draws the whole window; pass 1 draws one row, with `row` a map row; other passes redraw
// the whole window without resetting the table.
void Map_Tilemap::DrawTiles(int pass, std::int32_t row) {
    Game_MapState& map = MapState;
    ApplyTileMask();
    if (MapImageMode() == 1) {
        DrawMapImages(pass, row);
        return;
    }
    // A changed chip image name reloads graphics and rebuilds the pass table before drawing.
    if (map.chipImageName != baseName) RefreshTileset();
    if (map.zoom <= 0) return;
    const std::int64_t t = TileSize, w = GetMapWidth(map), h = GetMapHeight(map);
    if (t <= 0 || w <= 0 || h <= 0) return;
    CurrentTilemap = this;
    const std::int64_t mapHeightPixels = t * h;
    // Pass 0 brings viewY into the map's pixel height, then moves the stored view by the shake, so
    // later passes use the shaken view.
    if (pass == 0) {
        std::int64_t y = viewY;
        if (y < 0) y += mapHeightPixels;
        y %= mapHeightPixels;
        viewX = Clamp32(static_cast<std::int64_t>(viewX) - map.screenShakeX);
        viewY = Clamp32(y - map.screenShakeY);
    } else {
        // This is the plain remainder, so a negative viewY stays negative.
        viewY = static_cast<std::int32_t>(viewY % mapHeightPixels);
    }
    // Autotile frames advance every 20 game frames.
    animationStep = map.frameCounter / 20;
    VuDav::SetBlendMode(0, 255);

    // Chip-mode window example with t 32, scale 1 and a 640 x 480 screen: cells(640) is 21 and
    // cells(480) is 16, so columns run from -1 to 20.
    if (VisibleColumnStart == kWindowUnset) {
        const std::int32_t s = Scale();
        auto cells = [t](std::int64_t size) {
            std::int64_t n = size / t + 1;
            if (size % t > 0) ++n;
            if (size - n * t + 32 >= 1) ++n;
            return Clamp32(n);
        };
        VisibleColumnStart = VisibleRowStart = -1;
        VisibleColumnEnd = cells(ScreenWidth / s);
        VisibleRowEnd = cells(ScreenHeight / s);
        DrawnColumnOffset = 1;
        DrawnRowOffset = 2;
    }
    // Columns are end - start, matching the loop; rows get one more so that pass 1 may draw row
    // VisibleRowEnd.
    const std::int64_t columns = static_cast<std::int64_t>(VisibleColumnEnd) - VisibleColumnStart;
    const std::int64_t rows = static_cast<std::int64_t>(VisibleRowEnd) - VisibleRowStart + 1;
    if (columns <= 0 || rows <= 0) return;
    // Pass 0 always clears the table to -1 (nothing drawn); other passes clear it only when the
    // window's size changed.
    if (pass == 0 || drawnLayer.size() != static_cast<std::size_t>(columns * rows))
        SizeTable(drawnLayer, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), -1);

    const std::int64_t firstColumn = viewX / t, firstRow = viewY / t;
    const std::int64_t offsetX = viewX % t, offsetY = viewY % t;
    std::int64_t rowFirst = VisibleRowStart, rowLast = static_cast<std::int64_t>(VisibleRowEnd) - 1;
    // Converts the given map row to a window row; rows outside the window, or off a map that
    // doesn't loop vertically, are skipped.
    if (pass == 1) {
        std::int64_t s = viewY;
        // Wraps a negative view into the map once, but only when the shaken view is negative as
        // well.
        if (s + map.screenShakeY < 0 && s < 0) s += mapHeightPixels;
        const std::int64_t r = row - s / t;
        if (r > VisibleRowEnd || r < VisibleRowStart) return;
        if (map.loopY == 0 && (firstRow + r < 0 || firstRow + r > h - 1)) return;
        rowFirst = rowLast = r;
    }
    // The base list's length bounds the chip index; it is 0 when no base tileset is loaded.
    const std::size_t baseCount =
        baseList >= 0 && static_cast<std::size_t>(baseList) < GraphicHandleLists.size()
            ? GraphicHandleLists[static_cast<std::size_t>(baseList)].size()
            : 0;
    const std::int64_t half = t / 2;
    for (std::int64_t r = rowFirst; r <= rowLast; ++r) {
        if (map.loopY == 0 && (firstRow + r < 0 || firstRow + r > h - 1)) continue;
        // The 100 * h bias keeps the sum positive before wrapping: with h 20 and firstRow + r at
        // -1, 1999 % 20 gives row 19.
        const std::int64_t y = Wrap(100 * h + firstRow + r, h);
        const std::int64_t py = r * t - offsetY;
        for (std::int64_t c = VisibleColumnStart; c < VisibleColumnEnd; ++c) {
            if (map.loopX == 0 && (firstColumn + c < 0 || firstColumn + c > w - 1)) continue;
            const std::int64_t x = Wrap(100 * w + firstColumn + c, w);
            const std::int64_t px = c * t - offsetX;
            std::int32_t& drawn = drawnLayer[static_cast<std::size_t>((r - VisibleRowStart) * columns +
                                                                      (c - VisibleColumnStart))];
            // Starts after the last layer drawn for this cell, so a later pass continues where an
            // earlier one broke off.
            for (std::int32_t layer = drawn + 1; layer <= 2; ++layer) {
                const std::int32_t v = LayerValue(map, layer, x, y);
                // A negative stored value shows an error with the cell's layer and coordinates,
                // then ends the program.
                if (v < 0) {
                    ShowErrorWindow(true, TranslateUIText(u"【エラー】"),
                                    TranslateUIText(u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                                    FormatUIText(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)", v, layer + 1,
                                                 Clamp32(firstColumn + c), Clamp32(firstRow + r)));
                    EndProgram(1);
                }
                if (v < kAutotileBase) {
                    // Chip v is list element v + 1; it is skipped without counting as drawn unless
                    // v + 1 is below baseCount - 1.
                    if (static_cast<std::size_t>(v) + 1 >= baseCount) continue;
                    // A chip's pass is read at flag index v + 32; a tile meant for a later pass
                    // stops this cell's layers here.
                    if (PassOf(passOfTile, static_cast<std::int64_t>(v) + 32) > pass) break;
                    drawn = layer;
                    DrawPiece(px, py, t, t, ListElement(baseList, static_cast<std::int64_t>(v) + 1));
                    continue;
                }
                // For example, v 203214 gives autotile 1 in slot 0; kAutotileBase itself gives 0,
                // which has a pass but draws nothing.
                const std::int32_t a = v / kAutotileBase - 1;
                if (PassOf(passOfTile, a) > pass) break;
                if (a < 1 || a > kAutotileSlots || autotileLoaded[a - 1] == 0) continue;
                drawn = layer;
                // Frames are clamped to at least 1 so the modulo below is defined.
                const std::int64_t frames = std::max(1, autotileFrames[a - 1]);
                const std::int64_t frame = animationStep % frames;
                // One digit per quarter, in the order top-left, top-right, bottom-left,
                // bottom-right; each digit picks the tile row its piece comes from.
                const std::int32_t digits[4] = {v % 100000 / 1000, v % 1000 / 100, v % 100 / 10, v % 10};
                for (int q = 0; q < 4; ++q) {
                    // Digits past the image's five tile rows name no piece.
                    if (digits[q] >= kAutotileTileRows) continue;
                    // Pieces are numbered by half-tile row with 2 * frames per row: digit 3, q 0,
                    // frame 1 of 3 gives row 6, column 2, element 6 * 6 + 2 + 1 = 39.
                    const std::int64_t pieceRow = 2 * digits[q] + q / 2, pieceColumn = 2 * frame + q % 2;
                    const std::int32_t graph =
                        ListElement(autotileLists[a - 1], pieceRow * 2 * frames + pieceColumn + 1);
                    if (graph == -1) continue;
                    // Each quarter is drawn at its own half-tile offset inside the cell.
                    DrawPiece(px + (q % 2) * half, py + (q / 2) * half, half, half, graph);
                }
            }
        }
    }
}

// Image mode: each layer value selects a whole image drawn at its cell with its own offset, and a
// chain table skips runs of empty columns.
void Map_Tilemap::DrawMapImages(int pass, std::int32_t row) {
    Game_MapState& map = MapState;
    // The shake is applied on pass 0 only, and here viewY is not wrapped first.
    if (pass == 0) {
        viewX = Clamp32(static_cast<std::int64_t>(viewX) - map.screenShakeX);
        viewY = Clamp32(static_cast<std::int64_t>(viewY) - map.screenShakeY);
    }
    animationStep = map.frameCounter / 20;
    VuDav::SetBlendMode(0, 255);
    const std::int64_t t = TileSize, w = GetMapWidth(map), h = GetMapHeight(map), zoom = map.zoom;
    // The window divides by the zoom: nothing to draw at 0 or less.
    if (zoom <= 0 || t <= 0 || w <= 0 || h <= 0) return;
    CurrentTilemap = this;
    if (VisibleColumnStart == kWindowUnset) {
        const std::int64_t s = Scale();
        // Image-mode window at zoom 100, t 32, scale 1, 640 x 480 with focus (320, 240): columns
        // run from -1 to 23 with offset 1; rows from -11 to 18 with offset 11.
        const std::int64_t m = std::min<std::int64_t>(zoom, 100), l = 100 / m;
        auto window = [&](std::int64_t focus, std::int64_t screen, std::int64_t extraLead, std::int32_t& start,
                          std::int32_t& end, std::int32_t& offset, std::int32_t minOffset) {
            std::int64_t first = (zoom - 100) * focus / t / zoom - l - extraLead;
            std::int64_t last = ((screen / s - focus) * 100 / zoom + focus) / t + 300 / m;
            if (screen - t * zoom * last / 100 + 32 > 0) last += l + 1;
            // A window over the cap is recentred on its middle to span kWindowCap cells.
            if (last - first >= kWindowCap) {
                const std::int64_t middle = (first + last) / 2;
                first = middle - kWindowCap / 2;
                last = middle + kWindowCap / 2;
            }
            start = Clamp32(first);
            end = Clamp32(std::min(first + kWindowCap - 1, last));
            // The offset is at least minOffset and also covers the cells left of or above the
            // map's first cell.
            offset = Clamp32(std::max<std::int64_t>(minOffset, -first));
        };
        window(map.zoomX, ScreenWidth, 0, VisibleColumnStart, VisibleColumnEnd, DrawnColumnOffset, 1);
        window(map.zoomY, ScreenHeight, 10, VisibleRowStart, VisibleRowEnd, DrawnRowOffset, 2);
    }
    // Unlike chip mode, the column count here includes the end column.
    const std::int64_t columns = static_cast<std::int64_t>(VisibleColumnEnd) - VisibleColumnStart + 1;
    const std::int64_t rows = static_cast<std::int64_t>(VisibleRowEnd) - VisibleRowStart + 1;
    if (columns <= 0 || rows <= 0) return;
    if (pass == 0 || drawnLayerImages.size() != static_cast<std::size_t>(columns * rows))
        SizeTable(drawnLayerImages, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), -1);

    const std::int64_t firstColumn = viewX / t, firstRow = viewY / t;
    if (pass == 0) {
        // The window's top-left map cell, wrapped; the chain table is valid only for this origin
        // and size.
        const std::int32_t x0 = static_cast<std::int32_t>(Wrap(100 * w + firstColumn + VisibleColumnStart, w));
        const std::int32_t y0 = static_cast<std::int32_t>(Wrap(100 * h + firstRow + VisibleRowStart, h));
        // Also built anew when the window's size changed with the zoom.
        if (MapImagesChanged || x0 != ChainOriginX || y0 != ChainOriginY || chainColumns_ != columns ||
            chainRows_ != rows) {
            ChainOriginX = x0;
            ChainOriginY = y0;
            MapImagesChanged = 0;
            chainColumns_ = static_cast<std::int32_t>(columns);
            chainRows_ = static_cast<std::int32_t>(rows);
            SizeTable(nextFilledColumn, chainRows_, chainColumns_, 0);
            // The window's cells as they wrap onto the map, as they are
            // drawn: a window that starts left of the map (at scroll 0 it
            // does) would otherwise record only the map's last column and
            // skip every cell after it.
            for (std::int64_t j = 0; j < rows; ++j) {
                // Rows and columns wrap with a plain remainder, which is enough because y0 and x0
                // are already inside the map.
                const std::int64_t y = (y0 + j) % h;
                std::int32_t* entry = &nextFilledColumn[static_cast<std::size_t>(j * columns)];
                std::int64_t last = 0;
                for (std::int64_t k = 0; k < columns; ++k) {
                    const std::int64_t x = (x0 + k) % w;
                    bool filled = false;
                    for (std::int32_t layer = 0; layer < 3 && !filled; ++layer) {
                        const std::int32_t v = LayerValue(map, layer, x, y);
                        // A cell counts as filled when any layer holds a basic chip or a value of
                        // 200000 or more.
                        filled = v < kAutotileBase || v > 199999;
                    }
                    if (!filled) continue;
                    // Each filled column is stored at the previous filled column's entry, starting
                    // from entry 0: columns 2 and 4 of 6 give entry 0 = 2, entry 2 = 4, entry 4 =
                    // 6.
                    entry[last] = static_cast<std::int32_t>(k);
                    last = k;
                }
                entry[last] = static_cast<std::int32_t>(columns);
            }
        }
    }

    // Pass 1 takes row minus firstRow without the wrap that chip mode applies.
    std::int64_t rowFirst = VisibleRowStart, rowLast = static_cast<std::int64_t>(VisibleRowEnd) - 1;
    if (pass == 1) {
        const std::int64_t r = row - firstRow;
        if (r > VisibleRowEnd || r < VisibleRowStart) return;
        rowFirst = rowLast = r;
    }
    const std::int32_t s = Scale();
    const std::int64_t offsetX = viewX % t, offsetY = viewY % t;
    const std::vector<std::int32_t>& frameCounts = MapImageFrameCounts();
    const std::vector<std::int32_t>& intervals = MapImageFrameIntervals();
    const std::vector<std::int32_t>& sizes = MapImageSizes();
    const std::vector<std::int32_t>& shiftX = MapImageOffsetsX();
    const std::vector<std::int32_t>& shiftY = MapImageOffsetsY();
    auto at = [](const std::vector<std::int32_t>& list, std::size_t i) { return i < list.size() ? list[i] : 0; };
    for (std::int64_t r = rowFirst; r <= rowLast; ++r) {
        // Without vertical looping, rows off the map are skipped, except in pass 1.
        if (pass != 1 && map.loopY == 0 && (firstRow + r < 0 || firstRow + r > h - 1)) continue;
        const std::int64_t y = Wrap(100 * h + firstRow + r, h);
        const std::int64_t tableRow = r - VisibleRowStart;
        for (std::int64_t c = VisibleColumnStart; c < VisibleColumnEnd; ++c) {
            // Columns wrap whatever the map's horizontal loop setting is.
            const std::int64_t x = Wrap(100 * w + firstColumn + c, w);
            std::int32_t& drawn = drawnLayerImages[static_cast<std::size_t>(tableRow * columns + (c - VisibleColumnStart))];
            for (std::int32_t layer = drawn + 1; layer <= 2; ++layer) {
                const std::int32_t v = LayerValue(map, layer, x, y);
                // The empty value and 104444 are passed over without being counted as drawn.
                if (v == kAutotileBase || v == 104444) continue;
                // Autotile values use their hundred-thousands, so 300000 gives image 3; a basic
                // chip v uses image v + 33, so chip 5 gives image 38.
                const std::int64_t image = v >= kAutotileBase ? v / kAutotileBase : static_cast<std::int64_t>(v) + 33;
                if (image < 0 || static_cast<std::size_t>(image) >= imageHandles.size() ||
                    imageHandles[static_cast<std::size_t>(image)] == 0)
                    continue;
                // The image's pass is read at index image + 1; a later-pass image stops this
                // cell's layers.
                if (PassOf(passOfTile, image + 1) > pass) break;
                drawn = layer;
                const auto i = static_cast<std::size_t>(image);
                const std::int64_t interval = std::max(1, at(intervals, i));
                const std::int64_t frames = std::max(1, i < frameCounts.size() ? frameCounts[i] : 1);
                // For example, frameCounter 125 with interval 10 and 4 frames gives 12 % 4, which
                // is frame 0.
                const std::int64_t frame = map.frameCounter / interval % frames;
                const std::vector<std::int32_t>& cells = imageCells[i];
                // Images with fewer loaded frames than the chosen frame are skipped after being
                // marked as drawn.
                if (frame < 0 || static_cast<std::size_t>(frame) >= cells.size()) continue;
                const std::int32_t graph = cells[static_cast<std::size_t>(frame)];
                const std::int64_t dx = at(shiftX, i), dy = at(shiftY, i);
                // Unscaled and unzoomed, the image is drawn at its natural size with its offset
                // added in screen pixels.
                if (s == 1 && zoom == 100) {
                    VuDav::DrawGraphAt(Clamp32(dx + c * t - offsetX), Clamp32(dy + r * t - offsetY), graph, 1);
                    continue;
                }
                const std::int64_t size = at(sizes, i);
                // Here the offset is added after scaling, and the packed size gives the image's
                // far corner before zooming about the focus.
                const std::int64_t x1 = (c * t - offsetX) * s + dx, y1 = (r * t - offsetY) * s + dy;
                const double k = static_cast<double>(zoom - 100) / 100.0;
                const double cx = static_cast<double>(map.zoomX) * s, cy = static_cast<double>(map.zoomY) * s;
                auto zoomed = [k](double v, double focus) { return v + (v - focus) * k; };
                VuDav::DrawGraphStretchedF(static_cast<float>(zoomed(static_cast<double>(x1), cx)),
                                           static_cast<float>(zoomed(static_cast<double>(y1), cy)),
                                           static_cast<float>(zoomed(static_cast<double>(x1 + size / 10000 * s), cx)),
                                           static_cast<float>(zoomed(static_cast<double>(y1 + size % 10000 * s), cy)),
                                           graph, 1);
            }
            // Skip to the next column that holds something.
            const std::int64_t k = c - VisibleColumnStart;
            // The chain table is used only while it matches the current window's shape.
            if (tableRow >= 0 && tableRow < chainRows_ && k < chainColumns_ &&
                nextFilledColumn.size() == static_cast<std::size_t>(chainRows_) * chainColumns_) {
                const std::int32_t next = nextFilledColumn[static_cast<std::size_t>(tableRow * chainColumns_ + k)];
                // Setting c to one before the target lets the loop's ++c land on the next filled
                // column, or on the end of the window.
                if (next > k) c = VisibleColumnStart + next - 1;
            }
        }
    }
}

// Answers queries about the half-tile cell (cellX, cellY) of `layer`, using the same piece
// numbering as DrawTiles.
std::int32_t Map_Tilemap::GetTileInfo(std::int32_t query, std::int32_t tileNumber, std::int32_t cellX,
                                      std::int32_t cellY, std::int32_t layer, bool pieceMode) const {
    const std::int32_t v = LayerValue(MapState, layer, cellX / 2, cellY / 2);
    const std::int32_t a = v / kAutotileBase - 1;
    const std::int32_t g = a >= 1 && a <= kAutotileSlots ? autotileFrames[a - 1] : 0;
    const std::int32_t frames = std::max(1, g);
    // The quarter comes from the cell's parity: cell (5, 2) is map cell (2, 1), quarter 1, the
    // top-right one.
    const int q = cellX % 2 + 2 * (cellY % 2);
    const std::int32_t quad = v % 10000;
    const std::int32_t digits[4] = {quad / 1000, quad / 100 % 10, quad / 10 % 10, quad % 10};
    // A negative cell coordinate can make q negative; digit 0 is used then.
    const std::int32_t digit = q >= 0 && q < 4 ? digits[q] : 0;
    switch (query) {
        // With v 203214 and q 1: piece mode gives digit 2 + 1 = 3; otherwise 3214 + 1111 = 4325.
        case 0: return pieceMode ? digit + 1 : quad + 1111;
        // The current animation frame, counted from 1.
        case 1: return animationStep % frames + 1;
        case 2: return g;
        case 3: {
            if (!pieceMode || q < 0) return -1;
            const std::int32_t frame = animationStep % frames;
            // The same list element DrawTiles draws for this quarter, or -1 outside piece mode.
            return (2 * digit + q / 2) * 2 * frames + 2 * frame + q % 2 + 1;
        }
        // Length in game frames of one full animation cycle, since frames advance every 20.
        case 4: return 20 * g;
        case 5: return tileNumber;
        // Unknown queries return the query number itself.
        default: return query;
    }
}

}  // namespace runtime

/*
 * Loads and draws map characters from the cached graphic lists, keeping list indexes rather than
 * graph handles. Before every draw, LoadCharacterGraphic compares what the sprite last loaded with
 * its character's current graphic and reloads the base, shadow and overlays. DrawCharacterSprite
 * then picks the cell from direction and pattern and works out the screen position with shake,
 * zoom and the draw offset. It also applies faded opacity, blend, bush cut and a flash or blink
 * tint. Screen state, map state, the graphic cache and CharacterGraphicsChanged are shared with
 * the rest of the runtime. Blend mode and draw brightness are global draw state that each draw
 * sets and the tint path resets to the screen tone.
 */
#include "runtime/map/character_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/game_character.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_query.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/mask.h"

namespace runtime {

std::uint8_t CharacterGraphicsChanged = 0;
std::int32_t CharacterDrawOffset() { return GameScreenState.characterSetting; }

namespace {

// Pairs the flag with its name in a GlobalObjectRegistration.
const GlobalObjectRegistration kRegistered[] = {
    {"CharacterGraphicsChanged", CharacterGraphicsChanged},
};

// Tile flag bit tested on both tiles under a character; the bush cut applies only when both carry
// it.
constexpr std::int32_t kBushFlag = 0x40;
// A first shadow-number byte of 255 means the character has no shadow.
constexpr std::uint8_t kNoShadow = 255;

// Patterns per direction: 5 when game byte setting 7 is 5, otherwise 3. Column counts are built
// from it: a kind 0 eight-direction sheet has 2 * 3 = 6 columns.
std::int32_t Patterns() { return GameByteSetting(7) == 5 ? 5 : 3; }
// Multiplier for stretched drawing; a screen scale below 2 draws at 1.
std::int32_t Scale() { return ScreenScale >= 2 ? ScreenScale : 1; }
std::int32_t TileSizeNow() { return TileSize > 0 ? TileSize : 32; }

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The cached list of `index`, null when the index names none.
const std::vector<std::int32_t>* ListAt(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= GraphicHandleLists.size()) return nullptr;
    return &GraphicHandleLists[static_cast<std::size_t>(index)];
}

// Element `element` of list `index`, -1 when either lies outside the cache.
std::int32_t HandleAt(std::int32_t index, std::int32_t element) {
    const std::vector<std::int32_t>* list = ListAt(index);
    if (!list || element < 0 || static_cast<std::size_t>(element) >= list->size()) return -1;
    return (*list)[static_cast<std::size_t>(element)];
}

struct Size {
    int width = 0, height = 0;
};
// Element 0 of every list is the whole image, so its size is the sheet size. The result is 0 by 0
// when the list is missing.
Size WholeSize(std::int32_t index) {
    Size size;
    const std::int32_t whole = HandleAt(index, 0);
    if (whole != -1) VuDav::QueryGraphSize(whole, &size.width, &size.height);
    return size;
}

// Loads `name` into the cache; its list index, -1 when the load failed.
std::int32_t LoadIndex(std::int32_t columns, std::int32_t rows, std::int32_t byCellSize, const std::string& name) {
    if (!LoadGraphic(columns, rows, byCellSize, name)) return -1;
    return GraphicListIndex(name);
}

// Three cases. A tile graphic is a cell of the map chip set, cut into tile-sized cells, 8 columns.
// An empty name leaves nothing to draw but still succeeds. A named file is cut by its kind. The
// tile graphic and name are recorded before loading, so LoadCharacterGraphic counts them as loaded
// even when the load fails.
bool LoadBase(Character_Sprite& s, Game_Character& ch, std::int32_t p) {
    s.loadedTileGraphic = ch.tileGraphic;
    s.loadedName = ch.graphicName;
    const std::int32_t t = TileSizeNow();
    if (s.loadedTileGraphic >= 0) {
        s.listIndex = LoadIndex(t, t, 1, MapState.chipImageName);
        if (s.listIndex < 0) return false;
        // Element 0 is the whole image, so tile graphic n is element n + 1.
        s.cell = s.loadedTileGraphic + 1;
        s.chipWidth = s.chipHeight = s.anchorHeight = t;
        s.halfWidth = t / 2;
        s.columns = 8;
        return true;
    }
    if (ch.graphicName.empty()) {
        s.kind = 0;
        s.columns = 2 * p;
        s.listIndex = s.shadowListIndex = -1;
        return true;
    }
    s.kind = ch.graphicKind;
    // Kind 1 has 2p + 2 columns, kind 2 has 4p, the rest 2p; four-direction sheets use half of
    // that. With p = 3, a four-direction kind 0 sheet has 3 columns, so a 96 by 128 file gives 32
    // by 32 chips.
    s.columns = s.kind == 1 ? 2 * p + 2 : s.kind == 2 ? 4 * p : 2 * p;
    if (!ch.eightDirGraphic) s.columns /= 2;
    // Kind -1 is one whole image, not cut.
    if (s.kind == -1) {
        s.columns = 1;
        s.listIndex = LoadIndex(1, 1, 0, ch.graphicName);
        if (s.listIndex < 0) return false;
        const Size size = WholeSize(s.listIndex);
        s.chipWidth = size.width;
        s.chipHeight = size.height;
    } else {
        s.listIndex = LoadIndex(s.columns, 4, 0, ch.graphicName);
        if (s.listIndex < 0) return false;
        const Size size = WholeSize(s.listIndex);
        s.chipWidth = size.width / s.columns;
        s.chipHeight = size.height / 4;
    }
    s.halfWidth = s.chipWidth / 2;
    s.anchorHeight = s.chipHeight;
    return true;
}

// Takes the shadow number from the first byte of shadowNumber. It records that number as loaded
// before anything can fail, so a missing shadow is not looked up again until the number changes.
void LoadShadow(Character_Sprite& s, Game_Character& ch, std::int32_t p) {
    const std::uint8_t number = ch.shadowNumber.empty() ? 0 : ch.shadowNumber[0];
    ch.shadowLoaded = number;
    // Shadow sheets have p columns, doubled for eight directions. For example p = 3
    // eight-direction gives 6 columns, and a 192 by 128 sheet gives a half width of 16 and a
    // height of 32.
    s.shadowColumns = ch.eightDirGraphic ? 2 * p : p;
    s.shadowListIndex = -1;
    // Shadows load only when game byte setting 5 is 1.
    if (number == kNoShadow || GameByteSetting(5) != 1) return;
    // The shadow file name is the string of SystemDB type 9 at the shadow number, field 0.
    const std::string name = GetDBString(SystemDB, 9, number, 0);
    if (name.empty()) return;
    const std::int32_t index = LoadIndex(s.shadowColumns, 4, 0, name);
    if (index < 0) return;
    const Size size = WholeSize(index);
    s.shadowListIndex = index;
    s.shadowHalfWidth = size.width / s.shadowColumns / 2;
    s.shadowHeight = size.height / 4;
}

// False when an overlay failed to load (the sprite then draws nothing).
bool LoadOverlays(Character_Sprite& s, Game_Character& ch) {
    bool changed = s.kind != ch.graphicKind || CharacterGraphicsChanged;
    const std::size_t n = ch.overlayNames.size();
    if (s.overlayNamesLoaded.size() != n) {
        changed = true;
        s.overlayLists.resize(n, -1);
        s.overlayNamesLoaded.resize(n);
        s.overlayHalfWidths.resize(n, 0);
        s.overlayAnchorHeights.resize(n, 0);
        s.overlayWidths.resize(n, 0);
        s.overlayHeights.resize(n, 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!changed && s.overlayNamesLoaded[i] == ch.overlayNames[i]) continue;
        const std::string name = ch.overlayNames[i];
        s.overlayNamesLoaded[i] = name;
        s.overlayLists[i] = -1;
        if (name.empty()) continue;
        const bool single = s.kind < 0;
        const std::int32_t index = single ? LoadIndex(1, 1, 0, name) : LoadIndex(s.columns, 4, 0, name);
        // Returns before graphicChanged is cleared, so the character still asks for an overlay
        // load on the next call.
        if (index < 0) return false;
        const Size size = WholeSize(index);
        const std::int32_t cw = single ? size.width : size.width / std::max(1, s.columns);
        const std::int32_t chh = single ? size.height : size.height / 4;
        s.overlayHalfWidths[i] = cw / 2;
        s.overlayAnchorHeights[i] = chh;
        s.overlayWidths[i] = cw;
        s.overlayHeights[i] = chh;
        const std::int64_t baseWidth = single ? s.chipWidth : static_cast<std::int64_t>(s.columns) * s.chipWidth;
        const std::int64_t baseHeight = single ? s.chipHeight : 4 * static_cast<std::int64_t>(s.chipHeight);
        if (size.width != baseWidth || size.height != baseHeight) {
            ShowErrorWindow(true,
                            FormatUIText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)",
                                         size.width, size.height, Clamp32(baseWidth), Clamp32(baseHeight)),
                            name, GetEventLocationText());
            // Removed from the character, so the report comes once.
            ch.overlayNames[i].clear();
            s.overlayNamesLoaded[i].clear();
            s.overlayLists[i] = -1;
            continue;
        }
        s.overlayLists[i] = index;
    }
    // Cleared only after every slot is handled.
    ch.graphicChanged = 0;
    return true;
}

// The channel of a packed percentage colour: 16 red, 8 green, 0 blue.
std::int64_t Channel(std::int32_t colour, int shift) { return static_cast<std::int64_t>(colour) >> shift & 0xFF; }

// Strength is parts of 1000, and the channel is a percentage where 100 means no change. Channel
// 200 at strength 1000 gives 100 * 2.55 = 255, and channel 100 gives 0. `added` carries the flash
// part into the blink part.
std::int64_t TintPart(std::int64_t channel, std::int64_t strength, double added) {
    const double v = std::trunc(static_cast<double>((channel - 100) * strength / 1000) * 2.55 + added);
    return static_cast<std::int64_t>(std::clamp(v, -1.0e6, 1.0e6));
}

// The flash and blink tint per channel, or false without one.
bool Tint(const Game_Character& ch, std::int64_t (&tint)[3]) {
    if (ch.flashLeft <= 0 && ch.blinkPeriod <= 0) return false;
    // Flash strength fades with the frames left: 15 of 30 gives 500.
    const std::int64_t e1 = static_cast<std::int64_t>(ch.flashLeft) * 1000 / std::max(1, ch.flashFrames);
    const std::int64_t period = std::max(1, ch.blinkPeriod);
    std::int64_t e2 = e1;
    // Blink mode 0 uses the distance from the period end: period 20 at phase 5 gives 750. Mode 1
    // ramps down as the phase grows, and any other mode uses the flash strength.
    if (ch.blinkMode == 0)
        e2 = std::llabs(static_cast<std::int64_t>(ch.blinkPhase) - ch.blinkPeriod) * 1000 / period;
    else if (ch.blinkMode == 1)
        e2 = (static_cast<std::int64_t>(ch.blinkPeriod) - ch.blinkPhase) * 1000 / period;
    const int shifts[3] = {16, 8, 0};
    for (int c = 0; c < 3; ++c) {
        const double a = static_cast<double>(TintPart(Channel(ch.flashColour, shifts[c]), e1, 0.0));
        tint[c] = TintPart(Channel(ch.blinkColour, shifts[c]), e2, a);
    }
    return true;
}

// Called with 255 for the first pass, where 255 plus a negative part darkens and is capped at 255.
// Called with 0 for the second pass, where the tint itself is the brightness.
void SetTintBrightness(const std::int64_t (&tint)[3], std::int64_t add) {
    auto part = [add](std::int64_t t) { return static_cast<int>(std::clamp<std::int64_t>(t + add, -1, 255)); };
    VuDav::SetDrawBrightness(part(tint[0]), part(tint[1]), part(tint[2]));
}

void RestoreToneBrightness() {
    const ToneBrightness tone = CurrentToneBrightness();
    VuDav::SetDrawBrightness(tone.red, tone.green, tone.blue);
}

// Looks at the row below the character's y at x and x + 1, top layer first. The first layer where
// both tiles are bushes decides. The character must then be on the ground, not jumping and with
// height below 1.
bool InBush(const Game_Character& ch) {
    const Game_MapState& map = MapState;
    if (map.mapId == -1) return false;
    // An empty flag table has no last entry: no tile is a bush.
    if (map.tileFlags.empty()) return false;
    auto flags = [&](std::int32_t tile) {
        const std::size_t last = map.tileFlags.size() - 1;
        // Tile ids outside the flag table are clamped into it: negatives read entry 0, large ids
        // read the last entry.
        const std::size_t index = tile < 0 ? 0 : std::min(static_cast<std::size_t>(tile), last);
        return map.tileFlags[index];
    };
    const std::int64_t below = static_cast<std::int64_t>(ch.y) + 1;
    const std::int32_t fy = Clamp32(below);
    const std::int32_t rx = Clamp32(static_cast<std::int64_t>(ch.x) + 1);
    for (int layer = 2; layer >= 0; --layer) {
        const std::int32_t a = flags(GetMapTileId(map, ch.x, fy, layer));
        const std::int32_t b = flags(GetMapTileId(map, rx, fy, layer));
        if ((a & kBushFlag) && (b & kBushFlag)) return ch.jumpTime == 0 && ch.height < 1;
    }
    return false;
}

// One graphic (base or overlay) of the sprite: its list and measures, zoomed.
struct Piece {
    std::int32_t list;
    std::int64_t hw, ah, w, h;            // zoomed
    std::int32_t chipWidth, chipHeight;  // unzoomed, for the cut
};

// Positions are in view pixels. When stretched, they are multiplied by `scale` for the draw call.
// Zoom is in percent.
struct Placement {
    std::int64_t x, y;
    std::int32_t scale, zoom, tile;
    bool stretched;
};

// The cell is anchored at its bottom centre, (x, y) being the feet. Stretched draws cover x - hw
// to x + hw and y - ah to y.
void DrawWhole(const Piece& piece, std::int32_t cell, const Placement& at) {
    const std::int32_t handle = HandleAt(piece.list, cell);
    if (handle == -1) return;
    if (at.stretched) {
        const std::int64_t s = at.scale;
        VuDav::DrawGraphStretched(Clamp32((at.x - piece.hw) * s), Clamp32((at.y - piece.ah) * s),
                                  Clamp32((at.x + piece.hw) * s), Clamp32(at.y * s), handle, 1);
    } else {
        VuDav::DrawGraphAt(Clamp32(at.x - piece.hw), Clamp32(at.y - piece.ah), handle, 1);
    }
}

// The lower strip (T/2 rows) or the upper rest of the cell.
void DrawCut(const Piece& piece, std::int32_t cell, std::int32_t columns, const Placement& at, bool lower) {
    const std::int32_t whole = HandleAt(piece.list, 0);
    if (whole == -1 || cell < 1 || columns < 1) return;
    const std::int64_t half = at.tile / 2;
    // Cells are numbered from 1, row by row. Cell 8 with 3 columns lies in column 1, row 2: srcX =
    // chipWidth and top = 2 * chipHeight.
    const std::int64_t srcX = static_cast<std::int64_t>((cell - 1) % columns) * piece.chipWidth;
    const std::int64_t top = static_cast<std::int64_t>((cell - 1) / columns) * piece.chipHeight;
    // The lower strip is the bottom half tile of the chip. For a 32 tile and a 48-row chip, that
    // is rows 32 to 47, and the upper part is rows 0 to 31.
    const std::int64_t srcY = lower ? top + piece.chipHeight - half : top;
    const std::int64_t rows = lower ? half : piece.chipHeight - half;
    if (rows <= 0 || piece.chipWidth <= 0) return;
    const std::int64_t left = at.x - piece.hw;
    const std::int64_t y = lower ? at.y - piece.ah + piece.h - half : at.y - piece.ah;
    if (!at.stretched) {
        VuDav::DrawGraphPart(Clamp32(left), Clamp32(y), Clamp32(srcX), Clamp32(srcY), piece.chipWidth,
                             Clamp32(rows), whole, 1, 0, 0);
        return;
    }
    // Stretching needs a handle of just the strip. It is created from the whole sheet and deleted
    // after the single draw.
    const std::int32_t strip =
        VuDav::CreateDerivedGraph(Clamp32(srcX), Clamp32(srcY), piece.chipWidth, Clamp32(rows), whole);
    if (strip < 0) return;
    const std::int64_t s = at.scale;
    // The split line lies half a zoomed tile above the zoomed chip bottom.
    const std::int64_t cut = at.y - piece.ah + piece.h - static_cast<std::int64_t>(at.tile) * at.zoom / 200;
    const std::int64_t y1 = lower ? cut : at.y - piece.ah;
    const std::int64_t y2 = lower ? at.y - piece.ah + piece.h : cut;
    VuDav::DrawGraphStretched(Clamp32(left * s), Clamp32(y1 * s), Clamp32((left + piece.w) * s), Clamp32(y2 * s),
                              strip, 1);
    VuDav::DeleteGraphHandle(strip);
}

// Bush sprites use a third of the opacity here, which the lower strip is drawn with. Only blend 0
// at full opacity outside a bush draws opaque. Blends 1 to 3 map to modes 2, 3 and 11, and other
// values leave the current mode.
void SetSpriteBlend(std::int32_t drawBlend, std::int64_t opacity, bool bush) {
    const int param = static_cast<int>(std::clamp<std::int64_t>(opacity / (bush ? 3 : 1), -1, 256));
    switch (drawBlend) {
    case 0:
        if (opacity == 255 && !bush) VuDav::SetBlendMode(0, 255);
        else VuDav::SetBlendMode(1, param);
        break;
    case 1: VuDav::SetBlendMode(2, param); break;
    case 2: VuDav::SetBlendMode(3, param); break;
    case 3: VuDav::SetBlendMode(11, param); break;
    default: break;
    }
}

// Tile graphics and single images have one fixed cell. Otherwise the row comes from the direction
// (2, 4, 6, 8 give rows 0 to 3), and diagonals 1, 3, 7, 9 take the right half of rows 0 to 3.
void ChooseCell(Character_Sprite& s, const Game_Character& ch) {
    if (s.loadedTileGraphic != -1) {
        s.cell = s.loadedTileGraphic + 1;
        return;
    }
    if (s.kind < 0) {
        s.cell = 1;
        return;
    }
    // A character counts as walking for three frames after it stops, or always when animateInPlace
    // is 1.
    const bool animating = ch.moving || ch.movingLastFrame || ch.movingTwoFramesAgo || ch.animateInPlace == 1;
    const std::int64_t d = ch.direction, p = ch.pattern, c = s.columns, sc = s.shadowColumns;
    const std::int64_t P = Patterns();
    std::int64_t rowStart, shadowStart, half = 0, stand = 0, walk = 0;
    if (ch.eightDirGraphic && d % 2 != 0) {
        const std::int64_t q = d < 5 ? (d - 1) / 2 : (d - 3) / 2;
        rowStart = q * c + c / 2;
        shadowStart = q * sc + sc / 2;
        half = c / 4;
    } else {
        const std::int64_t r = (d - 2) / 2;
        rowStart = r * c;
        shadowStart = r * sc;
        half = ch.eightDirGraphic ? P : c / 2;
    }
    switch (s.kind) {
    // Kind 1 shows column 1 while standing and the pattern plus 2 while walking.
    case 1: walk = animating ? p + 2 : 1; break;
    // Kind 2 keeps its walking frames `half` columns after its standing frames, where half = p in
    // each layout.
    case 2: walk = (animating ? half : 0) + p + 1; break;
    default: walk = p + 1; break;
    }
    (void)stand;
    // Eight-direction kind 0 with p = 3 and c = 6: direction 6 with pattern 1 gives 12 + 2 = 14,
    // and direction 9 gives 18 + 3 + 2 = 23.
    s.cell = Clamp32(rowStart + walk);
    s.shadowCell = Clamp32(shadowStart + p + 1);
    const std::vector<std::int32_t>* base = ListAt(s.listIndex);
    // A fixed pattern replaces the cell when the base list holds that element.
    if (ch.fixedPattern >= 1 && base && static_cast<std::size_t>(ch.fixedPattern) < base->size()) s.cell = ch.fixedPattern;
}

}  // namespace

ToneBrightness CurrentToneBrightness() {
    const Game_ScreenState& screen = GameScreenState;
    auto part = [](std::int32_t tone) { return tone > 0 ? 255 : std::clamp(255 + tone, 0, 255); };
    return {part(screen.toneRed), part(screen.toneGreen), part(screen.toneBlue)};
}

void ApplyToneBrightness() {
    const Game_ScreenState& screen = GameScreenState;
    if (screen.toneRed > 0 && screen.toneGreen > 0 && screen.toneBlue > 0) return;
    RestoreToneBrightness();
}

Character_Sprite::Character_Sprite(Game_Character* drawn) : character(drawn) {
    if (!drawn) return;
    drawn->sprite = this;
    LoadCharacterGraphic(*this);
}

// Reloads the base when the global flag is set or the tile graphic, name or kind differ. The
// shadow is reloaded after a non-tile base load, or when the shadow number differs on a named
// graphic. Overlays are reloaded only while the character's graphicChanged is set.
void LoadCharacterGraphic(Character_Sprite& s) {
    if (!s.character) return;
    Game_Character& ch = *s.character;
    const std::int32_t p = Patterns();
    bool reloadedChipSet = false;
    if (CharacterGraphicsChanged || s.loadedTileGraphic != ch.tileGraphic || s.loadedName != ch.graphicName ||
        s.kind != ch.graphicKind) {
        if (!LoadBase(s, ch, p)) {
            s.loadFailed = 1;
            return;
        }
        // True after any non-tile load, including an empty name.
        reloadedChipSet = s.loadedTileGraphic < 0;
    }
    ch.cellWidth = s.chipWidth;
    ch.cellHeight = s.chipHeight;
    const std::uint8_t number = ch.shadowNumber.empty() ? 0 : ch.shadowNumber[0];
    if (reloadedChipSet || (ch.shadowLoaded != number && !ch.graphicName.empty())) LoadShadow(s, ch, p);
    if (ch.graphicChanged != 0 && !LoadOverlays(s, ch)) s.loadFailed = 1;
}

void DrawCharacterSprite(Character_Sprite& s) {
    if (!s.character) return;
    LoadCharacterGraphic(s);
    Game_Character& ch = *s.character;
    // The character is pointed at this sprite on every draw, so it names the sprite drawing it.
    ch.sprite = &s;
    if (s.loadFailed) return;
    if (ScreenMask.Created) {
        // Mask modes other than 0 and 1 leave the screen-mask flag as it was.
        if (ch.maskMode == 0) VuDav::SetUseScreenMaskFlag(0);
        else if (ch.maskMode == 1) VuDav::SetUseScreenMaskFlag(1);
    }
    ChooseCell(s, ch);
    const Game_MapState& map = MapState;
    s.screenX = Clamp32(static_cast<std::int64_t>(GetCharacterScreenX(ch, true)) + map.screenShakeX);
    s.screenY = Clamp32(static_cast<std::int64_t>(GetCharacterScreenY(ch, true)) + map.screenShakeY);
    s.groundY = Clamp32(static_cast<std::int64_t>(GetCharacterGroundScreenY(ch)) + map.screenShakeY);

    // Offsets run over command-given lengths: 64-bit products.
    std::int64_t o = std::min<std::int64_t>(ch.opacity, 255 - static_cast<std::int64_t>(SoftModeFlag));
    const std::int64_t target = ch.opacityOffsetTarget, start = ch.opacityOffsetStart;
    // The fade goes from start, with all frames left, to target, with none left. Start -255,
    // target 0 and 15 of 30 frames left gives -127, so opacity 255 draws at 128.
    o += target - (target - start) * ch.opacityOffsetLeft / std::max(1, ch.opacityOffsetFrames);
    s.drawOpacity = Clamp32(o);
    s.drawBlend = ch.blendMode;
    // A fully transparent sprite returns before any blend is set.
    if (o == 0) return;
    const bool bush = InBush(ch);
    SetSpriteBlend(s.drawBlend, o, bush);

    const std::vector<std::int32_t>* base = ListAt(s.listIndex);
    if (s.listIndex == -1) {
        if (s.overlayLists.empty()) return;
    } else if (!base || s.cell < 0 || static_cast<std::size_t>(s.cell) >= base->size()) {
        return;
    }

    const std::int64_t zoom = map.zoom, k = zoom - 100;
    const std::int64_t cx = map.zoomX, cy = map.zoomY;
    // Positions scale about the zoom centre: screen x 200 with centre 160 at zoom 200 becomes 240.
    const std::int64_t X = s.screenX + (s.screenX - cx) * k / 100;
    std::int64_t Y = s.screenY + (s.screenY - cy) * k / 100;
    std::int64_t Yg = s.groundY + (s.groundY - cy) * k / 100;
    const std::int64_t shw = static_cast<std::int64_t>(s.shadowHalfWidth) * zoom / 100;
    const std::int64_t sh = static_cast<std::int64_t>(s.shadowHeight) * zoom / 100;
    const Piece basePiece{s.listIndex,
                          static_cast<std::int64_t>(s.halfWidth) * zoom / 100,
                          static_cast<std::int64_t>(s.anchorHeight) * zoom / 100,
                          static_cast<std::int64_t>(s.chipWidth) * zoom / 100,
                          static_cast<std::int64_t>(s.chipHeight) * zoom / 100,
                          s.chipWidth,
                          s.chipHeight};
    const std::int64_t t = TileSizeNow();
    const std::int32_t scale = Scale();
    const std::int64_t vw = ScreenWidth / scale, vh = ScreenHeight / scale;
    // Skips sprites more than a tile past either side, with ground above four tiles over the top,
    // or with their top a tile below the bottom. The character draw offset is added only after
    // this test.
    if (X + basePiece.w < -t || X - basePiece.w > vw + t || Yg < -4 * t || Y - basePiece.h > vh + t) return;
    Y += CharacterDrawOffset();
    Yg += CharacterDrawOffset();

    if (s.shadowListIndex != -1) {
        const std::vector<std::int32_t>* shadow = ListAt(s.shadowListIndex);
        // A list with no cell past the whole image has nothing to clamp into.
        if (shadow && shadow->size() >= 2) {
            // The cell is kept between 1 and the last element, never 0, the whole sheet.
            s.shadowCell = std::clamp<std::int32_t>(s.shadowCell, 1, static_cast<std::int32_t>(shadow->size() - 1));
            if (GameByteSetting(5) == 1) {
                const std::int64_t j = std::max(0, ch.height);
                // Height shrinks the shadow on the ground line. Height 40 takes 10 off each side
                // and 5 off top and bottom, capped at four fifths of the half width and at half of
                // it.
                const std::int64_t dx = std::min(4 * shw / 5, j / 4), dy = std::min(shw / 2, j / 8);
                VuDav::DrawGraphStretched(Clamp32((X - shw + dx) * scale), Clamp32((Yg - sh + dy) * scale),
                                          Clamp32((X + shw - dx) * scale), Clamp32((Yg - dy) * scale),
                                          (*shadow)[static_cast<std::size_t>(s.shadowCell)], 1);
            }
        }
    }

    const Placement at{X, Y, scale, static_cast<std::int32_t>(std::clamp<std::int64_t>(zoom, INT32_MIN, INT32_MAX)),
                       static_cast<std::int32_t>(t), scale != 1 || zoom != 100};
    std::int64_t tint[3] = {};
    const bool tinted = Tint(ch, tint);
    // Without a base graphic, only the shadow is drawn.
    if (s.listIndex == -1) return;

    std::vector<Piece> pieces{basePiece};
    // Overlays follow the base in slot order and use the base's cell.
    for (std::size_t i = 0; i < s.overlayLists.size(); ++i) {
        if (s.overlayLists[i] == -1) continue;
        pieces.push_back({s.overlayLists[i], static_cast<std::int64_t>(s.overlayHalfWidths[i]) * zoom / 100,
                          static_cast<std::int64_t>(s.overlayAnchorHeights[i]) * zoom / 100,
                          static_cast<std::int64_t>(s.overlayWidths[i]) * zoom / 100,
                          static_cast<std::int64_t>(s.overlayHeights[i]) * zoom / 100, s.overlayWidths[i],
                          s.overlayHeights[i]});
    }
    const int opacity = static_cast<int>(std::clamp<std::int64_t>(o, -1, 256));
    // Without a bush, each piece is drawn whole. With a tint, it is drawn again in blend mode 2
    // with the tint as brightness.
    if (!bush) {
        if (tinted) SetTintBrightness(tint, 255);
        for (const Piece& piece : pieces) DrawWhole(piece, s.cell, at);
        if (tinted) {
            VuDav::SetBlendMode(2, 255);
            SetTintBrightness(tint, 0);
            for (const Piece& piece : pieces) DrawWhole(piece, s.cell, at);
            RestoreToneBrightness();
        }
        return;
    }
    auto drawCuts = [&](bool lower) {
        for (const Piece& piece : pieces) DrawCut(piece, s.cell, s.columns, at, lower);
    };
    // In a bush, the lower strip is drawn with the reduced opacity set above, and the upper part
    // with blend drawBlend + 1 at full opacity. A tint repeats both in mode 2.
    if (tinted) SetTintBrightness(tint, 255);
    drawCuts(true);
    VuDav::SetBlendMode(s.drawBlend + 1, opacity);
    drawCuts(false);
    if (tinted) {
        SetTintBrightness(tint, 0);
        VuDav::SetBlendMode(2, 255);
        drawCuts(true);
        VuDav::SetBlendMode(2, opacity);
        drawCuts(false);
        RestoreToneBrightness();
    }
}

}  // namespace runtime

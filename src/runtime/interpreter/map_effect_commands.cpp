#include "runtime/interpreter/map_effect_commands.h"

#include <algorithm>
#include <limits>
#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/map_data.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/picture_range.h"
#include "runtime/presentation/screen_mask.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"

namespace runtime {

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kAutoTileBand = 100000;

std::int32_t HoldToInt(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kIntMin, kIntMax)); }

EffectPictureRangeService g_pictureRange = &ApplyPictureRange;

// ---- change tiles ----

// Tile numbers taken from variables in the older numbering (16 more from 16
// on): older game data, or data that asks for the older behaviour.
bool OldTileNumbers() { return DataVersion() < 230 || GameBasic.utf8 == 0; }

// A cell of a layer, or null where the layers the map file gave stop short
// of the map's stated size (a damaged map): nothing is read or written there.
std::int32_t* LayerCell(Data_Map& map, std::size_t layer, std::int64_t x, std::int64_t y) {
    if (layer >= map.layers.size() || x < 0 || y < 0) return nullptr;
    auto& columns = map.layers[layer];
    if (static_cast<std::uint64_t>(x) >= columns.size()) return nullptr;
    auto& column = columns[static_cast<std::size_t>(x)];
    if (static_cast<std::uint64_t>(y) >= column.size()) return nullptr;
    return &column[static_cast<std::size_t>(y)];
}

// The shape pass over one cell: an auto-tile of its own band (2 or more)
// takes the shape its neighbours give; the map's edges count as the same
// tile.
void ReshapeCell(Data_Map& map, std::size_t layer, std::int64_t cx, std::int64_t cy, std::int64_t width,
                 std::int64_t height) {
    std::int32_t* cell = LayerCell(map, layer, cx, cy);
    if (!cell) return;
    const std::int64_t a = *cell / kAutoTileBand;
    if (a < 2) return;
    std::array<std::uint8_t, 9> mask{};
    for (std::int64_t dy = 0; dy < 3; ++dy)
        for (std::int64_t dx = 0; dx < 3; ++dx) {
            const std::int64_t nx = cx + dx - 1, ny = cy + dy - 1;
            bool same = true;
            if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
                const std::int32_t* n = LayerCell(map, layer, nx, ny);
                same = n && *n >= a * kAutoTileBand && *n < (a + 1) * kAutoTileBand;
            }
            mask[static_cast<std::size_t>(3 * dy + dx)] = same ? 1 : 0;
        }
    mask[4] = 1;
    *cell = static_cast<std::int32_t>(a * kAutoTileBand + ComputeAutoTileShape(mask));
}

// ---- effect ----

// A colour part -100..100 as its packed byte 0..200 (100 neutral).
std::int32_t PackedColour(std::int32_t r, std::int32_t g, std::int32_t b) {
    const auto part = [](std::int32_t v) { return std::clamp(v, -100, 100) + 100; };
    return part(r) * 65536 + part(g) * 256 + part(b);
}

// Where a timed change stands after `left` of `duration` frames: computed
// wide, since both ends and the frames may come from variables.
std::int64_t StandsAt(std::int64_t target, std::int64_t start, std::int64_t left, std::int64_t duration) {
    return target - (target - start) * left / std::max<std::int64_t>(duration, 1);
}

std::string ExpandedText(Game_EventInterpreter& it, bool valuesOnly) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::string text = line.texts.empty() ? std::string() : line.texts[0];
    return ExpandTextCodes(it.eventId, it.commonId, it.mapId, valuesOnly, false, nullptr, nullptr, false, text);
}

void CharacterEffect(Game_EventInterpreter& it, std::int32_t kind) {
    const std::optional<CharacterRef> who = GetCharacterByParameter(it, RawParameter(it, 3));
    if (!who) return;
    Game_Character* c = CharacterObject(*who);
    if (!c) return;
    switch (kind) {
        case 0:
            c->flashColour = PackedColour(ValueParameter(it, 5), ValueParameter(it, 6), ValueParameter(it, 7));
            c->flashLeft = c->flashFrames = ValueParameter(it, 2);
            break;
        case 1:
            c->shakeX = ValueParameter(it, 5);
            c->shakeY = ValueParameter(it, 6);
            c->shakeSwings = ValueParameter(it, 7);
            c->shakeHalf = std::max(ValueParameter(it, 2), 1);
            // Twice a half period from a variable may not fit in 32 bits.
            c->shakePhase = HoldToInt(2LL * c->shakeHalf);
            break;
        case 2:
        case 3:
            c->blinkColour = PackedColour(ValueParameter(it, 5), ValueParameter(it, 6), ValueParameter(it, 7));
            c->blinkPeriod = ValueParameter(it, 2);
            c->blinkPhase = 0;
            c->blinkMode = kind == 2 ? 0 : 1;
            break;
        case 4:
            // The new change starts where the running one stands now.
            c->opacityOffsetStart = HoldToInt(
                StandsAt(c->opacityOffsetTarget, c->opacityOffsetStart, c->opacityOffsetLeft, c->opacityOffsetFrames));
            c->opacityOffsetTarget = ValueParameter(it, 5);
            c->opacityOffsetLeft = c->opacityOffsetFrames = ValueParameter(it, 2);
            break;
        case 5: c->fixedPattern = ValueParameter(it, 5); break;
        case 6: c->height = ValueParameter(it, 5); break;
        case 7: MoveCharacterByPixels(*c, ValueParameter(it, 5), ValueParameter(it, 6)); break;
        case 8: c->animateInPlace = std::clamp(RawParameter(it, 5), 0, 1); break;
        case 50: SetCharacterGraphic(*c, ExpandedText(it, false)); break;
        case 51: SetOverlayGraphic(*c, ExpandedText(it, false), ValueParameter(it, 5)); break;
        default: break;
    }
}

void MapZoom(Game_EventInterpreter& it) {
    Game_MapState& m = MapState;
    const std::int32_t zoom = std::max(ValueParameter(it, 7), 1);
    const std::int32_t frames = ValueParameter(it, 2);
    const std::int32_t cx = ValueParameter(it, 5), cy = ValueParameter(it, 6);
    // A change whose frames are spent (or were negative) is shown at its
    // target, so that is where it stands.
    const std::int64_t left = std::max(m.zoomLeft, 0);
    const std::int64_t z = StandsAt(m.zoomTarget, m.zoomStart, left, m.zoomFrames);
    m.zoomStart = HoldToInt(z);
    if (z == 100) {
        m.zoomStartX = cx;
        m.zoomStartY = cy;
    } else {
        m.zoomStartX = HoldToInt(StandsAt(m.zoomTargetX, m.zoomStartX, left, m.zoomFrames));
        m.zoomStartY = HoldToInt(StandsAt(m.zoomTargetY, m.zoomStartY, left, m.zoomFrames));
    }
    m.zoomTargetX = cx;
    m.zoomTargetY = cy;
    m.zoomTarget = zoom;
    m.zoomLeft = m.zoomFrames = frames;
}

// The watch lines of the pictures an effect reached, written after it.
void PictureWatchLog(std::int32_t lo, std::int32_t hi) {
    if (DebugWindowOpen < 1 || PictureWatchList.empty()) return;
    for (auto w = PictureWatchList.lower_bound(lo); w != PictureWatchList.end() && w->first <= hi; ++w) {
        std::string line = FormatUIText(u"# PictureWatch=> %d <%s>", w->first, TranslateUIText(u"Effect"));
        line += "\r\n    ";
        line += RecordedLocationTag();
        DebugLogText += Utf8ToGameText(line.c_str(), GameLocaleName());
        DebugLogText += "\r\n";
        DebugRefreshRequested = 1;
    }
}

// The mask-use flag over a range of character codes: the party members
// (-3 to -7), the player (-2), the running event (-1) and the map events by
// id. Only the characters that exist are visited, whatever the range.
void MarkCharactersForMask(Game_EventInterpreter& it, std::int64_t lo, std::int64_t hi, std::uint8_t f) {
    const std::int64_t first = std::max<std::int64_t>(lo, -7), last = std::min<std::int64_t>(hi, -3);
    for (std::int64_t c = first; c <= last; ++c) {
        const std::size_t member = static_cast<std::size_t>(-c - 3);
        if (member < GamePlayer.party.size()) GamePlayer.party[member].maskMode = f;
    }
    if (lo <= -2 && -2 <= hi) GamePlayer.maskMode = f;
    if (lo <= -1 && -1 <= hi && it.eventId != -1)
        if (Game_Character* own = MapEventById(it.eventId)) own->maskMode = f;
    for (Game_Event& event : MapState.events)
        if (event.id >= lo && event.id <= hi) event.maskMode = f;
}

void ScreenMaskEffect(Game_EventInterpreter& it, std::int32_t kind) {
    const auto range = [&it](std::int32_t lo, std::int32_t hi, std::int32_t k) {
        g_pictureRange(lo, hi, k, ValueParameter(it, 5), ValueParameter(it, 6), ValueParameter(it, 7),
                       ValueParameter(it, 2));
    };
    const std::int32_t a = ValueParameter(it, 3), b = ValueParameter(it, 4);
    switch (kind) {
        case 0:
            range(kIntMin + 1, kIntMax - 1, 1002);
            ClearMaskCache();
            break;
        case 1:
        case 2: range(std::min(a, b), std::max(a, b), 1000 + kind); break;
        case 3:
        case 4: FillMaskGraphic(kind == 4 ? 1 : 0); break;
        case 5:
        case 6:
            LoadMaskGraphic(ValueParameter(it, 5), ValueParameter(it, 6), kind == 5 ? 0 : 1, RawParameter(it, 7),
                            ExpandedText(it, true));
            break;
        case 7:
        case 8: MarkCharactersForMask(it, std::min(a, b), std::max(a, b), kind == 7 ? 1 : 0); break;
        case 9:
        case 10: GameScreenState.tilesUseMask = kind == 9 ? 1 : 0; break;
        default: break;
    }
}

}  // namespace

void SetEffectPictureRangeService(EffectPictureRangeService service) {
    g_pictureRange = service ? service : &ApplyPictureRange;
}

std::int32_t ComputeAutoTileShape(const std::array<std::uint8_t, 9>& m) {
    const auto digit = [](bool v, bool h, bool d) { return v && h ? (d ? 4 : 3) : v ? 1 : h ? 2 : 0; };
    return 1000 * digit(m[1], m[3], m[0]) + 100 * digit(m[1], m[5], m[2]) + 10 * digit(m[7], m[3], m[6]) +
           digit(m[7], m[5], m[8]);
}

std::uint8_t ChangeTilesCommand(Game_EventInterpreter& it) {
    Game_MapState& state = MapState;
    Data_Map& map = state.map;
    const std::int64_t layer = std::int64_t{ValueParameter(it, 1)} - 1;
    const std::int64_t x = ValueParameter(it, 2), y = ValueParameter(it, 3);
    std::int64_t w = ValueParameter(it, 4), h = ValueParameter(it, 5);
    std::int64_t chip = ValueParameter(it, 6);
    if (RawParameter(it, 6) < 1000000) chip = ConvertChipNumber(static_cast<std::int32_t>(chip));
    else if (OldTileNumbers() && chip >= 16) chip += 16;
    const std::int64_t width = GetMapWidth(state), height = GetMapHeight(state);
    if (layer < 0 || layer > 2 || chip < 0 || chip >= static_cast<std::int64_t>(state.tileFlags.size()) || x < 0 ||
        x >= width || y < 0 || y >= height)
        return 1;
    // Cut at the right and bottom edges; the ends are wide, so a width near
    // the int limit does not wrap round to a negative end.
    w = std::min(w, width - x);
    h = std::min(h, height - y);
    const std::size_t l = static_cast<std::size_t>(layer);
    const std::int32_t v = chip >= 32 ? static_cast<std::int32_t>(chip - 32)
                                      : static_cast<std::int32_t>((chip + 1) * kAutoTileBand + 4444);
    for (std::int64_t cx = x; cx < x + w; ++cx)
        for (std::int64_t cy = y; cy < y + h; ++cy)
            if (std::int32_t* cell = LayerCell(map, l, cx, cy)) *cell = v;
    // Shapes over the rectangle's border and the ring around it; a cell
    // stays in its band, so the order does not change the result.
    const std::int64_t x0 = std::max<std::int64_t>(x - 1, 0), x1 = std::min(x + w, width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(y - 1, 0), y1 = std::min(y + h, height - 1);
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            if (x < cx && cx < x + w - 1 && y < cy && cy < y + h - 1) {
                cy = y + h - 2;  // past the inside of the column
                continue;
            }
            ReshapeCell(map, l, cx, cy, width, height);
        }
    if (GameScreenState.mapSettings[4] == 1) MapImagesChanged = 1;
    return 1;
}

std::uint8_t MapScrollCommand(Game_EventInterpreter& it) {
    Game_MapState& map = MapState;
    const std::int32_t packed = RawParameter(it, 1);
    const std::int32_t op = packed & 0x0F;
    const std::int32_t speed = (packed >> 4) & 0x0F;
    const std::uint8_t wait = (packed >> 8) & 1;
    const std::int64_t tile = TileSize;
    if (op == 0) {
        // Distances from variables times the tile size overflow 32 bits:
        // computed wide and held to the int range.
        const std::int64_t unit = (packed & 0x200) ? 4 : tile * 4;
        StartMapScroll(map, HoldToInt(ValueParameter(it, 2) * unit), HoldToInt(ValueParameter(it, 3) * unit), speed);
        it.waitMapScroll = wait;
    } else if (op == 1) {
        const std::int64_t scale = std::max(ScreenScale, 1);
        const auto target = [&](std::int64_t cell, std::int64_t view, std::int64_t offset, std::int64_t tiles,
                                std::int64_t shown, bool loops) {
            std::int64_t t = 2 * ((cell + 1) * tile - view / scale - 2 * offset);
            if (!loops) t = std::max<std::int64_t>(0, std::min(t, (tiles - shown) * tile * 4));
            return t;
        };
        const std::int64_t tx = target(GamePlayer.x, ScreenWidth, GameScreenState.displayOffsetX, GetMapWidth(map), 20,
                                       map.loopX != 0);
        const std::int64_t ty = target(GamePlayer.y, ScreenHeight, GameScreenState.displayOffsetY, GetMapHeight(map),
                                       15, map.loopY != 0);
        StartMapScroll(map, HoldToInt(tx - map.displayX), HoldToInt(ty - map.displayY), speed);
        it.waitMapScroll = wait;
    } else if (op == 2) {
        GameScreenState.scrollLock = 1;
    } else if (op == 3) {
        GameScreenState.scrollLock = 0;
    }
    return 1;
}

std::uint8_t EffectCommand(Game_EventInterpreter& it) {
    const std::int32_t packed = RawParameter(it, 1);
    const std::int32_t target = packed & 0x0F;
    const std::int32_t kind = (packed >> 4) & 0xFF;
    if (target == 0) {
        const std::int32_t a = ValueParameter(it, 3), b = ValueParameter(it, 4);
        const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
        g_pictureRange(lo, hi, kind, ValueParameter(it, 5), ValueParameter(it, 6), ValueParameter(it, 7),
                       ValueParameter(it, 2));
        PictureWatchLog(lo, hi);
    } else if (target == 1) {
        CharacterEffect(it, kind);
    } else if (target == 2) {
        if (kind == 0) MapZoom(it);
    } else if (target == 3) {
        ScreenMaskEffect(it, kind);
    }
    return 1;
}

}  // namespace runtime

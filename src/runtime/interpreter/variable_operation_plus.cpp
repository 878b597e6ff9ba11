/*
 * Reads one integer from state that no variable id reaches and combines it with a target variable.
 * VariableOperationPlusCommand decodes the command's flags word. Bit 0x10 makes the target
 * indirect and bit 0x20 selects half-tile positions. Bits 12-15 pick the source family (character,
 * map position, other, picture), bits 16-23 the map query, bits 8-11 the assignment operator, and
 * bit 0x01 the narrow range. The source helpers only read shared globals such as MapState,
 * GameInput, SoundChannels and PictureList. AssignPlus then forms the stored value.
 * PositionCheckOnce is the one piece of state this code writes besides the variable and the map
 * refresh flag.
 */
#include "runtime/interpreter/variable_operation_plus.h"

#include <algorithm>
#include <optional>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/variable_operation.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_query.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

std::uint8_t PositionCheckOnce = 1;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"PositionCheckOnce", PositionCheckOnce},
};

// An indirect target below 1000000 is offset by this base, so a target holding 5 redirects to
// variable 2000005; larger values are used as ids directly.
constexpr std::int32_t kNormalVariableBase = 2000000;
// Read when the character parameter names no character.
constexpr std::int32_t kMissing = -1;

// Saturates rather than wraps: 3000000000 becomes 2147483647.
std::int32_t To32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
// Falls back to 32 when TileSize is not positive, so the spans and modulos built from it are never
// 0.
std::int32_t Tile() { return TileSize > 0 ? TileSize : 32; }

// The map's size in tiles, or nothing while no map with cells is loaded:
// the positions that are taken modulo the size then read 0.
struct MapSize {
    // Width and height in tiles; both positive whenever a MapSize exists.
    std::int64_t w, h;
};
// Nothing when the map id is negative or either dimension is 0 or less.
std::optional<MapSize> LoadedMapSize() {
    const std::int64_t w = GetMapWidth(MapState), h = GetMapHeight(MapState);
    if (MapState.mapId < 0 || w <= 0 || h <= 0) return std::nullopt;
    return MapSize{w, h};
}

// UpdateCharacter shifts these flags once a frame, so this covers the current frame and the two
// before it.
bool MovedLately(const Game_Character& c) { return c.moving || c.movingLastFrame || c.movingTwoFramesAgo; }

Character_Sprite* SpriteOf(Game_Character& c) {
    // The sprite records the character it draws; a sprite of another is stale.
    auto* sprite = static_cast<Character_Sprite*>(const_cast<void*>(c.sprite));
    return sprite && sprite->character == &c ? sprite : nullptr;
}

// A null event means a player-side character, either the player or a party member. `page` is true
// for those and for an event with an active page. Character x and y are half-tile cells, so
// properties 0 and 1 halve them and properties 2 and 3 wrap them modulo twice the map size.
std::int32_t CharacterProperty(Game_Character& c, Game_Event* event, std::int32_t property) {
    const bool playerSide = event == nullptr;
    const bool page = playerSide || event->currentPage >= 0;
    const std::optional<MapSize> size = LoadedMapSize();
    const std::int64_t x = c.x, y = c.y;
    switch (property) {
        // Adding one span before the modulo makes a slightly negative position wrap: x = -3 and w
        // = 10 give -1 + 10 = 9, then 9 % 10 = 9.
        case 0: return size ? To32((x / 2 + size->w) % size->w) : 0;
        case 1: return size ? To32((y / 2 + size->h) % size->h) : 0;
        // x = -1 on a 10-tile-wide map gives (-1 + 20) % 20 = 19.
        case 2: return size ? To32((x + 2 * size->w) % (2 * size->w)) : 0;
        case 3: return size ? To32((y + 2 * size->h) % (2 * size->h)) : 0;
        case 4: return c.height;
        case 5: return c.direction;
        case 6: return GetCharacterScreenX(c, MapState.loopX != 0);
        case 7: return GetCharacterScreenY(c, MapState.loopY != 0);
        // The first shadow entry, or -1 when there is none.
        case 8: return c.shadowNumber.empty() ? -1 : c.shadowNumber[0];
        case 9: return GetTileTagAt(MapState, c.x, c.y);
        // Player-side characters have no event id: the player itself reads -2 and a party member
        // reads -3.
        case 10: return event ? event->id : (&c == &GamePlayer ? -2 : -3);
        // On-screen test: the screen position is wrapped into the map's pixel span and allowed one
        // tile of margin on each side and two tiles below. With a 32-pixel tile, a 640-wide screen
        // and scale 1, x must lie strictly between -32 and 672.
        case 11: {
            if (!size) return 0;
            const std::int64_t t = Tile(), scale = std::max(1, ScreenScale);
            const std::int64_t px = GetCharacterScreenX(c, MapState.loopX != 0) % (size->w * t);
            const std::int64_t py = GetCharacterScreenY(c, MapState.loopY != 0) % (size->h * t);
            return (-t < px && px < ScreenWidth / scale + t && -t < py && py < ScreenHeight / scale + 2 * t) ? 1 : 0;
        }
        // The page number counted from 1; a player-side character or an event with no page
        // (currentPage -1) reads 0.
        case 12: return playerSide ? 0 : event->currentPage + 1;
        case 13:
            if (playerSide) return 0;
            // With no active page, data version 230 or later reads -1 and older data reads 0.
            if (event->currentPage < 0) return GameDataVersion >= 230 ? -1 : 0;
            return event->trigger;
        case 14:
        case 15: {
            if (playerSide || event->currentPage < 0 || event->activePage.optionBytes.size() < 3) return 0;
            // Properties 14 and 15 read option bytes 1 and 2; all three bytes must be present or
            // both read 0.
            return event->activePage.optionBytes[static_cast<std::size_t>(property - 13)];
        }
        case 16: {
            if (!page) return 0;
            // Graphic kind 1 reports pattern + 1 only while the character has moved lately and 0
            // otherwise. Kind 2 adds GameByteSetting(7) to the pattern while it moves.
            switch (c.graphicKind) {
                case 0: return c.pattern;
                case 1: return MovedLately(c) ? c.pattern + 1 : 0;
                case 2: return MovedLately(c) ? c.pattern + GameByteSetting(7) : c.pattern;
                default: return 0;
            }
        }
        case 17: {
            if (!page) return 0;
            // The player side also counts as moving while any current or previous pixel-move
            // counter is nonzero.
            if (playerSide) {
                const bool counters = c.pixelMovedX != 0 || c.pixelMovedY != 0 || c.pixelMovedPrevX != 0 ||
                                      c.pixelMovedPrevY != 0;
                return MovedLately(c) || counters ? 1 : 0;
            }
            return UpdateMovingFlag(c) || c.pixelMovedX != 0 || c.pixelMovedY != 0 ? 1 : 0;
        }
        case 18:
        case 19:
        case 20: {
            Character_Sprite* sprite = SpriteOf(c);
            if (!sprite) return 0;
            // The graphic is loaded before its columns and cell are read. A tile graphic reads 1
            // column, 1 row and its tile number plus one.
            LoadCharacterGraphic(*sprite);
            const bool tile = c.tileGraphic >= 0;
            if (property == 18) return tile ? 1 : sprite->columns;
            if (property == 19) return tile ? 1 : 4;
            return tile ? To32(std::int64_t{c.tileGraphic} + 1) : sprite->cell;
        }
        // The sub-cell offsets read 0 unless the character has a sprite that still draws it.
        case 21: return SpriteOf(c) ? c.subX : 0;
        case 22: return SpriteOf(c) ? c.subY : 0;
        default: return 0;
    }
}

// Parameter 3 names the character and parameter 4 the property. A reference to a map event is read
// as a Game_Event, so the event-only properties apply to it.
std::int32_t CharacterSource(Game_EventInterpreter& it) {
    const std::optional<CharacterRef> who = GetCharacterByParameter(it, RawParameter(it, 3));
    Game_Character* c = who ? CharacterObject(*who) : nullptr;
    if (!c) return kMissing;
    Game_Event* event = who->mapEvent ? static_cast<Game_Event*>(c) : nullptr;
    return CharacterProperty(*c, event, RawParameter(it, 4));
}

// Tile numbers as older game data numbered them: no autotiles 16-31, and
// the basic chips sixteen lower.
std::int32_t ConvertedTile(std::int32_t number) {
    if (GameDataVersion >= 230) return number;
    if (number >= 16 && number <= 31) return -1;
    // For data before version 230: 20 becomes -1, 40 becomes 24, and 5 stays 5.
    return number >= 32 ? number - 16 : number;
}

// Negative or out-of-table numbers, including the -1 of ConvertedTile, read tag 0.
std::int32_t TagOfTile(std::int32_t number) {
    const auto& tags = MapState.tileTags;
    return number >= 0 && static_cast<std::size_t>(number) < tags.size() ? tags[static_cast<std::size_t>(number)] : 0;
}

std::int32_t TileAt(std::int64_t cx, std::int64_t cy, std::int32_t layer) {
    return GetMapTileId(MapState, To32(cx), To32(cy), layer);
}

// The tile flags' bits as the attribute bits of the variable: 4, 8, 9, 6, 7.
std::int32_t AttributeBits(std::int32_t number) {
    // -1 when the number lies outside the flags table.
    if (number < 0 || static_cast<std::size_t>(number) >= MapState.tileFlags.size()) return -1;
    const std::int32_t w = MapState.tileFlags[static_cast<std::size_t>(number)];
    // Example: flags 256 (only bit 8 set) give 2; flags 16 (bit 4) give 1.
    return ((w >> 4) & 1) | (((w >> 8) & 1) << 1) | (((w >> 9) & 1) << 2) | (((w >> 6) & 1) << 3) |
           (((w >> 7) & 1) << 4);
}

bool CellPasses(std::int64_t cx, std::int64_t cy) {
    return IsTilePassable(MapState, To32(cx), To32(cy), 0, 0, 1);
}

// 0 passable, 1 not.
std::int32_t Blocked(std::int64_t x, std::int64_t y, bool half, bool freeOfEvents) {
    bool passes;
    std::int64_t cx = x, cy = y;
    // A half-tile position is tested as it is. A whole-tile position is doubled into cells.
    // GameByteSetting(9) then picks the test: 0 checks the cell, 1 also checks the cell above, and
    // any other value counts as blocked.
    if (half) {
        passes = IsPositionPassable(MapState, To32(x), To32(y));
    } else {
        cx = 2 * x;
        cy = 2 * y;
        switch (GameByteSetting(9)) {
            case 1: passes = CellPasses(cx, cy) && CellPasses(cx, cy - 1); break;
            case 0: passes = CellPasses(cx, cy); break;
            default: return 1;
        }
    }
    // The events' cells are taken modulo the map size: a map without cells
    // has no free cell.
    if (passes && freeOfEvents) passes = LoadedMapSize() && IsCellFreeOfEvents(To32(cx), To32(cy));
    return passes ? 0 : 1;
}

// Only in test play, while the flag is set and bit 0 of PosErrorStopFlags is clear. On a
// 20-tile-wide map, a half-tile x may reach 39 and a whole-tile x may reach 19.
void WarnOutsideOnce(std::int64_t x, std::int64_t y, bool half) {
    if (!TestPlayMode || !PositionCheckOnce || (PosErrorStopFlags & 1)) return;
    const std::int64_t unit = half ? 2 : 1;
    const std::int64_t limitX = std::int64_t{GetMapWidth(MapState)} * unit - 1;
    const std::int64_t limitY = std::int64_t{GetMapHeight(MapState)} * unit - 1;
    if (x >= 0 && x <= limitX && y >= 0 && y <= limitY) return;
    // The flag is cleared before the version test, so one outside read ends the check for the run
    // even with data too old to show the window.
    PositionCheckOnce = 0;
    if (GameDataVersion < 230) return;
    ShowErrorWindow(true,
                    TranslateUIText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                    FormatUIText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）", To32(x), To32(y), To32(limitX),
                                 To32(limitY)),
                    GetEventLocationText());
}

std::int32_t MapSource(std::int32_t selector, std::int64_t x, std::int64_t y, bool half) {
    // Cells of the half-tile functions.
    const std::int64_t cx = half ? x : 2 * x, cy = half ? y : 2 * y;
    // The selector comes from bits 16-23 of the flags.
    switch (selector) {
        case 0:
            // Half-tile positions with data up to version 202 do not use the cell's tag. They take
            // the first nonzero tag scanning layers 2, 1, 0.
            if (!half || GameDataVersion > 202) return GetTileTagAt(MapState, To32(cx), To32(cy));
            for (std::int32_t layer = 2; layer >= 0; --layer)
                if (const std::int32_t tag = TagOfTile(TileAt(cx, cy, layer))) return tag;
            return 0;
        case 1:
            for (const Game_Event& e : MapState.events) {
                if (e.erased) continue;
                // The first event that is not erased and stands at the position wins. Event cells
                // are halved, with truncation, when the position is in whole tiles; -1 when no
                // event is found.
                const std::int64_t ex = half ? e.x : e.x / 2, ey = half ? e.y : e.y / 2;
                if (ex == x && ey == y) return e.id;
            }
            return -1;
        case 2: return Blocked(x, y, half, false);
        case 3: return Blocked(x, y, half, true);
        // The topmost nonzero tile of layers 2 and 1, else whatever layer 0 holds, even 0.
        case 4:
            for (std::int32_t layer = 2; layer > 0; --layer)
                if (const std::int32_t t = TileAt(cx, cy, layer)) return ConvertedTile(t);
            return ConvertedTile(TileAt(cx, cy, 0));
        case 5:
        case 6:
        case 7: return ConvertedTile(TileAt(cx, cy, selector - 5));
        case 8:
        case 9:
        case 10: {
            const std::int32_t layer = selector - 8;
            if (half) return TagOfTile(TileAt(cx, cy, layer));
            // A whole tile reads the larger tag of its two lower half cells, (cx, cy + 1) and (cx
            // + 1, cy + 1).
            return std::max(TagOfTile(TileAt(cx, cy + 1, layer)), TagOfTile(TileAt(cx + 1, cy + 1, layer)));
        }
        case 11: case 12: case 13: case 14: case 15: case 16: {
            if (!CurrentTilemap) return -1;
            std::int32_t layer = 2;
            std::int32_t t = TileAt(cx, cy, layer);
            while (layer > 0 && !(t >= 1 && t <= 31)) t = TileAt(cx, cy, --layer);
            if (t < 1 || t > 31) return -1;
            const std::int32_t query = selector - 11;
            const std::int32_t v = CurrentTilemap->GetTileInfo(query, t, To32(x), To32(y), layer, half);
            // Queries 0-5 are passed through; only query 5 yields a tile number and is converted.
            return query == 5 ? ConvertedTile(v) : v;
        }
        case 17:
        case 18:
        case 19: return AttributeBits(TileAt(cx, cy, selector - 17));
        default: return 0;
    }
}

// Times of the BGM (0) or BGS (1): play position or length in milliseconds.
std::int32_t SoundTime(int kind, bool length) {
    Sound_Channels& channels = SoundChannels;
    // A MIDI BGM is read from the MIDI player, not the sound library. A missing entry point or a
    // nonzero status returns 0.
    if (kind == kSoundBgm && channels.currentBgmIsMidi) {
        MidiPlayer& midi = GetMidiPlayer();
        if (!length) {
            host::MidiPlayerStatus status{};
            if (!midi.GetPlayerStatus || midi.GetPlayerStatus(&status, sizeof status) != 0) return 0;
            return status.PositionMs;
        }
        host::MidiSongInformation song{};
        if (!midi.GetSmfInformation || midi.GetSmfInformation(&song, sizeof song, channels.currentMidiId) != 0) return 0;
        return song.LengthMs;
    }
    const int handle = channels.Channel(kind).current;
    // Handle 0 means nothing is loaded on the channel. A negative time from the library also reads
    // 0.
    if (handle == 0) return 0;
    const SoundLibraryCalls& calls = *channels.library;
    const auto time = length ? calls.getTotalTime : calls.getCurrentTime;
    if (!time) return 0;
    const std::int64_t ms = time(handle);
    return ms < 0 ? 0 : To32(ms);
}

std::int32_t MusicNumber(std::int32_t number, std::int32_t type) {
    // A number is valid only below the database count minus 10. With a count of 110, numbers up to
    // 99 pass and 100 reads -1.
    const std::int64_t limit = std::int64_t{GetDBDataCount(SystemDB, type)} - 10;
    return number < limit ? number : -1;
}

std::int32_t MouseButton(int b) {
    // 2 when the button is flagged pressed, 1 when only held.
    if (GameInput.mousePressed[b]) return 2;
    return GameInput.mouseHeld[b] ? 1 : 0;
}

// Cursor position plus display offset, wrapped into the map's pixel span, is tested against each
// event's box. The box is one tile wide and the lower half tile high, or a full tile for a tall
// body. Of several hits, the lowest id wins. With a 32-pixel tile, a normal event accepts dy 16-31
// and a tall one 0-31.
std::int32_t EventUnderMouse() {
    const std::optional<MapSize> size = LoadedMapSize();
    if (!size) return 0;
    const std::int64_t t = Tile();
    const std::int64_t spanX = size->w * t, spanY = size->h * t;
    const auto wrap = [](std::int64_t v, std::int64_t span) { return ((v % span) + span) % span; };
    const std::int64_t mx = wrap(GameInput.cursorX + MapState.displayX / 4 + spanX, spanX);
    const std::int64_t my = wrap(GameInput.cursorY + MapState.displayY / 4 + spanY, spanY);
    std::int32_t found = -1;
    for (const Game_Event& e : MapState.events) {
        const std::int64_t dx = mx - e.pixelX / 4, dy = my - e.pixelY / 4;
        const std::int64_t s = e.tallBody ? t / 2 : 0;
        if (dx >= 0 && dx < t && dy >= t / 2 - s && dy < t && (found < 0 || e.id < found)) found = e.id;
    }
    return found;
}

// The innermost interpreter the main interpreter runs through its calls.
const Game_EventInterpreter* DeepestMain() {
    if (MainInterpreter.Idle()) return nullptr;
    const Game_EventInterpreter* at = &MainInterpreter;
    while (!at->children.empty() && !at->children.front().Idle()) at = &at->children.front();
    return at;
}

std::int32_t WorkingSetMegabytes() {
    host::PROCESS_MEMORY_COUNTERS counters{};
    if (!host::GetProcessMemoryInfo(host::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    // Bytes are shifted right by 20 to whole mebibytes; a failed query reads 0.
    return To32(static_cast<std::int64_t>(counters.WorkingSetSize >> 20));
}

std::int32_t AvailableMegabytes() {
    host::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!host::GlobalMemoryStatusEx(&status)) return 0;
    return To32(static_cast<std::int64_t>(status.ullAvailPhys >> 20));
}

std::int32_t OtherSource(Game_EventInterpreter& it, std::int32_t selector) {
    switch (selector) {
        // While a transfer is pending this is the destination map, not the current one.
        case 0: return GameSystemState.transferPending ? GameSystemState.transferMap : MapState.mapId;
        case 1: return MusicNumber(GameScreenState.currentBgm, 1);
        case 2: return MusicNumber(GameScreenState.currentBgs, 2);
        case 3: return SoundTime(kSoundBgm, false);
        case 4: return SoundTime(kSoundBgs, false);
        case 5: return SoundTime(kSoundBgm, true);
        case 6: return SoundTime(kSoundBgs, true);
        case 7: return MouseButton(0);
        case 8: return MouseButton(1);
        case 9: return MouseButton(2);
        case 10: return GameInput.wheel;
        case 11: return GameInput.cursorDx;
        case 12: return GameInput.cursorDy;
        case 13: return EventUnderMouse();
        case 14: return it.eventId;
        case 15: return GetMapWidth(MapState);
        case 16: return GetMapHeight(MapState);
        case 17: return it.commonId;
        case 18: {
            const Game_EventInterpreter* deepest = DeepestMain();
            if (!deepest) return -1;
            // A common event is reported as 500000 plus its id; otherwise the event id. -1 while
            // the main interpreter is idle.
            return deepest->commonId >= 0 ? To32(500000 + std::int64_t{deepest->commonId}) : deepest->eventId;
        }
        case 19: {
            const Game_EventInterpreter* deepest = DeepestMain();
            return deepest ? deepest->line : -1;
        }
        case 20: return GameInput.cursorX;
        case 21: return GameInput.cursorY;
        case 22: return WorkingSetMegabytes();
        case 23: return AvailableMegabytes();
        case 24: {
            static constexpr std::int32_t kTable[11] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0, 5};
            // Only remainders 0-10 index the table; any other value reads 0.
            const int r = GameByteSetting(17) % 100;
            return r >= 0 && r <= 10 ? kTable[r] : 0;
        }
        case 25: return MapState.map.info.tileSet;
        // Saturated so an event count above the int range still fits.
        case 26: return static_cast<std::int32_t>(std::min<std::size_t>(MapState.events.size(), INT32_MAX));
        default: return 0;
    }
}

std::int32_t PictureSource(std::int32_t number, std::int32_t query) {
    // The index found is checked against the picture's number before use. A missing picture reads
    // 0 for query 9 and -1 for every other query.
    const std::size_t at = PictureList.FindPictureIndex(number);
    if (at < PictureList.Pictures.size() && PictureList.Pictures[at].Number == number)
        return GetPictureScreenRect(PictureList.Pictures[at], query);
    return query == 9 ? 0 : -1;
}

}  // namespace

// Sums, differences and products are held before the final clamp, so each lies within ±2000000000.
// Example: t = 1999999999, v = 5 and op 1 give 2000000004, held to 2000000000. With narrow, the
// result is further limited to ±999999.
bool AssignPlus(std::int32_t op, std::int32_t t, std::int32_t v, bool narrow, std::int32_t* out) {
    const std::int64_t T = t, V = v;
    const auto held = [](std::int64_t x) { return std::clamp<std::int64_t>(x, -kVariableLimit, kVariableLimit); };
    std::int64_t r;
    switch (op) {
        case 0: r = V; break;
        case 1: r = held(T + V); break;
        case 2: r = held(T - V); break;
        case 3: r = held(T * V); break;
        case 4: r = T / (V == 0 ? 1 : V); break;
        // Example: t = 7 and v = 0 give 7 for op 4 and 0 for op 5.
        case 5: r = T % (V == 0 ? 1 : V); break;
        case 6: r = std::max(T, V); break;
        case 7: r = std::min(T, V); break;
        case 8: r = V < 0 ? -V : V; break;
        default: return false;
    }
    // Every stored value lies in the variable range (a quotient of INT_MIN or
    // an absolute value may lie outside it).
    r = held(r);
    if (narrow) r = std::clamp<std::int64_t>(r, -kNarrowVariableLimit, kNarrowVariableLimit);
    *out = To32(r);
    return true;
}

std::uint8_t VariableOperationPlusCommand(Game_EventInterpreter& it) {
    const std::int32_t flags = RawParameter(it, 2);
    std::int32_t target = RawParameter(it, 1);
    std::int32_t t = GetInterpreterValue(it, target);
    if (flags & 0x10) {
        // With an indirect target, the value first read is an id, and the target's own value is
        // read again from it.
        target = t < 1000000 ? To32(std::int64_t{t} + kNormalVariableBase) : t;
        t = GetInterpreterValue(it, target);
    }
    const bool half = (flags & 0x20) != 0;
    std::int32_t value = 0;
    switch ((flags >> 12) & 0x0F) {
        case 1: value = CharacterSource(it); break;
        case 2: {
            const std::int64_t x = ValueParameter(it, 3), y = ValueParameter(it, 4);
            WarnOutsideOnce(x, y, half);
            value = MapSource((flags >> 16) & 0xFF, x, y, half);
            break;
        }
        case 3: value = OtherSource(it, RawParameter(it, 3)); break;
        case 4: value = PictureSource(ValueParameter(it, 3), RawParameter(it, 4)); break;
        // An unknown source family returns before the refresh flag or the variable is touched.
        default: return 1;
    }
    // The map is flagged for refresh even when the operator turns out unknown and nothing is
    // stored.
    MapState.refreshPending = 1;
    std::int32_t v = 0;
    if (AssignPlus((flags >> 8) & 0x0F, t, value, (flags & 0x01) != 0, &v)) SetInterpreterVariable(it, target, v);
    return 1;
}

}  // namespace runtime

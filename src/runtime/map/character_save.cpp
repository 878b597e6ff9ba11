/*
 * Writes a map character, and the player with its party, into the shared save cursor and reads
 * them back in the same field order. Blocks added by later format versions follow the base fields;
 * the writer gates each on its `version` argument and the reader on the cursor's `formatVersion`,
 * so the two must agree. Any failed read returns false at once and leaves the character partly
 * filled. The drawn pixel position is not stored: the reader rebuilds it from the cell and, from
 * version 138, the sub-cell offsets.
 */
#include "runtime/map/character_save.h"

#include <algorithm>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/data/event_command.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

namespace {

// The longest text a 16-bit length can carry with its terminating zero.
constexpr std::size_t kMaxShortText = std::numeric_limits<std::uint16_t>::max() - 1;

// The length prefix counts the terminating zero, so "abc" writes the short 4, the three bytes and
// a zero.
void WriteShortText(SaveDataCursor& w, const std::string& text) {
    // A text too long for its length is cut where the count ends; a zero
    // inside (a text-code marker's payload) is kept, as the reader keeps it.
    const std::size_t length = std::min(text.size(), kMaxShortText);
    // Going through uint16 keeps the bit pattern for counts above 32767; the largest, 65534 + 1,
    // still fits.
    w.WriteShort(static_cast<std::int16_t>(static_cast<std::uint16_t>(length + 1)));
    w.WriteBytes(text.data(), static_cast<std::int32_t>(length));
    w.WriteByte(0);
}

bool ReadShortText(SaveDataCursor& r, std::string& text) {
    std::int16_t raw = 0;
    if (!r.ReadShort(raw)) return false;
    // Read as unsigned so a stored 65535 is a count of 65535 rather than -1.
    const std::int32_t length = static_cast<std::uint16_t>(raw);
    // The bytes must be present before the pointer below is read from.
    if (!r.Need(length)) return false;
    // Every byte the count holds but the terminating zero.
    const auto* start = reinterpret_cast<const char*>(r.buffer + r.position);
    std::size_t n = static_cast<std::size_t>(length);
    // Only one trailing zero is dropped, and a count of 0 yields empty text; the cursor still
    // moves past the whole count.
    if (n > 0 && start[n - 1] == 0) --n;
    text.assign(start, n);
    r.position += length;
    return true;
}

// Stops at the first failed read, so the targets before it already hold new values.
bool ReadInts(SaveDataCursor& r, std::initializer_list<std::int32_t*> values) {
    for (std::int32_t* value : values) {
        if (!r.ReadInt(*value)) return false;
    }
    return true;
}
bool ReadShorts(SaveDataCursor& r, std::initializer_list<std::int16_t*> values) {
    for (std::int16_t* value : values) {
        if (!r.ReadShort(*value)) return false;
    }
    return true;
}
bool ReadBytes(SaveDataCursor& r, std::initializer_list<std::uint8_t*> values) {
    for (std::uint8_t* value : values) {
        if (!r.ReadByte(*value)) return false;
    }
    return true;
}

// A count of items of at least `minBytes` each that the bytes left can hold.
bool ReadCount(SaveDataCursor& r, std::int32_t& count, std::int64_t minBytes) {
    return r.ReadInt(count) && r.CountFits(count, minBytes);
}

// Pixel units per cell: twice the tile size, with 32 standing in when the tile size is not
// positive, so 64 by default.
std::int32_t CellSpan() { return 2 * (TileSize > 0 ? TileSize : 32); }

// Saturates instead of wrapping when a large cell or offset would overflow.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The write order here must match the read order in ReadCharacterSave field for field.
void WriteCharacterSave(const Game_Character& c, std::int32_t version) {
    SaveDataCursor& w = gSaveDataCursor;
    for (std::int32_t v : {c.id, c.x, c.y, c.height}) w.WriteInt(v);
    w.WriteByte(c.erased);
    w.WriteInt(c.tileGraphic);
    WriteShortText(w, c.graphicName);
    for (std::int16_t v : {c.opacity, c.blendMode, c.direction, c.pattern}) w.WriteShort(v);
    w.WriteByte(c.forcedRoute);
    w.WriteByte(c.through);
    WriteMoveRoute(c.route);
    WriteMoveRoute(c.savedRoute);
    for (std::int16_t v : {c.moveType, c.moveSpeed, c.moveFrequency, c.animationSpeed, c.routeIndex, c.savedRouteIndex}) {
        w.WriteShort(v);
    }
    for (std::uint8_t v : {c.directionFixed, c.drawAbove, c.facingForEvent}) w.WriteByte(v);
    // The count comes first so the reader can size the list before reading the values.
    w.WriteInt(static_cast<std::int32_t>(c.savedValues.size()));
    for (std::int32_t v : c.savedValues) w.WriteInt(v);
    if (version >= 112) {
        w.WriteByte(c.walkAnimation);
        w.WriteByte(c.stepAnimation);
    }
    if (version >= 115) {
        for (std::int32_t v : {c.blinkColour, c.blinkPeriod, c.blinkPhase, c.blinkMode}) w.WriteInt(v);
    }
    if (version >= 120) w.WriteInt(c.stepSize);
    if (version >= 133) {
        for (std::int32_t v : {c.opacityOffsetTarget, c.opacityOffsetFrames, c.opacityOffsetLeft}) w.WriteInt(v);
    }
    if (version >= 138) {
        // Capped at 32767 so the count fits a signed short; names beyond it are not written.
        const std::size_t overlays = std::min<std::size_t>(c.overlayNames.size(), std::numeric_limits<std::int16_t>::max());
        w.WriteShort(static_cast<std::int16_t>(overlays));
        for (std::size_t i = 0; i < overlays; ++i) WriteShortText(w, c.overlayNames[i]);
        w.WriteInt(c.fixedPattern);
        w.WriteByte(c.maskMode);
        w.WriteInt(c.subX);
        w.WriteInt(c.subY);
    }
    if (version >= 139) w.WriteInt(c.animateInPlace);
    if (version >= 140) {
        w.WriteShort(c.restPattern);
        w.WriteShort(c.pageDirection);
    }
}

bool ReadCharacterSave(Game_Character& c) {
    SaveDataCursor& r = gSaveDataCursor;
    const std::int32_t version = r.formatVersion;
    if (!ReadInts(r, {&c.id, &c.x, &c.y, &c.height}) || !r.ReadByte(c.erased)) return false;
    // With a tile size of 16 the span is 32, so cell x = 5 gives pixelX = 160.
    c.pixelX = Clamp32(static_cast<std::int64_t>(CellSpan()) * c.x);
    c.pixelY = Clamp32(static_cast<std::int64_t>(CellSpan()) * c.y);
    std::string name;
    if (!r.ReadInt(c.tileGraphic) || !ReadShortText(r, name)) return false;
    // Saves not marked UTF-8 hold text in the game's locale coding and are converted before the
    // graphic is set.
    if (!r.utf8) name = CodedTextToUtf8(name, GameLocaleName());
    SetCharacterGraphic(c, name);
    if (!ReadShorts(r, {&c.opacity, &c.blendMode, &c.direction, &c.pattern})) return false;
    if (!ReadBytes(r, {&c.forcedRoute, &c.through})) return false;
    // The route reader leaves a command cut short to the cursor's flag.
    if (!ReadMoveRoute(c.route, true) || r.overrun || !ReadMoveRoute(c.savedRoute, true) || r.overrun) {
        // Set here as well, so a route read that fails without flagging the cursor still shows as
        // an overrun.
        r.overrun = true;
        return false;
    }
    if (!ReadShorts(r, {&c.moveType, &c.moveSpeed, &c.moveFrequency, &c.animationSpeed, &c.routeIndex,
                        &c.savedRouteIndex})) {
        return false;
    }
    if (!ReadBytes(r, {&c.directionFixed, &c.drawAbove, &c.facingForEvent})) return false;
    std::int32_t count = 0;
    // Each saved value takes 4 bytes.
    if (!ReadCount(r, count, 4)) return false;
    c.savedValues.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t& v : c.savedValues) {
        if (!r.ReadInt(v)) return false;
    }
    if (version >= 112 && !ReadBytes(r, {&c.walkAnimation, &c.stepAnimation})) return false;
    if (version >= 115 && !ReadInts(r, {&c.blinkColour, &c.blinkPeriod, &c.blinkPhase, &c.blinkMode})) return false;
    if (version >= 120 && !r.ReadInt(c.stepSize)) return false;
    if (version >= 133 && !ReadInts(r, {&c.opacityOffsetTarget, &c.opacityOffsetFrames, &c.opacityOffsetLeft})) {
        return false;
    }
    if (version >= 138) {
        std::int16_t overlays = 0;
        // Each overlay name takes at least the 2 bytes of its length.
        if (!r.ReadShort(overlays) || !r.CountFits(overlays, 2)) return false;
        c.overlayNames.assign(static_cast<std::size_t>(overlays), std::string());
        for (std::int32_t i = 0; i < overlays; ++i) {
            std::string overlay;
            if (!ReadShortText(r, overlay)) return false;
            // Setting a slot drops the empty slots at the end, so the list
            // may be shorter than the count by now.
            if (static_cast<std::size_t>(i) < c.overlayNames.size()) c.overlayNames[static_cast<std::size_t>(i)] = overlay;
            // Slots passed here are numbered from 1.
            SetOverlayGraphic(c, overlay, i + 1);
        }
        if (!r.ReadInt(c.fixedPattern) || !r.ReadByte(c.maskMode) || !ReadInts(r, {&c.subX, &c.subY})) return false;
        // Each sub-cell unit is 4 pixel units: subX = 3 adds 12 to the position set from the cell.
        c.pixelX = Clamp32(static_cast<std::int64_t>(c.pixelX) + 4LL * c.subX);
        c.pixelY = Clamp32(static_cast<std::int64_t>(c.pixelY) + 4LL * c.subY);
    }
    if (version >= 139 && !r.ReadInt(c.animateInPlace)) return false;
    if (version >= 140 && !ReadShorts(r, {&c.restPattern, &c.pageDirection})) return false;
    return true;
}

void WritePlayerSave(const Game_Player& player, std::int32_t version) {
    SaveDataCursor& w = gSaveDataCursor;
    WriteCharacterSave(player, version);
    // The party as it is: a save read back holds as many members as written.
    w.WriteInt(static_cast<std::int32_t>(player.party.size()));
    for (const Game_Character& member : player.party) WriteCharacterSave(member, version);
    w.WriteByte(player.followersHeld);
    w.WriteByte(player.trailChanged);
    w.WriteInt(static_cast<std::int32_t>(player.trail.size()));
    for (std::int32_t step : player.trail) w.WriteInt(step);
    if (version >= 138) {
        // Only indexes present in both lists are written; the tail of the longer one is dropped.
        const std::size_t pairs = std::min(player.pixelHistoryX.size(), player.pixelHistoryY.size());
        w.WriteInt(static_cast<std::int32_t>(pairs));
        for (std::size_t i = 0; i < pairs; ++i) {
            w.WriteInt(player.pixelHistoryX[i]);
            w.WriteInt(player.pixelHistoryY[i]);
        }
    }
}

bool ReadPlayerSave(Game_Player& player) {
    SaveDataCursor& r = gSaveDataCursor;
    if (!ReadCharacterSave(player)) return false;
    std::int32_t count = 0;
    // Each member must have room for at least one minimal character record.
    if (!ReadCount(r, count, kMinCharacterSaveBytes)) return false;
    // The party takes the saved size; a read that fails partway leaves the later members unread.
    player.party.resize(static_cast<std::size_t>(count));
    for (Game_Character& member : player.party) {
        if (!ReadCharacterSave(member)) return false;
    }
    if (!ReadBytes(r, {&player.followersHeld, &player.trailChanged})) return false;
    if (!ReadCount(r, count, 4)) return false;
    player.trail.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t& step : player.trail) {
        if (!r.ReadInt(step)) return false;
    }
    if (r.formatVersion >= 138) {
        // Each pair takes 8 bytes, one int per axis.
        if (!ReadCount(r, count, 8)) return false;
        player.pixelHistoryX.assign(static_cast<std::size_t>(count), 0);
        player.pixelHistoryY.assign(static_cast<std::size_t>(count), 0);
        // Both lists were sized to the same count, so one index runs over both.
        for (std::size_t i = 0; i < player.pixelHistoryX.size(); ++i) {
            if (!r.ReadInt(player.pixelHistoryX[i]) || !r.ReadInt(player.pixelHistoryY[i])) return false;
        }
    }
    return true;
}

}  // namespace runtime

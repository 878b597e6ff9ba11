/*
 * Keeps the game's variable store and maps each integer VariableId onto one place: a database
 * cell, a map event's self variable, a normal or spare variable, a string variable, a common
 * event's own integer or string, a system variable or a character property. The four accessors
 * test an id against ranges in a fixed order and hand the work to database, system-variable or
 * character helpers, while ResolveVariablePointer yields raw pointers to the same integer places.
 * A one-shot mapOverride, shared by these calls, chooses the map for the next self-variable
 * access. WriteRecord and ReadRecord carry every area through the global save cursor, and
 * ReadRecord bounds each count by the bytes left before sizing anything.
 */
#include "runtime/state/variable_store.h"

#include <algorithm>
#include <cstring>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_random.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/state/character_access.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_variables.h"

namespace runtime {

// The live store; ResolveVariablePointer always looks up common integers here, whichever store it
// is called on.
Game_VariableStore GameVariables;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"GameVariables", GameVariables},
};

// The do-nothing default that g_characters points at, so Characters() always has an object to
// return.
CharacterAccess g_noCharacters;
// SetCharacterAccess replaces this pointer and restores the default when handed null.
CharacterAccess* g_characters = &g_noCharacters;

// The database ranges are each 100000000 ids wide. The gap from 1200000000 to kSystemBase and ids
// from 1400000000 up name no database, and SetVariable reports writes to them.
constexpr std::int32_t kUserBase = 1000000000;
constexpr std::int32_t kVariableBase = 1100000000;
constexpr std::int32_t kSystemBase = 1300000000;
// Returned by GetStringVariable for ids that name no string place.
constexpr char kErrorText[] = "<<ERROR>>";
// Saves before this version hold 2-byte text lengths, and before the next
// one the old numbering of the text-code markers.
constexpr std::int16_t kFourByteLengthVersion = 111;
// ReadStoreText compares the save cursor's version against both of these. A version from 111 to
// 124, for example, reads 4-byte lengths but still has its markers remapped.
constexpr std::int16_t kMarkerRemapVersion = 125;

// A negative value turns into a huge size, so every `U(x) >= size` check built on it also rejects
// negative indexes.
std::size_t U(std::int64_t n) { return static_cast<std::size_t>(n); }

std::string Dec(std::int32_t n) { return std::to_string(n); }

// Every error of the store reaches the error window through this call, always with the flag true.
void Report(const std::string& a, const std::string& b, const std::string& c) { ShowErrorWindow(true, a, b, c); }

// A database cell id: which database, and type, data and item.
struct DBCell {
    // The database the id names. The changeable range takes the caller's database in place of
    // VariableDB when one is given.
    Data_DataBase* db = nullptr;
    const char16_t* name = nullptr;  // for the error texts: which database
    std::int32_t type = 0, data = 0, item = 0;
    // True only for the changeable range. It chooses that database's error text and lets reads
    // through the global database grow the cell.
    bool variable = false;
};

// Returns false for ids outside all three ranges. Worked example: 1102034507 has base 1100000000
// and a remainder of 2034507, giving type 2, data 34507/100 = 345 and item 7. The bases are
// multiples of 1000000, so `id % 1000000` gives the same data and item in every range.
bool DecodeDBCell(std::int32_t id, Data_DataBase* variableDB, DBCell& cell) {
    std::int32_t base = 0;
    if (id >= kUserBase && id < kUserBase + 100000000) {
        base = kUserBase;
        cell.db = &UserDB;
    } else if (id >= kVariableBase && id < kVariableBase + 100000000) {
        base = kVariableBase;
        cell.db = variableDB ? variableDB : &VariableDB;
        cell.variable = true;
    } else if (id >= kSystemBase && id < kSystemBase + 100000000) {
        base = kSystemBase;
        cell.db = &SystemDB;
    } else {
        return false;
    }
    cell.type = (id - base) / 1000000;
    cell.data = (id % 1000000) / 100;
    cell.item = id % 100;
    return true;
}

bool TypeExists(const Data_DataBase& db, std::int32_t t) { return t >= 0 && U(t) < db.types.size(); }

// Grows the cell's type to hold its record (a missing type is left alone:
// the access itself reports it).
void GrowForCell(const DBCell& cell) {
    // The record count is raised to data + 1 and never lowered. A write to data 345 of a type
    // holding 10 records therefore leaves it holding 346.
    if (!TypeExists(*cell.db, cell.type)) return;
    if (cell.data >= GetDBDataCount(*cell.db, cell.type)) ResizeDBType(*cell.db, cell.type, cell.data + 1);
}

// Checks only the type and the item against that type's item codes; the data index is not checked
// here.
bool ItemExists(const DBCell& cell) {
    return TypeExists(*cell.db, cell.type) && cell.item >= 0 &&
           U(cell.item) < cell.db->types[U(cell.type)].itemCodes.size();
}

// Ids below 9180000 name map event (id - 9100000) / 10, and the rest name party slot (id -
// 9180000) / 10. The last digit, which callers take as the property, is dropped. For example,
// 9100123 gives event 12 and 9180021 gives party slot 2.
CharacterRef CharacterOf(std::int32_t id) {
    if (id < 9180000) return {true, (id - 9100000) / 10};
    return {false, (id - 9180000) / 10};
}

// Keeps the low 32 bits, so a doubled or differenced value outside the int32 range wraps around
// instead of overflowing.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Properties 0 and 1 return the cell coordinates halved, and 2 and 3 return them unchanged. Any
// property outside 0 to 8 reads 0.
std::int32_t ReadProperty(const CharacterRef& who, std::int32_t property) {
    CharacterAccess& c = Characters();
    switch (property) {
    case 0: return c.Get(who, CharacterField::CellX) / 2;
    case 1: return c.Get(who, CharacterField::CellY) / 2;
    case 2: return c.Get(who, CharacterField::CellX);
    case 3: return c.Get(who, CharacterField::CellY);
    case 4: return c.Get(who, CharacterField::HeightOffset);
    case 5: return c.Get(who, CharacterField::ExtraGraphic);
    case 6: return c.Get(who, CharacterField::Direction);
    case 7: return c.Get(who, CharacterField::PixelX);
    case 8: return c.Get(who, CharacterField::PixelY);
    default: return 0;
    }
}

// The value is clamped to 1..9, and 5 becomes 2. A character with eight directions keeps the
// result. Otherwise a map event turns every odd value into 2, and a party character folds 1 and 3
// into 2 and 7 and 9 into 8. For example, 12 clamps to 9, which becomes 8 for the party and 2 for
// a map event.
std::int32_t FitDirection(const CharacterRef& who, std::int32_t value) {
    const std::int32_t d = std::clamp(value, 1, 9);
    if (d == 5) return 2;
    if (Characters().EightDirections(who)) return d;
    if (who.mapEvent) return d % 2 == 1 ? 2 : d;
    if (d == 1 || d == 3) return 2;
    if (d == 7 || d == 9) return 8;
    return d;
}

void WriteProperty(const CharacterRef& who, std::int32_t property, std::int32_t value) {
    CharacterAccess& c = Characters();
    switch (property) {
    // Doubled to match ReadProperty's halving: writing 7 stores cell 14, which reads back as 7.
    case 0: c.Set(who, CharacterField::CellX, Wrap(std::int64_t{value} * 2)); break;
    case 1: c.Set(who, CharacterField::CellY, Wrap(std::int64_t{value} * 2)); break;
    case 2: c.Set(who, CharacterField::CellX, value); break;
    case 3: c.Set(who, CharacterField::CellY, value); break;
    case 4: c.Set(who, CharacterField::HeightOffset, value); break;
    case 5:
        // A map event is refreshed before its graphic byte changes, and again before its direction
        // changes below.
        if (who.mapEvent) c.RefreshEvent(who.number);
        // The character keeps only the low byte. The screen state keeps 16 bits for the player and
        // the whole value for members.
        c.Set(who, CharacterField::ExtraGraphic, value & 0xFF);
        // The party's number is kept in the screen state too, so a save and
        // the party command carry it: the player's in the party byte, a
        // member's in its override.
        if (!who.mapEvent && who.number == 0) {
            GameScreenState.partyByte = static_cast<std::int16_t>(value & 0xFFFF);
        } else if (!who.mapEvent && who.number >= 1 && who.number <= 5) {
            std::vector<std::int32_t>& overrides = GameScreenState.memberByteOverrides;
            // Pads the list to five entries of -1 first, so member 3 can write entry 2 even in an
            // empty list.
            if (overrides.size() < 5) overrides.resize(5, -1);
            overrides[static_cast<std::size_t>(who.number - 1)] = value;
        }
        break;
    case 6:
        if (who.mapEvent) c.RefreshEvent(who.number);
        c.Set(who, CharacterField::Direction, FitDirection(who, value));
        break;
    // Pixel properties move the character by the difference from its current position. For
    // example, a current x of 100 and a target of 130 move it by 30.
    case 7: c.MoveByPixels(who, Wrap(std::int64_t{value} - c.Get(who, CharacterField::PixelX)), 0); break;
    case 8: c.MoveByPixels(who, 0, Wrap(std::int64_t{value} - c.Get(who, CharacterField::PixelY))); break;
    default: break;
    }
}

// The map a self-variable access addresses: the override once, else the
// current map. The override is spent by the call that takes it.
std::int32_t TakeMap(Game_VariableStore& store) {
    const std::int32_t override = store.mapOverride;
    store.mapOverride = -1;
    // A negative result makes self-variable writes do nothing and self-variable reads return 0.
    return override >= 0 ? override : Characters().CurrentMap();
}
// The override spent as TakeMap spends it, for an access that addresses no
// self variable and so needs no map (reads of the other ranges, one per
// value code of a text, skip asking the map scene).
void SpendMap(Game_VariableStore& store) { store.mapOverride = -1; }

// Reads a 4-byte or 2-byte length, depending on the version, then requires that many bytes. For
// example, a count of 6 over "abcde\0" gives "abcde" and advances the position by 6. On failure
// the text is left empty and the position unmoved by the text bytes.
bool ReadStoreText(SaveDataCursor& cursor, std::string& text) {
    text.clear();
    std::int32_t length = 0;
    if (cursor.formatVersion >= kFourByteLengthVersion) {
        if (!cursor.ReadInt(length)) return false;
    } else {
        std::int16_t shortLength = 0;
        if (!cursor.ReadShort(shortLength)) return false;
        length = shortLength;
    }
    if (!cursor.Need(length)) return false;
    // Every byte the count holds but the terminating zero: a text-code
    // marker may carry a zero byte (the font family -14's digit), which a
    // cut at the first zero would lose with the rest of the text.
    const auto* start = reinterpret_cast<const char*>(cursor.buffer + cursor.position);
    std::size_t n = U(length);
    if (n > 0 && start[n - 1] == 0) --n;
    text.assign(start, n);
    cursor.position += length;
    // Saves not flagged as UTF-8 are converted from the coding of the game's locale.
    if (!cursor.utf8) text = CodedTextToUtf8(text, GameLocaleName());
    if (cursor.formatVersion < kMarkerRemapVersion) text = RemapTextCodeMarkers(text);
    return true;
}

// The smallest a saved text takes: its length alone.
std::int64_t TextLengthBytes(const SaveDataCursor& cursor) {
    return cursor.formatVersion >= kFourByteLengthVersion ? 4 : 2;
}

// Fills `values` with exactly `count` integers, failing before any resize when the bytes are
// short.
bool ReadValues(SaveDataCursor& cursor, std::vector<std::int32_t>& values, std::int64_t count) {
    // The values must be there before the list is sized by their count.
    if (!cursor.Need(4 * count)) return false;
    values.resize(U(count), 0);
    // Each ReadInt result is ignored because Need has already proved 4 * count bytes are present.
    for (std::int32_t& v : values) cursor.ReadInt(v);
    return true;
}

// The common entries as the record's count and the game's common events
// ask: never fewer than the game has, each entry from `count` on of
// `slots` values.
template <typename T>
void SizeCommonEntries(std::vector<std::vector<T>>& entries, std::int32_t count, std::int32_t slots) {
    // For example, if the game has 12 common events and the record 10, the list becomes 12 entries
    // and entries 10 and 11 get `slots` values. The first 10 are later sized by their own saved
    // counts. A record of 15 keeps 15 entries.
    const auto commons = static_cast<std::int32_t>(CommonEventList.size());
    if (count < commons) {
        entries.resize(U(commons));
        for (std::size_t c = U(count); c < entries.size(); ++c) entries[c].resize(U(slots));
    } else {
        entries.resize(U(count));
    }
}

}  // namespace

CharacterAccess& Characters() { return *g_characters; }
void SetCharacterAccess(CharacterAccess* access) { g_characters = access ? access : &g_noCharacters; }

// ---- the store ----

void Game_VariableStore::Reset() {
    // Each common event gets 100 zeros and 5 empty strings. Variable set i takes the record count
    // of system type 14 + i, so set 0 uses type 14 and set 9 uses type 23.
    mapOverride = -1;
    selfVariables.clear();
    stringVariables.clear();
    const std::size_t commons = CommonEventList.size();
    commonSelfValues.assign(commons, std::vector<std::int32_t>(kCommonSelfValueCount, 0));
    commonSelfStrings.assign(commons, std::vector<std::string>(kCommonSelfStringCount));
    variableSets.assign(kVariableSetCount, std::vector<std::int32_t>());
    // With 15 or fewer system types, all ten sets stay empty.
    if (SystemDB.types.size() <= 15) return;
    for (std::int32_t i = 0; i < kVariableSetCount; ++i) {
        // A set whose type the system database lacks has no size to take: it stays empty.
        const std::int32_t count = GetDBDataCount(SystemDB, 14 + i);
        variableSets[U(i)].assign(U(std::max(count, 0)), 0);
    }
}

// Only appends to the lists; a count of zero or less adds nothing, and the entries already there
// are untouched.
void Game_VariableStore::AppendCommonEntries(std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        commonSelfValues.emplace_back(kCommonSelfValueCount, 0);
        commonSelfStrings.emplace_back(kCommonSelfStringCount);
    }
}

// Tries the database first, then the variable sets, and the common integers only when commonIndex
// is not negative. For example, with commonIndex 4, id 1600012 gives slot 12 of common 4, and
// 15000412 names that same slot explicitly. Slots 5 to 9 hold strings and give null.
std::int32_t* Game_VariableStore::ResolveVariablePointer(std::int32_t id, std::int32_t commonIndex) {
    // Ids above 16000000 that fall in no database range give null.
    if (id > 16000000) {
        DBCell cell;
        if (!DecodeDBCell(id, nullptr, cell)) return nullptr;
        return GetDBIntPtr(*cell.db, cell.type, cell.data, cell.item);
    }
    if (id >= 2000000 && id <= 2999999) {
        // For example, 2300042 gives set 3, index 42.
        const std::int32_t set = (id - 2000000) / 100000, index = id % 100000;
        if (U(set) >= variableSets.size() || U(index) >= variableSets[U(set)].size()) return nullptr;
        return &variableSets[U(set)][U(index)];
    }
    if (commonIndex < 0) return nullptr;
    if (id >= 1600005 && id <= 1600009) return nullptr;
    std::int32_t common = -1, slot = 0;
    if (id >= 1600000 && id <= 1600099) {
        common = commonIndex;
        slot = id % 100;
    } else if (id >= 15000000 && id <= 15999999 && (id % 100 < 5 || id % 100 > 9)) {
        common = (id - 15000000) / 100;
        slot = id % 100;
    } else {
        return nullptr;
    }
    // The live store's common integers, whichever store asks.
    auto& entries = GameVariables.commonSelfValues;
    if (U(common) >= entries.size() || U(slot) >= entries[U(common)].size()) return nullptr;
    return &entries[U(common)][U(slot)];
}

// ---- the save record ----

namespace {
// A text as the cursor's version stores it: a 16-bit length before the
// version that widened it (older layouts are written for tests and fuzz
// seeds only).
void WriteStoreText(SaveDataCursor& w, const std::string& text) {
    // The older layout cuts the text to 0x7FFE bytes and counts the terminating zero in its
    // length. "abc" is written as length 4, then a, b, c and 0, so the largest length, 0x7FFF,
    // still fits in an int16.
    if (w.formatVersion >= kFourByteLengthVersion) {
        w.WriteText(text);
        return;
    }
    const std::string cut = text.substr(0, 0x7FFE);
    w.WriteShort(static_cast<std::int16_t>(cut.size() + 1));
    w.WriteBytes(cut.data(), static_cast<std::int32_t>(cut.size()));
    w.WriteByte(0);
}
}  // namespace

// The write order is the random state, self variables, variable sets, string variables, common
// integers and common strings, and ReadRecord reads them back in the same order. A count stored as
// a byte caps each event or common entry at 255 values, and anything past that is not written. The
// result is always true.
bool Game_VariableStore::WriteRecord() {
    SaveDataCursor& w = gSaveDataCursor;
    // The current random state is saved; ReadRecord restores it with kGameRandomSet only when
    // asked to.
    w.WriteInt(GameRandom(kGameRandomRead, 0));
    w.WriteInt(static_cast<std::int32_t>(selfVariables.size()));
    for (const auto& map : selfVariables) {
        w.WriteInt(static_cast<std::int32_t>(map.size()));
        for (const auto& event : map) {
            const std::size_t n = std::min<std::size_t>(event.size(), 255);
            w.WriteByte(static_cast<std::uint8_t>(n));
            for (std::size_t i = 0; i < n; ++i) w.WriteInt(event[i]);
        }
    }
    w.WriteInt(static_cast<std::int32_t>(variableSets.size()));
    for (const auto& set : variableSets) {
        w.WriteInt(static_cast<std::int32_t>(set.size()));
        for (std::int32_t v : set) w.WriteInt(v);
    }
    w.WriteInt(static_cast<std::int32_t>(stringVariables.size()));
    for (const std::string& text : stringVariables) WriteStoreText(w, text);
    w.WriteInt(static_cast<std::int32_t>(commonSelfValues.size()));
    for (const auto& entry : commonSelfValues) {
        const std::size_t n = std::min<std::size_t>(entry.size(), 255);
        w.WriteByte(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i) w.WriteInt(entry[i]);
    }
    w.WriteInt(static_cast<std::int32_t>(commonSelfStrings.size()));
    for (const auto& entry : commonSelfStrings) {
        const std::size_t n = std::min<std::size_t>(entry.size(), 255);
        w.WriteByte(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i) WriteStoreText(w, entry[i]);
    }
    return true;
}

// Outer lists are sized from the record, except that string variables are only ever grown and the
// common lists never drop below the game's common event count.
bool Game_VariableStore::ReadRecord(bool restoreRandom) {
    SaveDataCursor& r = gSaveDataCursor;
    std::int32_t random = 0;
    if (!r.ReadInt(random)) return false;
    if (restoreRandom) GameRandom(kGameRandomSet, random);

    // Every count is bounded by the bytes left before anything is sized by
    // it: a map takes at least its event count, an event its slot count.
    std::int32_t maps = 0;
    // For example, a count of one million maps needs four million bytes left before the resize.
    if (!r.ReadInt(maps) || maps < 0 || !r.CountFits(maps, 4)) return false;
    selfVariables.resize(U(maps));
    for (auto& map : selfVariables) {
        std::int32_t events = 0;
        if (!r.ReadInt(events) || events < 0 || !r.CountFits(events, 1)) return false;
        map.resize(U(events));
        for (auto& event : map) {
            std::uint8_t n = 0;
            if (!r.ReadByte(n)) return false;
            // Clearing first means ReadValues zero-fills a fresh list instead of keeping old
            // values from a longer event.
            event.clear();
            if (!ReadValues(r, event, n)) return false;
        }
    }

    std::int32_t sets = 0;
    if (!r.ReadInt(sets) || sets < 0 || sets > kMaxSavedVariableSets) return false;
    if (!r.CountFits(sets, 4)) return false;
    // The outer list follows the saved count, so it can shrink even though no single set does.
    variableSets.resize(U(sets));
    for (auto& set : variableSets) {
        std::int32_t n = 0;
        if (!r.ReadInt(n) || n < 0) return false;
        if (!r.Need(4 * std::int64_t{n})) return false;
        // A set is never shrunk: values past the saved ones become 0.
        if (set.size() < U(n)) set.resize(U(n), 0);
        for (std::int32_t i = 0; i < n; ++i) r.ReadInt(set[U(i)]);
        std::fill(set.begin() + n, set.end(), 0);
    }

    std::int32_t strings = 0;
    if (!r.ReadInt(strings) || strings < 0 || !r.CountFits(strings, TextLengthBytes(r))) return false;
    // For example, with 50 string variables and 30 saved, 30 are read and the other 20 are emptied
    // below.
    if (stringVariables.size() < U(strings)) stringVariables.resize(U(strings));
    for (std::int32_t i = 0; i < strings; ++i) {
        if (!ReadStoreText(r, stringVariables[U(i)])) return false;
    }
    for (std::size_t i = U(strings); i < stringVariables.size(); ++i) stringVariables[i].clear();

    std::int32_t commons = 0;
    if (!r.ReadInt(commons) || commons < 0 || commons > kMaxSavedCommons) return false;
    if (!r.CountFits(commons, 1)) return false;
    SizeCommonEntries(commonSelfValues, commons, kCommonSelfValueCount);
    for (std::int32_t c = 0; c < commons; ++c) {
        std::uint8_t n = 0;
        if (!r.ReadByte(n)) return false;
        auto& entry = commonSelfValues[U(c)];
        if (!r.Need(4 * std::int64_t{n})) return false;
        // Each common entry takes its saved count exactly, so it may end with fewer than 100
        // values.
        entry.resize(n);
        for (std::int32_t& v : entry) r.ReadInt(v);
    }

    std::int32_t commonStrings = 0;
    if (!r.ReadInt(commonStrings) || commonStrings < 0 || commonStrings > kMaxSavedCommons) return false;
    if (!r.CountFits(commonStrings, 1)) return false;
    SizeCommonEntries(commonSelfStrings, commonStrings, kCommonSelfStringCount);
    for (std::int32_t c = 0; c < commonStrings; ++c) {
        std::uint8_t n = 0;
        if (!r.ReadByte(n)) return false;
        // Each text takes at least its length field, so n texts need 2n or 4n bytes left.
        if (!r.CountFits(n, TextLengthBytes(r))) return false;
        auto& entry = commonSelfStrings[U(c)];
        entry.resize(n);
        for (std::string& text : entry) {
            if (!ReadStoreText(r, text)) return false;
        }
    }
    return true;
}

// ---- access by VariableId ----

void Game_VariableStore::SetVariable(std::int32_t id, std::int32_t value, Data_DataBase* variableDB) {
    // Database ids are handled first, then the refused ranges. Only after that is the map override
    // spent, for every remaining id.
    DBCell cell;
    if (DecodeDBCell(id, variableDB, cell)) {
        GrowForCell(cell);
        // A missing type or item, or a refusal from SetDBInt, leads to the error below.
        if (ItemExists(cell) && SetDBInt(*cell.db, cell.type, cell.data, cell.item, value)) return;
        const char16_t* text = cell.variable        ? u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"
                               : cell.db == &UserDB ? u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"
                                                    : u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
        Report(TranslateUIText(text), GetEventLocationText(), FormatUIText(u"格納先 %d", id));
        return;
    }
    if (id >= 1200000000 && id < kSystemBase) {
        Report(FormatUIText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません", id, value), GetEventLocationText(), "");
        return;
    }
    if (id >= 1400000000) {
        Report(FormatUIText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません", id, value), GetEventLocationText(), "");
        return;
    }
    const std::int32_t map = TakeMap(*this);
    // Ids below 1000000 are plain numbers, not places, so writing one does nothing; GetVariable
    // returns such an id itself.
    if (id < 1000000) return;
    if (id <= 1499999) {
        if (map < 0) return;
        // For example, 1001234 gives event 123, slot 4. The map, event and slot lists all grow to
        // fit the write.
        const std::int32_t event = (id % 100000) / 10, slot = id % 10;
        if (selfVariables.size() <= U(map)) selfVariables.resize(U(map) + 1);
        auto& events = selfVariables[U(map)];
        if (events.size() <= U(event)) events.resize(U(event) + 1);
        auto& slots = events[U(event)];
        if (slots.size() <= U(slot)) slots.resize(U(slot) + 1, 0);
        slots[U(slot)] = value;
        return;
    }
    if (id >= 15000000 && id <= 15999999) {
        const std::int32_t common = (id - 15000000) / 100, slot = id % 100;
        // Slots 5 to 9 of a common event hold its strings.
        if (slot >= 5 && slot <= 9) {
            Report(TranslateUIText(u"整数をコモンセルフの文字列域に代入しようとしました"), GetEventLocationText(), Dec(id));
            return;
        }
        // An out-of-range common integer is dropped without an error, because this list is never
        // grown here.
        if (U(common) < commonSelfValues.size() && U(slot) < commonSelfValues[U(common)].size())
            commonSelfValues[U(common)][U(slot)] = value;
        return;
    }
    if (id >= 2000000 && id <= 2999999) {
        const std::int32_t set = (id - 2000000) / 100000, index = id % 100000;
        if (U(set) < variableSets.size() && U(index) < variableSets[U(set)].size()) {
            variableSets[U(set)][U(index)] = value;
            return;
        }
        // The text asks for index + 1 places. For example, 2000150 written to a set 0 of 100 asks
        // for 151.
        const std::string text =
            set == 0
                ? FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", index + 1)
                : FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください", set,
                               index + 1);
        Report(GetEventLocationText(), text, Dec(id));
        return;
    }
    if (id >= 9000000 && id <= 9099999) {
        SetSystemVariable(*this, id - 9000000, value);
        return;
    }
    if (id >= 9100000 && id <= 9189999) {
        const CharacterRef who = CharacterOf(id);
        // The last digit selects the property, and a missing character makes the write a no-op.
        if (Characters().Exists(who)) WriteProperty(who, id % 10, value);
    }
}

void Game_VariableStore::SetStringVariable(std::int32_t id, Data_DataBase* variableDB, const std::string& value) {
    // No string place is a self variable, so the override is spent at once.
    mapOverride = -1;
    if (id >= 1500000 && id <= 1599999) {
        Report(TranslateUIText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), GetEventLocationText(), "");
        return;
    }
    if (id >= 15000000 && id <= 15999999) {
        const std::int32_t common = (id - 15000000) / 100, slot = id % 100;
        if (slot < 5 || slot > 9) {
            Report(TranslateUIText(u"文字列をコモンセルフの整数域に代入しようとしました"), GetEventLocationText(),
                   FormatUIText(u"格納先 %d", id));
            return;
        }
        if (commonSelfStrings.size() <= U(common)) commonSelfStrings.resize(U(common) + 1);
        auto& entry = commonSelfStrings[U(common)];
        // The entry grows to slot - 4 strings so that index slot - 5 exists: slot 7 makes it at
        // least 3 strings long and writes index 2. Unlike the integer path, the list of commons
        // grows too.
        if (entry.size() < U(slot - 4)) entry.resize(U(slot - 4));
        entry[U(slot - 5)] = value;
        return;
    }
    if (id >= 3000000 && id <= 3999999) {
        const std::int32_t index = id - 3000000;
        // For example, 3000042 writes index 42, growing the list to 43 if needed.
        if (stringVariables.size() <= U(index)) stringVariables.resize(U(index) + 1);
        stringVariables[U(index)] = value;
        return;
    }
    if (id >= 9900000 && id <= 9999999) {
        SetSystemString(id - 9900000, value);
        return;
    }
    DBCell cell;
    if (DecodeDBCell(id, variableDB, cell)) {
        GrowForCell(cell);
        if (ItemExists(cell) && SetDBString(*cell.db, cell.type, cell.data, cell.item, value)) return;
        const char16_t* text = cell.variable        ? u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                               : cell.db == &UserDB ? u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                                                    : u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました";
        Report(TranslateUIText(text), GetEventLocationText(), FormatUIText(u"格納先 %d", id));
        return;
    }
    if (id >= 9100000 && id <= 9189999) {
        const CharacterRef who = CharacterOf(id);
        // Only property 9, the graphic, takes a string. Any other digit returns without writing or
        // reporting.
        if (Characters().Exists(who) && id % 10 == 9) Characters().SetGraphic(who, value);
        return;
    }
    // Every id not matched above is reported as an integer place.
    Report(FormatUIText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", id,
                        value.c_str()),
           GetEventLocationText(), "");
}

std::int32_t Game_VariableStore::GetVariable(std::int32_t id, Data_DataBase* variableDB) {
    DBCell cell;
    if (DecodeDBCell(id, variableDB, cell)) {
        // Reading the changeable database through the global grows the cell first; a caller-given
        // database is read as it is.
        if (cell.variable && !variableDB) GrowForCell(cell);
        return GetDBInt(*cell.db, cell.type, cell.data, cell.item);
    }
    // Ids of 1000000000 and up outside the database ranges read 0.
    if (id >= 1000000000) return 0;
    // Together with TakeMap below, every read that gets past this point clears the override.
    if (id < 1000000 || id > 1499999) SpendMap(*this);
    // For example, GetVariable(42) returns 42, and negative ids return themselves too.
    if (id < 1000000) return id;
    if (id <= 1499999) {
        const std::int32_t map = TakeMap(*this);
        const std::int32_t event = (id % 100000) / 10, slot = id % 10;
        if (map < 0 || U(map) >= selfVariables.size()) return 0;
        const auto& events = selfVariables[U(map)];
        if (U(event) >= events.size() || U(slot) >= events[U(event)].size()) return 0;
        return events[U(event)][U(slot)];
    }
    if (id <= 1599999) {
        Report(TranslateUIText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), GetEventLocationText(), "");
        return 0;
    }
    // The 1600000 range reads 0 here; its common-event meaning exists only in
    // ResolveVariablePointer.
    if (id <= 1999999) return 0;
    if (id <= 2999999) {
        const std::int32_t set = (id - 2000000) / 100000, index = id % 100000;
        if (U(set) < variableSets.size() && U(index) < variableSets[U(set)].size()) return variableSets[U(set)][U(index)];
        return 0;
    }
    if (id <= 3999999) {
        Report(FormatUIText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d", id), GetEventLocationText(), "");
        return -1;
    }
    if (id <= 7999999) return 0;
    if (id <= 8999999) {
        // Steps the generator and returns a value from 0 to id - 8000000. For example, 8000005
        // returns r % 6, which lies in 0..5.
        const auto r = static_cast<std::uint32_t>(GameRandom(kGameRandomStep, 0));
        return static_cast<std::int32_t>(r % static_cast<std::uint32_t>(id - 8000000 + 1));
    }
    if (id <= 9099999) return GetSystemVariable(*this, id - 9000000);
    if (id <= 9189999) {
        const CharacterRef who = CharacterOf(id);
        // A missing map event reads 0, and a missing party character reads -1.
        if (!Characters().Exists(who)) return who.mapEvent ? 0 : -1;
        return ReadProperty(who, id % 10);
    }
    if (id >= 15000000 && id <= 15999999) {
        const std::int32_t common = (id - 15000000) / 100, slot = id % 100;
        // A common event's string slots read 0 without an error.
        if (slot >= 5 && slot <= 9) return 0;
        if (U(common) < commonSelfValues.size() && U(slot) < commonSelfValues[U(common)].size())
            return commonSelfValues[U(common)][U(slot)];
        return 0;
    }
    return 0;
}

// The checks run in a different order from GetVariable: commons, string variables, system strings,
// the database, then characters.
std::string Game_VariableStore::GetStringVariable(std::int32_t id, Data_DataBase* variableDB) {
    if (id >= 1500000 && id <= 1599999) {
        Report(TranslateUIText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), GetEventLocationText(), "");
        return kErrorText;
    }
    if (id >= 15000000 && id <= 15999999) {
        const std::int32_t common = (id - 15000000) / 100, slot = id % 100;
        // The integer slots give the error text, while an unset string slot gives an empty string.
        if (slot < 5 || slot > 9) return kErrorText;
        if (U(common) < commonSelfStrings.size() && U(slot - 5) < commonSelfStrings[U(common)].size())
            return commonSelfStrings[U(common)][U(slot - 5)];
        return std::string();
    }
    if (id >= 3000000 && id <= 3999999) {
        const std::int32_t index = id - 3000000;
        return U(index) < stringVariables.size() ? stringVariables[U(index)] : std::string();
    }
    if (id >= 9900000 && id <= 9999999) return GetSystemString(id - 9900000);
    DBCell cell;
    if (DecodeDBCell(id, variableDB, cell)) {
        if (cell.variable && !variableDB) GrowForCell(cell);
        return GetDBString(*cell.db, cell.type, cell.data, cell.item);
    }
    if (id >= 9100000 && id <= 9189999) {
        const CharacterRef who = CharacterOf(id);
        if (id % 10 != 9 || !Characters().Exists(who)) return kErrorText;
        return Characters().Graphic(who);
    }
    return kErrorText;
}

// Database ids count as numeric only when their item exists and its code lies in 1000..1999. For
// example, code 1500 is numeric, while code 2000 or a missing item is not.
bool IsNumericVariableId(std::int32_t id) {
    if (id >= 1600005 && id <= 1600009) return false;
    if (id >= 3000000 && id <= 3999999) return false;
    if (id >= 9100000 && id <= 9199999 && id % 10 == 9) return false;
    if (id >= 9900000 && id <= 9999999) return false;
    if (id >= 15000000 && id <= 15999999 && id % 100 >= 5 && id % 100 <= 9) return false;
    DBCell cell;
    if (DecodeDBCell(id, nullptr, cell)) {
        if (!ItemExists(cell)) return false;
        const std::int32_t code = cell.db->types[U(cell.type)].itemCodes[U(cell.item)];
        return code >= 1000 && code <= 1999;
    }
    return true;
}

// screenState is set before Reset, and the store is returned by value.
Game_VariableStore ConstructVariableStore() {
    Game_VariableStore store;
    store.screenState = &GameScreenState;
    store.Reset();
    return store;
}

void ResetVariableStore(Game_VariableStore& store) { store.Reset(); }

// Every list ends empty and nothing is resized, unlike Reset; only the screen-state pointer is
// kept.
void DestroyVariableStore(Game_VariableStore& store) {
    Game_VariableStore empty;
    empty.screenState = store.screenState;
    store = std::move(empty);
}

// A thin wrapper for callers that hold a store by reference; it writes at the global save cursor.
bool WriteVariableStore(Game_VariableStore& store) { return store.WriteRecord(); }
bool ReadVariableStore(Game_VariableStore& store, bool restoreRandom) { return store.ReadRecord(restoreRandom); }

}  // namespace runtime

/*
 * Carries out the database command. It writes a value into the changeable database, or reads a
 * cell, a name or a count from any of the three databases into a variable. The general form
 * resolves type, data and item numbers, optionally by name, checks them, and builds a cell id of
 * base + type × 1000000 + data × 100 + item, which goes through the interpreter's variable
 * accessors. A line prepared with jumpTargets, or given the fast code, acts on a record's integer
 * slot directly. It falls back to the general form when something it needs is missing. Both forms
 * share CalculateDatabaseValue.
 */
#include "runtime/interpreter/database_command.h"

#include <limits>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

constexpr std::int32_t kVariableBase = 1100000000;
// Data numbers from 0 to 999999 in a prepared line are constants; anything else names a variable.
constexpr std::int32_t kConstantLimit = 1000000;
constexpr char16_t kTypeNegative[] = u"DB操作：タイプ番号がマイナスです！";
constexpr char16_t kDataNegative[] = u"DB操作：データ番号がマイナスです！ => データ %d";
constexpr char16_t kItemNegative[] = u"DB操作：内容番号がマイナスです！";
constexpr char16_t kRangeLine[] = u"【DB操作】 番号が範囲外です：タイプ 0～99、データ 0～9999、項目 0～99";

std::size_t U(std::int32_t n) { return static_cast<std::size_t>(n); }

// Arguments past the line's end read as 0.
std::int32_t Arg(const Data_EventCommand& line, std::size_t k) {
    return k < line.arguments.size() ? line.arguments[k] : 0;
}

void Report(const std::string& a, const std::string& b, const std::string& c) { ShowErrorWindow(true, a, b, c); }

// The database of the settings' database field: 0 changeable, 1 system,
// 2 user; null for any other value.
Data_DataBase* DataBaseOfSlot(std::int32_t slot) {
    switch (slot) {
    case 0: return &VariableDB;
    case 1: return &SystemDB;
    case 2: return &UserDB;
    default: return nullptr;
    }
}

// Base of a cell id per database slot; for example, slot 0, type 3, data 12 and item 5 give
// 1103001205.
std::int32_t CellBase(std::int32_t slot) {
    switch (slot) {
    case 0: return kVariableBase;
    case 1: return 1300000000;
    case 2: return 1000000000;
    default: return 0;
    }
}

// First report line for a bad number at each level; only the data level puts the number into it.
std::string NumberText(char level, std::int32_t number) {
    if (level == 'T') return TranslateUIText(kTypeNegative);
    if (level == 'D') return FormatUIText(kDataNegative, number);
    return TranslateUIText(kItemNegative);
}

std::int32_t LimitOf(char level) {
    return level == 'T' ? kDatabaseTypeLimit : level == 'D' ? kDatabaseDataLimit : kDatabaseItemLimit;
}

// Reports the type, data and item numbers a cell cannot have (negative, or
// past what a cell id can hold), every one of them; true when any was bad.
// `numberLine`: the write form, whose type and item reports carry the
// number on their second line.
bool CheckCellNumbers(std::int32_t type, std::int32_t data, std::int32_t item, bool numberLine) {
    // Checks all three levels rather than stopping at the first, so one line can raise up to three
    // reports. A positive number over the limit gets the range line. A negative one gets the bare
    // report, or in the write form a second line with the number for type and item.
    bool bad = false;
    const std::pair<char, std::int32_t> numbers[] = {{'T', type}, {'D', data}, {'I', item}};
    for (const auto& [level, n] : numbers) {
        if (n >= 0 && n <= LimitOf(level)) continue;
        bad = true;
        if (n > 0) ReportDatabaseNumber(level, n, true);
        else if (numberLine && level != 'D') Report(NumberText(level, n), std::to_string(n), GetEventLocationText());
        else ReportDatabaseNumber(level, n, false);
    }
    return bad;
}

std::string Expand(Game_EventInterpreter& it, std::string text) {
    return ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, std::move(text));
}

// A string store by calculation: 0 assigns, 1 appends, others store nothing.
void StoreText(Game_EventInterpreter& it, std::int32_t target, std::int32_t calc, const std::string& text) {
    if (calc == 0) SetInterpreterStringVariable(it, target, text);
    else if (calc == 1) SetInterpreterStringVariable(it, target, GetInterpreterString(it, target) + text);
}

void StoreNumber(Game_EventInterpreter& it, std::int32_t target, std::int32_t calc, std::int32_t operand) {
    std::int32_t result = 0;
    // The old value is read first because every calculation but 0 combines with it; calculations
    // outside 0..7 store nothing.
    const std::int32_t old = GetInterpreterValue(it, target);
    if (CalculateDatabaseValue(calc, old, operand, false, result)) SetInterpreterVariable(it, target, result);
}

std::int32_t CellId(std::int32_t base, std::int32_t type, std::int32_t data, std::int32_t item) {
    // Checked numbers: at most 1,300,000,000 + 99,999,999.
    return base + type * 1000000 + data * 100 + item;
}

void WriteDirection(Game_EventInterpreter& it, std::int32_t type, std::int32_t data, std::int32_t item) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::int32_t settings = Arg(line, 4);
    // A raw data argument of -2 (before any variable lookup) resets the whole type, and a raw item
    // argument of -2 resets one record.
    if (Arg(line, 2) == -2) {
        // The whole type back to its loaded records; a type loaded without
        // a count has nothing to go back to.
        if (type < 0 || U(type) >= VariableDBDataCounts.size() || U(type) >= VariableDB.types.size()) return;
        const std::int32_t count = VariableDBDataCounts[U(type)];
        // The type is cut or grown to its loaded count, then ResetDBData runs on each record. For
        // example, with 5 loaded records and 9 now, records 5-8 go and 0-4 are reset.
        ResizeDBType(VariableDB, type, count);
        for (std::int32_t d = 0; d < count; ++d) ResetDBData(type, d);
        return;
    }
    if (Arg(line, 3) == -2) {
        // Resets without the number checks below.
        ResetDBData(type, data);
        return;
    }
    if (CheckCellNumbers(type, data, item, true)) return;
    const std::int32_t cell = CellId(kVariableBase, type, data, item);
    // Settings bits 0-3 choose the source: 0 the variable given, 1 the variable whose id that
    // variable holds, 2 the line's text (strings only). Bits 4-7 choose the calculation.
    const std::int32_t mode = settings & 0xF, calc = (settings >> 4) & 0xF;
    const std::int32_t source = Arg(line, 5);
    // The cell's kind decides the source's: a numeric cell takes only a numeric source and a
    // string cell only a string one. A mismatch is reported without writing.
    if (IsNumericVariableId(cell)) {
        const std::int32_t old = GetInterpreterValue(it, cell);
        std::int32_t operand = 0;
        if (mode == 0) {
            if (!IsNumericVariableId(source)) {
                Report(TranslateUIText(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"),
                       GetEventLocationText(), "");
                return;
            }
            operand = GetInterpreterValue(it, source);
        } else if (mode == 1) {
            const std::int32_t v = GetInterpreterValue(it, source);
            if (!IsNumericVariableId(v)) {
                Report(TranslateUIText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                       FormatUIText(u"代入先 %d", cell), GetEventLocationText());
                return;
            }
            operand = GetInterpreterValue(it, v);
        } else if (mode == 2) {
            Report(TranslateUIText(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"),
                   GetEventLocationText(), "");
            return;
        } else {
            // Other source modes write nothing.
            return;
        }
        std::int32_t result = 0;
        if (CalculateDatabaseValue(calc, old, operand, false, result)) SetInterpreterVariable(it, cell, result);
        return;
    }
    const std::string old = GetInterpreterString(it, cell);
    std::string text;
    if (mode == 0) {
        if (IsNumericVariableId(source)) {
            Report(TranslateUIText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
                   GetEventLocationText(), std::to_string(cell));
            return;
        }
        text = GetInterpreterString(it, source);
    } else if (mode == 1) {
        const std::int32_t v = GetInterpreterValue(it, source);
        if (IsNumericVariableId(v)) {
            Report(TranslateUIText(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"),
                   GetEventLocationText(), "");
            return;
        }
        text = GetInterpreterString(it, v);
    } else if (mode == 2) {
        text = Expand(it, line.texts.empty() ? std::string() : line.texts[0]);
    } else {
        return;
    }
    // Strings take only calculation 0 (replace) or 1 (append); any other leaves the cell as it
    // was.
    if (calc == 0) SetInterpreterStringVariable(it, cell, text);
    else if (calc == 1) SetInterpreterStringVariable(it, cell, old + text);
}

// A name read into a string target, or its number into a numeric one.
void ReadName(Game_EventInterpreter& it, std::int32_t target, std::int32_t calc, bool asNumber, std::int32_t number,
              const char16_t* textError, const std::string& name) {
    // asNumber comes from the same settings bit that gave this level by name, so the number found
    // for the name is stored instead of the text.
    if (asNumber) {
        if (!IsNumericVariableId(target)) {
            Report(TranslateUIText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                   GetEventLocationText(), "");
            return;
        }
        StoreNumber(it, target, calc, number);
        return;
    }
    if (IsNumericVariableId(target)) {
        Report(FormatUIText(textError, target), GetEventLocationText(), "");
        return;
    }
    StoreText(it, target, calc, Expand(it, name));
}

void ReadDirection(Game_EventInterpreter& it, std::int32_t type, std::int32_t data, std::int32_t item) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::int32_t settings = Arg(line, 4);
    // Settings bits 8-11 choose the database and bits 4-7 the calculation. Source mode 1 makes the
    // target the variable whose id the given one holds.
    const std::int32_t slot = (settings >> 8) & 0xF, calc = (settings >> 4) & 0xF;
    std::int32_t target = Arg(line, 5);
    if ((settings & 0xF) == 1) target = GetInterpreterValue(it, target);
    const Data_DataBase* db = DataBaseOfSlot(slot);
    const std::int32_t rawData = Arg(line, 2), rawItem = Arg(line, 3);
    // Used as the name when the slot names no database.
    const std::string noData = TranslateUIText(u"×NoData");
    // Raw -3 arguments read names: both -3 reads the type's name, item -3 the data's name, and
    // data -3 the item's name.
    if (rawData == -3 && rawItem == -3) {
        ReadName(it, target, calc, (settings & 0x10000) != 0, type,
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
                 db ? GetDBTypeName(*db, type) : noData);
        return;
    }
    if (rawItem == -3) {
        ReadName(it, target, calc, (settings & 0x20000) != 0, data,
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)",
                 db ? GetDBDataName(*db, type, data, 0) : noData);
        return;
    }
    if (rawData == -3) {
        ReadName(it, target, calc, (settings & 0x40000) != 0, item,
                 u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)",
                 db ? NumberItemNameMarkers(GetDBItemName(*db, type, item), item) : noData);
        return;
    }
    // A raw -1 reads a count: data -1 the type's record count, item -1 its item count, and the
    // item count wins when both are -1. A count of -1 back means the type does not exist.
    if (rawData == -1 || rawItem == -1) {
        std::int32_t c = -1;
        if (db && rawData == -1) {
            // For example, 13 records in system type 2 read as 3.
            c = GetDBDataCount(*db, type);
            // The system database's types 1-3 hold ten records of their own.
            if (slot == 1 && c >= 0 && type >= 1 && type <= 3) c -= 10;
        }
        if (db && rawItem == -1) c = GetDBItemCount(*db, type);
        if (c == -1) {
            const char16_t* which = slot == 0 ? u"可変DB タイプ%d" : slot == 1 ? u"ｼｽﾃﾑDB タイプ%d"
                                                                 : slot == 2 ? u"ユーザDB タイプ%d" : nullptr;
            Report(TranslateUIText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                   which ? FormatUIText(which, type) : std::string(), GetEventLocationText());
            return;
        }
        StoreNumber(it, target, calc, c);
        return;
    }
    // Ordinary reads check the numbers as writes do, but report negative type and item numbers
    // without the number line.
    if (CheckCellNumbers(type, data, item, false)) return;
    const std::int32_t cell = CellId(CellBase(slot), type, data, item);
    // As with writes, the cell's kind must match the target's; a mismatch is reported and nothing
    // is stored.
    if (IsNumericVariableId(cell)) {
        if (!IsNumericVariableId(target)) {
            Report(TranslateUIText(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                   FormatUIText(u"代入先 %d 代入元 %d", target, cell), GetEventLocationText());
            return;
        }
        StoreNumber(it, target, calc, GetInterpreterValue(it, cell));
        return;
    }
    if (IsNumericVariableId(target)) {
        Report(FormatUIText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)", cell, target),
               GetEventLocationText(), "");
        return;
    }
    // The read text is expanded for text codes before it is stored.
    StoreText(it, target, calc, Expand(it, GetInterpreterString(it, cell)));
}

void GeneralForm(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    // ValueParameter resolves each number, so each may come from a variable; names may then
    // replace them.
    std::int32_t type = ValueParameter(it, 1), data = ValueParameter(it, 2), item = ValueParameter(it, 3);
    const std::int32_t settings = Arg(line, 4);
    // A name that is not found ends the command after its report.
    if (!LookUpDatabaseNames(line, settings, (settings >> 8) & 0xF, type, data, item)) return;
    // Settings bits 12-15 give the direction: 0 write, 1 read; any other value does nothing.
    const std::int32_t direction = (settings >> 12) & 0xF;
    if (direction == 0) WriteDirection(it, type, data, item);
    else if (direction == 1) ReadDirection(it, type, data, item);
}

// A prepared operand: a constant below 1,000,000, else the place it names,
// found now. False when the place is gone.
bool PreparedOperand(Game_EventInterpreter& it, std::int32_t id, std::int32_t*& place, std::int32_t& value) {
    place = nullptr;
    // For example, 42 is the value 42, while 1000000 or a negative id is looked up with the
    // running common event's index for its own variables.
    if (id < kConstantLimit && id >= 0) {
        value = id;
        return true;
    }
    place = GameVariables.ResolveVariablePointer(id, it.commonId);
    if (!place) return false;
    value = *place;
    return true;
}

std::int32_t ItemInitialValue(const Data_DataBase& db, std::int32_t type, std::int32_t item) {
    // Used when the record has no such slot: the type's item default, or 0 outside that list.
    if (type < 0 || U(type) >= db.typeInfos.size() || item < 0) return 0;
    const std::vector<std::int32_t>& defaults = db.typeInfos[U(type)].itemDefaults;
    return U(item) < defaults.size() ? defaults[U(item)] : 0;
}

// The integer slot of a record, or null outside the lists.
std::int32_t* SlotOf(Data_DataBase& db, std::int32_t type, std::int32_t data, std::int32_t slot) {
    // Every index is bounds-checked, so a missing type, record or slot gives null rather than a
    // read past the end.
    if (type < 0 || U(type) >= db.types.size() || data < 0 || slot < 0) return nullptr;
    std::vector<Data_DBData>& records = db.types[U(type)].records;
    if (U(data) >= records.size() || U(slot) >= records[U(data)].ints.size()) return nullptr;
    return &records[U(data)].ints[U(slot)];
}

// The prepared operation; false when a place it needs is gone, so the
// general form runs instead.
bool OperandForm(Game_EventInterpreter& it, std::int32_t direction) {
    // Layout left by preparation: j[1] is the record's integer slot, j[2] the calculation, j[3]
    // the direction, j[4] a flag that skips growing the type when it is 1, and j[5] the database
    // slot. The type is the raw argument 1.
    const Data_EventCommand& line = *it.currentCommand;
    const std::vector<std::int32_t>& j = line.jumpTargets;
    if (j.size() < 6) return false;
    Data_DataBase* db = DataBaseOfSlot(j[5]);
    const std::int32_t type = Arg(line, 1), item = Arg(line, 3);
    if (!db || type < 0 || U(type) >= db->types.size()) return false;
    std::int32_t* place = nullptr;
    std::int32_t dn = 0;
    // The data number may itself be a variable; one that can no longer be found sends the line to
    // the general form.
    if (!PreparedOperand(it, Arg(line, 2), place, dn)) return false;
    // Bad data numbers are reported here and count as handled, so the general form does not report
    // them again.
    if (dn < 0) {
        ReportDatabaseNumber('D', dn, false);
        return true;
    }
    // A record past what a type may hold is never made.
    if (dn > kDatabaseDataLimit) {
        ReportDatabaseNumber('D', dn, true);
        return true;
    }
    const bool known = j[4] == 1;
    if (direction == 0) {
        // Writing past the last record grows the type to hold it; for example, 5 records and data
        // 7 make 8.
        if (!known && dn >= GetDBDataCount(*db, type)) ResizeDBType(*db, type, dn + 1);
        std::int32_t* cell = SlotOf(*db, type, dn, j[1]);
        std::int32_t value = 0;
        // The value operand is read after any growth.
        if (!cell || !PreparedOperand(it, Arg(line, 5), place, value)) return false;
        std::int32_t result = 0;
        // With prepared set, division by 0 gives false and the cell keeps its value.
        if (CalculateDatabaseValue(j[2], *cell, value, true, result)) *cell = result;
        return true;
    }
    const std::int32_t* cell = SlotOf(*db, type, dn, j[1]);
    // A record that is absent or too short reads as the item's default.
    const std::int32_t source = cell ? *cell : ItemInitialValue(*db, type, item);
    std::int32_t old = 0;
    // The target must be a variable; a constant target sends the line to the general form.
    if (!PreparedOperand(it, Arg(line, 5), place, old) || !place) return false;
    std::int32_t result = 0;
    if (CalculateDatabaseValue(j[2], old, source, true, result)) *place = result;
    return true;
}

}  // namespace

bool LookUpDatabaseNames(const Data_EventCommand& line, std::int32_t settings, std::int32_t slot, std::int32_t& type,
                 std::int32_t& data, std::int32_t& item) {
    // There is nothing to look up unless settings bits 16-18 ask for a name and the line has at
    // least four texts: 1 for the type, 2 for the data, 3 for the item.
    if ((settings & 0x70000) == 0 || line.texts.size() < 4) return true;
    const bool tables = slot >= 0 && slot <= 2;
    // The type is found first, because the data and item tables are per type.
    if (settings & 0x10000) {
        const std::string& name = line.texts[1];
        const DBNameIndex* index = tables ? &DBTypeNameIndex[slot] : nullptr;
        const auto found = index ? index->find(name) : DBNameIndex::const_iterator();
        if (!index || found == index->end()) {
            Report(TranslateUIText(u"【DB操作】 以下のタイプ名は存在しません"), name, GetEventLocationText());
            return false;
        }
        type = found->second;
    }
    const auto lookUp = [&](const std::vector<DBNameIndex>* tablesOf, const std::string& name, std::int32_t& out) {
        // A slot outside 0-2, or a type without tables, counts as not found.
        if (!tables || type < 0 || U(type) >= tablesOf[slot].size()) return false;
        const DBNameIndex& index = tablesOf[slot][U(type)];
        const auto found = index.find(name);
        if (found == index.end()) return false;
        out = found->second;
        return true;
    };
    if ((settings & 0x20000) && !lookUp(DBDataNameIndex, line.texts[2], data)) {
        Report(FormatUIText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません", type), line.texts[2],
               GetEventLocationText());
        return false;
    }
    if ((settings & 0x40000) && !lookUp(DBItemNameIndex, line.texts[3], item)) {
        Report(FormatUIText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", type, data), line.texts[3],
               GetEventLocationText());
        return false;
    }
    return true;
}

void ReportDatabaseNumber(char level, std::int32_t number, bool range) {
    if (range) Report(NumberText(level, number), TranslateUIText(kRangeLine), GetEventLocationText());
    else Report(NumberText(level, number), GetEventLocationText(), "");
}

bool CalculateDatabaseValue(std::int32_t calc, std::int32_t old, std::int32_t operand, bool prepared,
                            std::int32_t& result) {
    // Add, subtract and multiply are done unsigned, so they wrap instead of overflowing; for
    // example, INT_MAX + 1 gives INT_MIN.
    const auto a = static_cast<std::uint32_t>(old), b = static_cast<std::uint32_t>(operand);
    switch (calc) {
    case 0: result = operand; return true;
    case 1: result = static_cast<std::int32_t>(a + b); return true;
    case 2: result = static_cast<std::int32_t>(a - b); return true;
    case 3: result = static_cast<std::int32_t>(a * b); return true;
    case 4:
        // A prepared division by 0 stores nothing; the general form divides by 1 instead, leaving
        // the old value.
        if (operand == 0 && prepared) return false;
        // The one quotient outside the int range wraps back to itself.
        if (operand == -1) result = static_cast<std::int32_t>(0u - a);
        else result = old / (operand == 0 ? 1 : operand);
        return true;
    case 5:
        // Modulo by 0 gives 1 in the prepared form and 0 in the general one. A divisor of -1
        // always gives 0, so INT_MIN % -1 is never evaluated.
        if (operand == 0 && prepared) result = 1;
        else if (operand == -1 || operand == 0) result = 0;
        else result = old % operand;
        return true;
    case 6: result = old > operand ? old : operand; return true;
    case 7: result = old < operand ? old : operand; return true;
    // Calculations past 7 store nothing.
    default: return false;
    }
}

// For example, the name "Slot \d[1]" with item 3 gives "Slot 4".
std::string NumberItemNameMarkers(const std::string& name, std::int32_t item) {
    static constexpr std::string_view kMarker = "\\d[";
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = name.find(kMarker); found != std::string::npos; found = name.find(kMarker, at)) {
        out.append(name, at, found - at);
        const std::size_t close = name.find(']', found + kMarker.size());
        if (close == std::string::npos) {
            // No number follows: only the "\d" goes.
            at = found + 2;
            continue;
        }
        // The number is read from just after the marker up to the ], and the sum is taken in 64
        // bits.
        const std::int64_t n = ReadCodeNumber(std::string_view(name).substr(0, close), found + kMarker.size());
        out += std::to_string(n + item);
        at = close + 1;
    }
    out.append(name, at, std::string::npos);
    return out;
}

std::uint8_t DatabaseCommand(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    // Prepared lines try the operand form first. The direction comes from jumpTargets[3], or is 0
    // when the list is shorter.
    if (!line.jumpTargets.empty()) {
        if (!OperandForm(it, line.jumpTargets.size() > 3 ? line.jumpTargets[3] : 0)) GeneralForm(it);
        return 1;
    }
    GeneralForm(it);
    return 1;
}

std::uint8_t RunFastDatabaseOperation(Game_EventInterpreter& it) {
    // The direction is the first argument's offset from kFastDatabaseCode, so kFastDatabaseCode +
    // 1 reads.
    if (!OperandForm(it, Arg(*it.currentCommand, 0) - kFastDatabaseCode)) GeneralForm(it);
    return 1;
}

}  // namespace runtime

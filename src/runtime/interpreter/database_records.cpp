/*
 * Carries out commands 251 and 252 on runs of whole records of a database type. Both commands read
 * the type and record numbers from value parameters and let the line's strings replace them with
 * names. Both report negative numbers and stop, then branch on bits 12-15 of the fourth argument.
 * The CSV command picks one of the three databases by bits 8-11, expands the file name and
 * confines it to the game folder before exporting or importing. The record command works only on
 * the changeable database and inserts, removes or copies records, shifting the stored name indexes
 * after an insert or removal.
 */
#include "runtime/interpreter/database_records.h"

#include <algorithm>
#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/database_text.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/database_command.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

// An argument past the end of the list reads as 0.
std::int32_t Arg(const Data_EventCommand& line, std::size_t k) {
    return k < line.arguments.size() ? line.arguments[k] : 0;
}

// Slots 0-2 map to the changeable, system and user databases; any other slot gives null, which the
// caller reports.
Data_DataBase* DataBaseOfSlot(std::int32_t slot) {
    switch (slot) {
    case 0: return &VariableDB;
    case 1: return &SystemDB;
    case 2: return &UserDB;
    default: return nullptr;
    }
}

// The negative type or record numbers reported; true when there was one.
bool NegativeNumbers(std::int32_t type, std::int32_t data) {
    // Both numbers are checked, so a line with a negative type and a negative record reports
    // twice.
    if (type < 0) ReportDatabaseNumber('T', type, false);
    if (data < 0) ReportDatabaseNumber('D', data, false);
    return type < 0 || data < 0;
}

void Export(const Data_DataBase& db, const std::string& file, const std::string& relative, std::int32_t type,
            std::int32_t first, std::int32_t count) {
    const std::int64_t n = GetDBDataCount(db, type);
    // The run is cut at the type's end (nothing past it when first is).
    const std::int64_t cut = std::clamp<std::int64_t>(std::min<std::int64_t>(count, n - first), 0, count);
    // The folder is created under the executable's folder before the file is written.
    CreateFolderPath(relative, ExeFolder);
    ExportDBTypeToFile(db, file, type, first, static_cast<std::int32_t>(cut));
}

void Import(Data_DataBase& db, const std::string& file, std::int32_t type, std::int32_t first, std::int32_t count) {
    const std::int64_t n = GetDBDataCount(db, type);
    // When the run ends inside the existing records, no growing is needed and one storing pass is
    // made.
    if (std::int64_t{first} + count < n) {
        ImportDBTypeFromFile(db, file, type, first, count, true);
        return;
    }
    // Rows for records past the limit could only be stored by growing the
    // type past it: a first record from a variable would ask for billions.
    if (first >= std::max<std::int64_t>(n, kDBMaxRecordsPerType)) {
        ReportDatabaseNumber('D', first, true);
        return;
    }
    // The return value of this first pass is used as the number of rows in the file, which sizes
    // the type before the storing pass.
    const std::int32_t rows = ImportDBTypeFromFile(db, file, type, first, count, false);
    // Example: with 5 records, first 8 and 4 rows, the type grows to 12 records; the size is never
    // grown past the limit.
    const std::int64_t wanted = std::min<std::int64_t>(std::int64_t{first} + rows, kDBMaxRecordsPerType);
    if (wanted > n) ResizeDBType(db, type, static_cast<std::int32_t>(wanted));
    ImportDBTypeFromFile(db, file, type, first, count, true);
}

void InsertRecords(std::int32_t type, std::int32_t data, std::int32_t n) {
    // A count of 0 or less inserts nothing.
    if (n <= 0) return;
    // A position equal to the limit passes this check and is then caught by the room check below.
    if (data > kDBMaxRecordsPerType) {
        ReportDatabaseNumber('D', data, true);
        return;
    }
    // The total stays at the limit, counting a position past the end, to
    // which the type grows first.
    const std::int64_t c = GetDBDataCount(VariableDB, type);
    // Example: with a limit of 10,000, 9,998 records, position 3 and a count of 5, the room is 2
    // and 2 records are inserted. Position 10,000 leaves no room, and nothing is inserted.
    const std::int64_t room = kDBMaxRecordsPerType - std::max<std::int64_t>(c, data);
    if (n >= room) n = static_cast<std::int32_t>(std::max<std::int64_t>(room, 0));
    if (n <= 0) return;
    // The name indexes move only after a successful insert, so each name still names the same
    // record.
    if (InsertVariableDBData(type, data, n)) ShiftDBDataNameIndexes(0, type, data, n);
}

void RemoveRecords(std::int32_t type, std::int32_t data, std::int32_t n) {
    const std::int32_t c = GetDBDataCount(VariableDB, type);
    // Nothing happens for a missing type, a count of 0 or less, or a position at or past the end.
    if (n <= 0 || c < 0 || data >= c) return;
    // Example: with 10 records, position 7 and a count of 5, only 3 records are removed.
    n = std::min(n, c - data);
    if (RemoveVariableDBData(type, data, n)) ShiftDBDataNameIndexes(0, type, data, -n);
}

void CopyRecord(std::int32_t type, std::int32_t data, std::int32_t from) {
    // A negative source counts as record 0.
    from = std::max(from, 0);
    const std::int32_t c = GetDBDataCount(VariableDB, type);
    // The target must fit a cell id and the source must exist; the target itself may lie past the
    // end.
    if (c < 0 || data > kDatabaseDataLimit || from >= c) {
        ShowErrorWindow(true, FormatUIText(u"DB操作：データをコピーできません　タイプ%d データ%d ← データ%d", type, data, from),
                        GetEventLocationText(), "");
        return;
    }
    // The type grows so the target record exists before the copy.
    if (data >= c) ResizeDBType(VariableDB, type, data + 1);
    std::vector<Data_DBData>& records = VariableDB.types[static_cast<std::size_t>(type)].records;
    // Copying a record onto itself is skipped.
    if (static_cast<std::size_t>(data) < records.size() && data != from)
        AssignDBData(records[static_cast<std::size_t>(data)], records[static_cast<std::size_t>(from)]);
}

}  // namespace

std::uint8_t DatabaseCsvCommand(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    std::int32_t type = ValueParameter(it, 1), first = ValueParameter(it, 2), unusedItem = 0;
    // Bits 8-11 of the settings choose the database slot.
    const std::int32_t settings = Arg(line, 4), slot = (settings >> 8) & 0xF;
    Data_DataBase* db = DataBaseOfSlot(slot);
    if (!db) {
        ShowErrorWindow(true, TranslateUIText(u"DB操作：CSV読み書き　データベース指定がおかしいです"),
                        GetEventLocationText(), "");
        return 1;
    }
    // Only bits 16 and 17 are passed on, so the type and record may be given by name, but the item
    // name is never looked up.
    if (!LookUpDatabaseNames(line, settings & 0x30000, slot, type, first, unusedItem)) return 1;
    if (NegativeNumbers(type, first)) return 1;
    const std::int32_t count = ValueParameter(it, 5);
    // A count of 0 or less does nothing; this also keeps the bounds of the clamp in the export
    // valid.
    if (count <= 0) return 1;
    const std::string written = line.texts.empty() ? std::string() : line.texts[0];
    const std::string file = UnexpandTextCodes(
        ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, written));
    // Both checks before any folder is made: the resolver also refuses an
    // absolute name, which the relative-path check alone lets through on
    // some systems.
    std::string relative;
    if (!ConfineToGameFolder(file, relative)) {
        ShowErrorWindow(true,
                        TranslateUIText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                        file, GetEventLocationText());
        return 1;
    }
    // A type the database lacks reads a negative count and ends the command silently.
    if (GetDBDataCount(*db, type) < 0) return 1;
    // A direction of 1 exports and 0 imports; any other value does nothing.
    const std::int32_t direction = (settings >> 12) & 0xF;
    if (direction == 1) Export(*db, file, relative, type, first, count);
    else if (direction == 0) Import(*db, file, type, first, count);
    return 1;
}

std::uint8_t DatabaseDataCommand(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    std::int32_t type = ValueParameter(it, 1), data = ValueParameter(it, 2), unusedItem = 0;
    const std::int32_t settings = Arg(line, 4);
    // Any slot but 0 is refused, because the record functions work only on the changeable
    // database.
    if (((settings >> 8) & 0xF) != 0) {
        ShowErrorWindow(true, TranslateUIText(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"),
                        GetEventLocationText(), "");
        return 1;
    }
    if (!LookUpDatabaseNames(line, settings & 0x30000, 0, type, data, unusedItem)) return 1;
    if (NegativeNumbers(type, data)) return 1;
    const std::int32_t n = ValueParameter(it, 5);
    // Direction 2 copies, and for a copy the count parameter is read as the source record number.
    switch ((settings >> 12) & 0xF) {
    case 0: InsertRecords(type, data, n); break;
    case 1: RemoveRecords(type, data, n); break;
    case 2: CopyRecord(type, data, n); break;
    default: break;
    }
    return 1;
}

}  // namespace runtime

/*
 * Converts one type of a database to and from comma-separated text. FormatDBTypeText writes a
 * header row of item names and then one row per record, reading the cells through GetDBInt and
 * GetDBString; ExportDBTypeToFile resolves the path and writes that text in one call.
 * ImportDBTypeFromFile loads the whole file into gDataFileReader's image, and ParseDBTypeText
 * scans it with a small state machine. The parser stores each cell by the type's item kinds
 * through SetDBInt and SetDBString, and only when store is true. Both directions copy code markers
 * whole instead of reading their bytes as text.
 */
#include "runtime/data/database_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_path.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "vudav/base/charcode.h"
#include "vudav/file/file_handle.h"

namespace runtime {

namespace {

// Written at the start of every export; on import it marks the text as UTF-8.
constexpr char kBom[] = "\xEF\xBB\xBF";

// A text cell's contents: double quotes doubled, code markers copied whole.
void AppendQuotedText(std::string& out, std::string_view text) {
    // For example, a"b becomes a""b. A marker whose size MarkerSize gives as 0 ends the scan, and
    // the rest is copied as it stands.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kCodeMarkerByte) {
            const std::size_t length = MarkerSize(text, i);
            if (length == 0) {
                out.append(text.substr(i));
                return;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (text[i] == '"') out.push_back('"');
        out.push_back(text[i++]);
    }
}

void ReportImport(const std::string& path) {
    ShowErrorWindow(true, TranslateUIText(u"読み込みエラー"),
                    FormatUIText(u"データファイル %s がありません", path.c_str()), GetEventLocationText());
}

// The access checks' report of a data number the type does not have. The
// number lies past the int32 range, so its conversion is widened.
void ReportRecordBeyondRange(const Data_DataBase& db, std::int32_t t, std::int64_t record) {
    // Any kind other than the changeable and system databases is named as the user database here.
    const char16_t* name = db.kind == kVariableDB ? u"可変DB" : db.kind == kSystemDB ? u"システムDB" : u"ユーザDB";
    std::string format = TranslateUIText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています");
    // Only the last %d, the data number, is widened to %lld; the type number stays an int.
    const std::size_t last = format.rfind("%d");
    if (last != std::string::npos) format.replace(last, 2, "%lld");
    const std::string dbName = TranslateUIText(name);
    char text[512];
    VuDav::CharcodeSnprintf(VuDav::CHARCODE_UTF8, 0, VuDav::CHARCODE_UTF8, VuDav::CHARCODE_UTF16LE, text, sizeof text,
                            format.c_str(), dbName.c_str(), t, static_cast<long long>(record));
    ShowErrorWindow(true, text, GetEventLocationText(), std::string());
    DBAccessErrorFlag = 1;
}

}  // namespace

void FormatDBTypeText(const Data_DataBase& db, std::string& out, std::int32_t t, std::int32_t first,
                      std::int32_t count) {
    // The text is appended to out, starting with kBom.
    out.append(kBom);
    std::vector<int> kinds;
    // A type number outside db.types gives an empty header and, below it, one empty line for each
    // requested row.
    if (t >= 0 && static_cast<std::size_t>(t) < db.types.size()) {
        const Data_DBType& type = db.types[static_cast<std::size_t>(t)];
        const std::vector<std::string>* names =
            static_cast<std::size_t>(t) < db.typeInfos.size() ? &db.typeInfos[static_cast<std::size_t>(t)].itemNames : nullptr;
        for (std::size_t i = 0; i < type.itemCodes.size(); ++i) {
            // A missing item name gives an empty header cell.
            out.push_back('"');
            if (names && i < names->size()) out.append((*names)[i]);
            // Every header cell and every value ends with a comma, the last one too.
            out.append("\",");
            // These kinds decide each column's form; an item of another kind gets a header cell
            // but no value in the rows.
            kinds.push_back(DBItemKind(type.itemCodes[i]));
        }
    }
    out.append("\r\n");
    // Rows run from first to first + count - 1, and a count of 0 or less writes only the header.
    // Records outside the type still go through GetDBInt and GetDBString, so each one reports and
    // writes the item default or <<ERROR>>.
    for (std::int32_t d = first; count > 0 && d < first + count; ++d) {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const auto item = static_cast<std::int32_t>(i);
            if (kinds[i] == 1) {
                out.append(IntToText(GetDBInt(db, t, d, item)));
                out.push_back(',');
            } else if (kinds[i] == 2) {
                out.push_back('"');
                AppendQuotedText(out, GetDBString(db, t, d, item));
                out.append("\",");
            }
        }
        out.append("\r\n");
    }
}

bool ExportDBTypeToFile(const Data_DataBase& db, const std::string& path, std::int32_t t, std::int32_t first,
                        std::int32_t count) {
    std::string relative;
    // A path error returns false without a report, unlike ImportDBTypeFromFile.
    if (ResolveGamePathUtf8(path, relative) != GamePathError::None) return false;
    std::string text;
    FormatDBTypeText(db, text, t, first, count);
    const std::u16string wide = host::Utf8ToUtf16(relative);
    // CREATE_ALWAYS replaces any existing file. The whole text goes in one WriteFile call, which
    // counts only if every byte was written.
    const host::HANDLE file = host::CreateFileW(wide.c_str(), host::GENERIC_WRITE, 0, nullptr, host::CREATE_ALWAYS,
                                                host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) return false;
    host::DWORD written = 0;
    const bool ok = host::WriteFile(file, text.data(), static_cast<host::DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    host::CloseHandle(file);
    return ok;
}

std::int32_t ImportDBTypeFromFile(Data_DataBase& db, const std::string& path, std::int32_t t, std::int32_t first,
                                  std::int32_t rowLimit, bool store) {
    std::string relative;
    // A path that does not resolve and a file that cannot be read both give the same missing-file
    // report and 0 rows.
    if (ResolveGamePathUtf8(path, relative) != GamePathError::None || !ReadWholeDataFile(relative)) {
        ReportImport(path);
        return 0;
    }
    // One zero byte after the text ends it.
    gDataFileReader.image.push_back(0);
    ScopedDataFile scope;
    return ParseDBTypeText(db, t, first, rowLimit, store);
}

std::int32_t ParseDBTypeText(Data_DataBase& db, std::int32_t t, std::int32_t first, std::int32_t rowLimit, bool store) {
    DataFileReader& reader = gDataFileReader;
    const char* base = reinterpret_cast<const char*>(reader.image.data());
    // The text stops at the first zero byte of the image, or at its end.
    const std::string_view text(base ? base : "", base ? ::strnlen(base, reader.image.size()) : 0);
    std::vector<int> kinds;
    if (t >= 0 && static_cast<std::size_t>(t) < db.types.size()) {
        for (std::int32_t code : db.types[static_cast<std::size_t>(t)].itemCodes) kinds.push_back(DBItemKind(code));
    }
    std::size_t i = 0;
    // kBom is skipped and marks the text as UTF-8. Otherwise the whole text is tested, and text
    // that is not valid UTF-8 is converted cell by cell with the game locale when stored.
    if (text.size() >= 3 && text.substr(0, 3) == kBom) {
        i = 3;
        reader.utf8 = 1;
    } else {
        reader.utf8 = IsValidUtf8(std::string(text).c_str()) ? 1 : 0;
    }
    const bool utf8 = reader.utf8 == 1;

    // The record number runs in 64 bits: a first record near the top of the
    // int32 range would otherwise wrap at the first row end.
    std::int32_t state = -1, column = 0, rows = 0;
    std::int64_t record = first;
    std::string cell;
    cell.reserve(text.size() * 2 + 100);
    // Stores the collected cell into the current record's column when store is set and the column
    // has an item. Numbers go through atoi, so text that is not a number stores 0, and columns
    // past the item list are dropped.
    const auto storeCell = [&] {
        if (store && column >= 0 && static_cast<std::size_t>(column) < kinds.size()) {
            if (kinds[static_cast<std::size_t>(column)] == 1) {
                SetDBInt(db, t, static_cast<std::int32_t>(record), column, std::atoi(cell.c_str()));
            } else if (kinds[static_cast<std::size_t>(column)] == 2) {
                SetDBString(db, t, static_cast<std::int32_t>(record), column,
                            utf8 ? cell : GameTextToUtf8(cell.c_str(), nullptr, GameLocaleName()));
            }
        }
        cell.clear();
    };
    // A counting pass collects nothing.
    const auto append = [&](std::string_view bytes) {
        if (store) cell.append(bytes);
    };
    // The header row ends at the first line feed; without one nothing is read.
    const std::size_t headerEnd = text.find('\n', i);
    if (headerEnd != std::string_view::npos) {
        i = headerEnd + 1;
        // state is -1 before the header, 0 at a cell's start, 1 inside quotes, 2 inside an
        // unquoted cell, and 3 after a closing quote until the next comma or line feed.
        state = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == kCodeMarkerByte) {
                const std::size_t length = MarkerSize(text, i);
                if (length == 0) break;
                // A marker after a closing quote is skipped. Anywhere else it is copied whole and
                // starts an unquoted cell.
                if (state != 3) {
                    append(text.substr(i, length));
                    if (state == 0 && store) state = 2;
                }
                i += length;
                continue;
            }
            bool endOfRow = false;
            switch (c) {
            case '\n':
                // A line feed inside quotes stays in the cell as CR LF. Carriage returns are
                // dropped everywhere, so CR LF row ends read like plain line feeds.
                if (state == 1) append("\r\n");
                else {
                    if (state == 2) storeCell();
                    endOfRow = true;
                }
                break;
            case '\r': break;
            case '"':
                if (state == 0) {
                    state = 1;
                } else if (state == 1) {
                    // Inside quotes, a doubled quote is one quote. A single one stores the cell at
                    // once, and state 3 then ignores everything up to the comma.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        append("\"");
                        ++i;
                    } else {
                        storeCell();
                        state = 3;
                    }
                }
                break;
            case ',':
                if (state == 1) {
                    append(",");
                } else {
                    // In state 3 the cell was already stored at the closing quote, so the comma
                    // only advances column.
                    if (state == 0 || state == 2) storeCell();
                    state = 0;
                    ++column;
                }
                break;
            default:
                if (state == 0 || state == 1 || state == 2) {
                    append(text.substr(i, 1));
                    // Only a storing pass moves to state 2; a counting pass stays in state 0,
                    // where nothing is stored anyway.
                    if (state == 0 && store) state = 2;
                }
                break;
            }
            ++i;
            if (endOfRow) {
                ++record;
                ++rows;
                cell.clear();
                // rowLimit is tested after the row is counted, so a limit of 0 or less still reads
                // one row.
                if (rows >= rowLimit) return rows;
                // A further row would go to a data number no type can have:
                // the storing pass reports it as such, and the rows so far
                // are what was read.
                if (record > INT32_MAX && i < text.size()) {
                    if (store) ReportRecordBeyondRange(db, t, record);
                    return rows;
                }
                column = 0;
                state = 0;
            }
        }
    }
    // Counts the rows started. With first = 0 and two rows each ending in a line feed, record is 2
    // and result 3, and the clean end takes it back to 2. The decrement applies only when the scan
    // ends in state 0 at column 0, as right after a line feed.
    std::int64_t result = record - first + 1;
    if (state == 0 && column == 0) --result;
    return static_cast<std::int32_t>(result);
}

}  // namespace runtime

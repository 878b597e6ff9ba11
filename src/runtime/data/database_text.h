// Database types as text: rows of comma-separated cells, UTF-8 with a
// byte-order mark and CR LF line ends. A header row of quoted item names,
// then one row per data record: a numeric cell is its decimal value, a text
// cell its text between double quotes; every cell is followed by a comma.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/data/database.h"

namespace runtime {

// Appends the text of records first .. first + count - 1 of type t. Double
// quotes inside a text (outside its code markers) are written twice, as the
// reader reads them.
void FormatDBTypeText(const Data_DataBase& db, std::string& out, std::int32_t t, std::int32_t first,
                      std::int32_t count);
// Writes that text to `path` (UTF-8; a name inside the game folder); false
// when the name is refused or the file cannot be created.
bool ExportDBTypeToFile(const Data_DataBase& db, const std::string& path, std::int32_t t, std::int32_t first,
                        std::int32_t count);
// Reads rows into records first, first + 1, … of type t (when `store`) and
// returns the row count; 0 (with a report) when the file is missing or its
// name is refused. The file may lie inside an archive.
std::int32_t ImportDBTypeFromFile(Data_DataBase& db, const std::string& path, std::int32_t t, std::int32_t first,
                                  std::int32_t rowLimit, bool store);
// Parses the text the data-file reader holds (up to its first zero byte).
std::int32_t ParseDBTypeText(Data_DataBase& db, std::int32_t t, std::int32_t first, std::int32_t rowLimit, bool store);

}  // namespace runtime

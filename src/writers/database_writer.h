// Writers of the database files: ".dat" (the data-file header, a format
// byte, the type records, an end byte) and ".project" (the type
// descriptions), for the formats 0xC0, 0xC1 and 0xC2, plain or scrambled,
// UTF-8 or a code page. The type record is also what saves embed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/data_file_writer.h"

namespace writers {

struct DBRecordSpec {
    std::vector<std::int32_t> ints;
    std::vector<std::string> texts;
};

enum class DBLead {
    Count,     // the lead value is the item count
    MinusOne,  // -1, then the item count
    Mode,      // `marker` (-2 or below), the name mode, then the item count
};

struct DBTypeSpec {
    DBLead lead = DBLead::Mode;
    std::int32_t marker = -2;
    std::int32_t nameMode = 0;
    std::vector<std::int32_t> codes;
    std::vector<DBRecordSpec> records;  // values written in the order given
};

struct DBTypeInfoSpec {
    std::string typeName, memo;
    std::vector<std::string> itemNames, dataNames;
    std::vector<std::uint8_t> itemBytes;
    std::vector<std::string> itemTexts;
    std::vector<std::vector<std::string>> itemTextLists;
    std::vector<std::vector<std::int32_t>> itemIntLists;
    std::vector<std::int32_t> itemDefaults;
};

struct DataBaseSpec {
    DataFileSpec file;  // header: magic or scrambled, seeds, "U"
    std::uint32_t codePage = 932;  // texts when not UTF-8
    std::uint8_t format = 0xC1;
    std::uint8_t endByte = 0xC1;
    std::vector<DBTypeSpec> types;
    std::vector<DBTypeInfoSpec> infos;
    std::optional<std::int32_t> typeCount, infoCount;  // overrides, for hostile files
};

// One type record (in a ".dat" file or a save).
void WriteDBTypeRecord(DataWriter& w, const DBTypeSpec& type);
std::vector<std::uint8_t> BuildDBDat(const DataBaseSpec& spec);
std::vector<std::uint8_t> BuildDBProject(const DataBaseSpec& spec);

}  // namespace writers

// Fuzz target: the database readers over arbitrary bytes — a ".dat" image
// (seed bytes cleared: the damage rule ends the process by design), a
// ".project" image in both layouts, type records from a save, and the text
// importer (also from a first record the input gives). Every count must be bounded by the bytes there are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/data_file.h"
#include "runtime/data/database.h"
#include "runtime/data/database_text.h"
#include "runtime/data/save_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    std::vector<std::uint8_t> image(data, data + size);
    for (std::size_t seed : {0, 3, 9}) {
        if (seed < image.size()) image[seed] = 0;
    }
    Data_DataBase db;
    SetDataFileImage(image);
    ReadDataBaseDatImage(db, "fuzz", "fuzz.dat");

    for (std::int32_t format : {0xC0, 0xC1}) {
        DBFormatByte = format;
        Data_DataBase project;
        SetDataFileImage(std::vector<std::uint8_t>(data, data + size));
        ReadDataBaseProjectImage(project);
    }

    gSaveDataCursor.Attach(data, static_cast<std::int32_t>(size));
    gSaveDataCursor.utf8 = size > 0 && (data[0] & 1);
    gSaveDataCursor.formatVersion = 100;
    gSaveDataCursor.databaseToSave = true;
    Data_DBType type;
    ReadDBType(type);
    gSaveDataCursor.databaseToSave = false;

    if (!db.types.empty()) {
        std::vector<std::uint8_t> text(data, data + size);
        text.push_back(0);
        SetDataFileImage(std::move(text));
        ParseDBTypeText(db, 0, 0, 100, true);
        FreeDataFile();
    }

    // The importer on its own, into a small type, from a first record the
    // input's first four bytes give (never negative: the command refuses
    // those), so the top of the data-number range is reached too.
    if (size >= 4) {
        const std::int32_t first =
            static_cast<std::int32_t>((std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                       std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24) &
                                      0x7FFFFFFFu);
        Data_DataBase small;
        small.kind = kUserDB;
        Data_DBType type;
        type.itemCodes = {1000, 2000};
        type.records.push_back({{0}, {""}});
        small.types.push_back(type);
        for (bool store : {false, true}) {
            std::vector<std::uint8_t> text(data + 4, data + size);
            text.push_back(0);
            SetDataFileImage(std::move(text));
            ParseDBTypeText(small, 0, first, 100, store);
            FreeDataFile();
        }
    }
    return 0;
}

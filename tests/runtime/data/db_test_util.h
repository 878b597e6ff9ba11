// Database fixtures: a game folder with database files made by the writers.
#pragma once
#include <string>

#include "data_test_util.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/text_conversion.h"
#include "writers/database_writer.h"

namespace data_test {

// A type of three items: numeric 1000, text 2000, numeric 1001.
inline writers::DBTypeSpec ThreeItemType(std::int32_t records = 2) {
    // Record d gets ints {10*d, -d} and text "text" followed by d, so record 2 is {20, -2} and
    // "text2", which keeps every record distinguishable.
    writers::DBTypeSpec type;
    type.codes = {1000, 2000, 1001};
    for (std::int32_t d = 0; d < records; ++d) type.records.push_back({{10 * d, -d}, {"text" + std::to_string(d)}});
    return type;
}

// Every per-item value comes from the index i: byte i+1, default 100+i and name "<name>-item<i>",
// plus one data name per record. For three items the defaults are 100, 101 and 102.
inline writers::DBTypeInfoSpec InfoFor(const std::string& name, std::size_t items, std::size_t records) {
    writers::DBTypeInfoSpec info;
    info.typeName = name;
    info.memo = "memo of " + name;
    for (std::size_t i = 0; i < items; ++i) {
        info.itemNames.push_back(name + "-item" + std::to_string(i));
        info.itemBytes.push_back(static_cast<std::uint8_t>(i + 1));
        info.itemTexts.push_back("it" + std::to_string(i));
        info.itemTextLists.push_back({"a" + std::to_string(i), "b"});
        info.itemIntLists.push_back({static_cast<std::int32_t>(i), 7});
        info.itemDefaults.push_back(static_cast<std::int32_t>(100 + i));
    }
    for (std::size_t d = 0; d < records; ++d) info.dataNames.push_back(name + "-data" + std::to_string(d));
    return info;
}

class DataBaseTest : public GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // Points the runtime at Data/, the folder where PutDataBase writes its files.
        runtime::DataFolder = "Data/";
    }
    // Writes the .dat and .project pair, both built from the same spec.
    void PutDataBase(const std::string& name, const writers::DataBaseSpec& spec) {
        PutBytes("Data/" + name + ".dat", writers::BuildDBDat(spec));
        PutBytes("Data/" + name + ".project", writers::BuildDBProject(spec));
    }
    // Types are named type0, type1 and so on; each has three items, the given number of records,
    // and one data name per record.
    static writers::DataBaseSpec Simple(std::size_t types = 2, std::int32_t records = 2) {
        writers::DataBaseSpec spec;
        for (std::size_t t = 0; t < types; ++t) {
            spec.types.push_back(ThreeItemType(records));
            spec.infos.push_back(InfoFor("type" + std::to_string(t), 3, static_cast<std::size_t>(records)));
        }
        return spec;
    }
};

}  // namespace data_test

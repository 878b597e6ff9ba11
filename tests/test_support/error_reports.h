#pragma once
// What the runtime's error window was asked to show, recorded by an observer
// the tests install in its place (SetErrorWindowObserver), and a database type
// with the items and records a test names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/database.h"

namespace test_support {

struct ErrorReport {
    std::string a, b, c;
    bool operator==(const ErrorReport&) const = default;
};

inline std::vector<ErrorReport>& ErrorReports() {
    static std::vector<ErrorReport> reports;
    return reports;
}

inline void RecordErrorReport(bool, const std::string& a, const std::string& b, const std::string& c) {
    ErrorReports().push_back({a, b, c});
}

// A type of `records` records with the given item codes (below 2000 a number,
// else a text), every value 0 or empty.
inline runtime::Data_DBType DBTypeWithItems(std::vector<std::int32_t> codes, std::int32_t records) {
    runtime::Data_DBType type = runtime::InitDBType();
    type.records.clear();
    type.itemCodes = std::move(codes);
    std::int32_t numeric = 0, text = 0;
    for (std::int32_t code : type.itemCodes) (code < 2000 ? numeric : text)++;
    for (std::int32_t d = 0; d < records; ++d)
        type.records.push_back({std::vector<std::int32_t>(static_cast<std::size_t>(numeric), 0),
                                std::vector<std::string>(static_cast<std::size_t>(text))});
    return type;
}

}  // namespace test_support

// One event command line built from its arguments, indent and texts, for the
// interpreter tests' scripts.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/event_command.h"

namespace test_support {

inline runtime::Data_EventCommand EventLine(std::vector<std::int32_t> args, std::uint8_t indent = 0,
                                            std::vector<std::string> texts = {}) {
    runtime::Data_EventCommand line;
    line.arguments = std::move(args);
    line.indent = indent;
    line.texts = std::move(texts);
    return line;
}

}  // namespace test_support

// The reader of a font's legacy "kern" table (outside data: a game's own
// font files come through it).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host::font_internal {

// The pairs of the table's horizontal format-0 subtables, by glyph index;
// a damaged table gives the pairs read before the damage.
struct KernEntry {
    std::uint16_t left, right;
    std::int16_t value;
};
std::vector<KernEntry> ParseKernTable(std::span<const std::uint8_t> table);

}  // namespace host::font_internal

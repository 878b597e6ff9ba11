// The graphic loading that the presentation floor asks of the map floor's
// loader, which it may not include: one table of calls that start-up
// installs. Until then, and in tests that install nothing, no graphic loads.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

struct GraphicRequests {
    // An uncached graph of `name` (relative to the data folder), or -1;
    // reported unless `quiet`.
    std::int32_t (*loadSingleGraphic)(const std::string& name, bool quiet);
    // The first graph of the cached graphic `name` (relative to the data
    // folder), loaded on first use and reported when missing; -1 when none.
    std::int32_t (*loadCachedGraphic)(const std::string& name);
};

// Installs the table; null puts the empty one back.
void SetGraphicRequests(const GraphicRequests* requests);

std::int32_t LoadSingleGraphic(const std::string& name, bool quiet);
std::int32_t LoadCachedGraphic(const std::string& name);

}  // namespace runtime

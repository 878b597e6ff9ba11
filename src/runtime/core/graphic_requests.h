// The graphic loading that the presentation floor asks of the map floor's
// loader, which it may not include: one table of calls that start-up
// installs. Until then, and in tests that install nothing, no graphic loads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct GraphicRequests {
    // An uncached graph of `name` (relative to the data folder), or -1;
    // reported unless `quiet`.
    std::int32_t (*loadSingleGraphic)(const std::string& name, bool quiet);
    // The first graph of the cached graphic `name` (relative to the data
    // folder), loaded on first use and reported when missing; -1 when none.
    std::int32_t (*loadCachedGraphic)(const std::string& name);
    // An uncached graph of `name` cut into `columns` x `rows`: the whole
    // image's handle (or -1, reported unless `quiet`); `cells` (optional)
    // gets the whole image followed by the cells row by row.
    std::int32_t (*loadDivGraphic)(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells,
                                   bool quiet, const std::string& name);
};

// Installs the table; null puts the empty one back.
void SetGraphicRequests(const GraphicRequests* requests);

std::int32_t LoadSingleGraphic(const std::string& name, bool quiet);
std::int32_t LoadCachedGraphic(const std::string& name);
std::int32_t LoadDivGraphicRequest(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool quiet,
                                   const std::string& name);

}  // namespace runtime

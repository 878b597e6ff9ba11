// The runtime's graphic loading: every image the map and the windows draw
// is read whole from the game folder (loose or archived) into a graph.
// LoadGraphic caches by the exact name and hands out list indexes, never
// handles, so the graphs can be made again after a device loss or a screen
// mode change without telling their users; LoadDivGraphic makes graphs
// that belong to its caller.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime {

// Name -> index into GraphicHandleLists. Names are compared byte for byte:
// two spellings of one file are two entries.
extern std::map<std::string, std::int32_t> GraphicCache;
// Per index: the whole image's graph, then its cells row by row.
extern std::vector<std::vector<std::int32_t>> GraphicHandleLists;
// Per index: the division of the first successful load.
extern std::vector<std::int32_t> GraphicColumnCounts;
extern std::vector<std::int32_t> GraphicRowCounts;

// Loads `name` (relative to the data folder) into the cache, cut into
// `columns` x `rows` cells, or cells of `columns` x `rows` pixels when
// `byCellSize` is 1. True when the name is cached afterwards or empty; a
// name already cached is not read again and keeps its first division.
// With `opaqueNarrow` an image every pixel of which is opaque also gets a
// copy without its alpha where that makes unscaled draws of it, unblended
// or with the key, cheaper and the same (a 16-bit software screen): see
// OpaqueCopyGraph.
bool LoadGraphic(std::int32_t columns, std::int32_t rows, std::int32_t byCellSize, const std::string& name,
                 bool opaqueNarrow = false);
// The copy without alpha of the cache entry's whole image, -1 when it has
// none. It draws as the whole image does at its own size unblended (blend
// mode 0), or with the key in any blend; the cache owns it.
std::int32_t OpaqueCopyGraph(std::int32_t index);
// The cache's entry for `name`, -1 when it has none.
std::int32_t GraphicListIndex(const std::string& name);
// Makes the cached graphs again from their files: mode 0 refills each whole
// image in place (every handle keeps its value), mode 1 deletes and makes
// every handle anew (every index and list length stays). False at the
// first file that cannot be read, after reporting it.
bool ReLoadGraphic(int mode);
// Deletes every cached graph and empties the cache. True.
bool ReleaseAllGraphics();
// An uncached graph of `name`; with `cells` and more than one column or row
// the list is replaced by the whole image followed by its cells. The
// whole image's handle, or -1 (reported unless `quiet`).
std::int32_t LoadDivGraphic(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool quiet,
                            const std::string& name);

}  // namespace runtime

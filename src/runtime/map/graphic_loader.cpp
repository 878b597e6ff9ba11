#include "runtime/map/graphic_loader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/game_path.h"
#include "runtime/data/text_conversion.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace runtime {

std::map<std::string, std::int32_t> GraphicCache;
std::vector<std::vector<std::int32_t>> GraphicHandleLists;
std::vector<std::int32_t> GraphicColumnCounts;
std::vector<std::int32_t> GraphicRowCounts;

namespace {

// Per index: the cell size asked for by a load by cell size (0 x 0 for a
// load by counts), so a reload cuts the same cells.
std::vector<std::pair<std::int32_t, std::int32_t>> g_cellSizes;
// Per index: the opaque image's copy without alpha a load asked for (-1
// for none), or -2 when the load asked and the image did not qualify.
std::vector<std::int32_t> g_opaqueCopies;

const GlobalObjectRegistration kRegistered[] = {
    {"GraphicCache", GraphicCache},
    {"graphic cell sizes", g_cellSizes},
    {"graphic opaque copies", g_opaqueCopies},
    {"GraphicHandleLists", GraphicHandleLists},
    {"GraphicColumnCounts", GraphicColumnCounts},
    {"GraphicRowCounts", GraphicRowCounts},
};

// The file under the data folder read whole; false when the name leaves the
// game folder (refused before any file is opened) or cannot be read.
bool ReadGraphicFile(const std::string& name, std::vector<std::uint8_t>* bytes, std::string* relative) {
    if (ResolveGamePathUtf8(DataFolder + name, *relative) != GamePathError::None) return false;
    return ReadGameFile(*relative, bytes);
}

std::uint32_t To565(std::uint32_t rgb) {
    return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}

// On a 16-bit software screen a graph with alpha keeps four bytes a pixel
// (the colour beside its alpha), and every draw of it reads both; one
// without alpha keeps two, drawn by row copies. An image whose every pixel
// is opaque and none of whose colours falls on the key colour on that
// screen draws the same either way when drawn whole-pixel, unblended or
// with the key (an opaque pixel then takes the blend of a pixel without
// alpha; other draws may round their blends differently), so such draws can
// use a copy made without its alpha. The copy, or -1 when the image does not
// qualify or the screen is not such a screen.
int CreateOpaqueNarrowGraph(const std::vector<std::uint8_t>& bytes) {
    VuDav::LOAD_GRAPH_PARAM param;
    VuDav::InitLoadGraphParam(&param);
    // Without a device every graph is a software image.
    if (VuDav::GraphicsSystemState.DeviceInUse != 0 || VuDav::GetScreenColorBitDepth() != 16) return -1;
    VuDav::BASEIMAGE decoded{};
    if (VuDav::DecodeImageSource(&param.BaseImage, nullptr, bytes.data(), bytes.size(), 1, 0, 0, param.ColorKeyOff,
                                 &decoded, nullptr, nullptr) != 0)
        return -1;
    const VuDav::COLOR_FORMAT& f = decoded.ColorFormat;
    // Only a plain image with an alpha of its own gains anything.
    const bool candidate = f.Kind == VuDav::COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 && f.AlphaWidth != 0 &&
                           decoded.MipCount <= 1 && decoded.CubeFlag == 0;
    VuDav::BASEIMAGE argb{}, opaque{};
    bool ok = candidate && VuDav::CreateARGB8BaseImage(decoded.Width, decoded.Height, &argb) == 0;
    if (ok && VuDav::BlitBaseImage(0, 0, &decoded, &argb) != 0) ok = false;
    VuDav::ReleaseBaseImage(&decoded);
    const std::uint32_t key = To565(param.Setup.TransColor & 0x00FFFFFFu);
    for (int y = 0; ok && y < argb.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(argb.Pixels) + static_cast<std::ptrdiff_t>(y) * argb.Pitch;
        for (int x = 0; x < argb.Width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            if ((v >> 24) != 0xFF || To565(v & 0x00FFFFFFu) == key) {
                ok = false;
                break;
            }
        }
    }
    if (ok && (VuDav::CreateXRGB8BaseImage(argb.Width, argb.Height, &opaque) != 0 ||
               VuDav::BlitBaseImage(0, 0, &argb, &opaque) != 0))
        ok = false;
    if (argb.Pixels) VuDav::ReleaseBaseImage(&argb);
    const int graph = ok ? VuDav::CreateGraphFromBaseImage(&opaque, nullptr, 1, 0) : -1;
    if (opaque.Pixels) VuDav::ReleaseBaseImage(&opaque);
    return graph;
}

// Never asynchronous: the buffer is freed as soon as the call returns.
int CreateGraphFromBytes(const std::vector<std::uint8_t>& bytes, int reCreate, int graph) {
    VuDav::LOAD_GRAPH_PARAM param;
    VuDav::InitLoadGraphParam(&param);
    return VuDav::CreateGraphFromMemoryImageWithParam(&param, reCreate, graph, bytes.data(), bytes.size(), nullptr, 0,
                                                      1, 0, 0);
}

bool EndsWithMovieExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

// Appends the cells of `whole` row by row: cells of `cellSize` when a load
// asked for one (the pixels past the last whole cell belong to none), else
// the image divided by the counts. A division that would give cells
// without a pixel (more cells than pixels) makes no cells, so a count from
// game data cannot ask for more graphs than the image has pixels.
void AppendCells(std::vector<std::int32_t>& list, int whole, std::int32_t columns, std::int32_t rows,
                 std::pair<std::int32_t, std::int32_t> cellSize) {
    if (columns <= 0 || rows <= 0) return;
    int width = 0, height = 0;
    VuDav::QueryGraphSize(whole, &width, &height);
    const int cellWidth = cellSize.first > 0 ? cellSize.first : width / columns;
    const int cellHeight = cellSize.second > 0 ? cellSize.second : height / rows;
    if (cellWidth <= 0 || cellHeight <= 0) return;
    list.reserve(list.size() + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c)
            list.push_back(VuDav::CreateDerivedGraph(c * cellWidth, r * cellHeight, cellWidth, cellHeight, whole));
}

// The opaque copy of the image, or -2 (asked for, none made).
std::int32_t OpaqueCopyOrNone(const std::vector<std::uint8_t>& bytes) {
    const int copy = CreateOpaqueNarrowGraph(bytes);
    return copy >= 0 ? copy : -2;
}

void DeleteList(std::vector<std::int32_t>& list) {
    for (std::int32_t graph : list) VuDav::DeleteGraphHandle(graph);
    list.clear();
}

}  // namespace

std::int32_t OpaqueCopyGraph(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= g_opaqueCopies.size()) return -1;
    const std::int32_t copy = g_opaqueCopies[static_cast<std::size_t>(index)];
    return copy >= 0 ? copy : -1;
}

std::int32_t GraphicListIndex(const std::string& name) {
    const auto it = GraphicCache.find(name);
    return it == GraphicCache.end() ? -1 : it->second;
}

bool LoadGraphic(std::int32_t columns, std::int32_t rows, std::int32_t byCellSize, const std::string& name,
                 bool opaqueNarrow) {
    if (GraphicCache.count(name) != 0 || name.empty()) return true;
    std::vector<std::uint8_t> bytes;
    std::string relative;
    if (!ReadGraphicFile(name, &bytes, &relative)) {
        ShowErrorWindow(true, TranslateUIText(u"■LoadGraphic error:以下のファイルが見つかりません"),
                        FormatUIText(u"■エラー:「%s」が見つかりません\n", (DataFolder + name).c_str()),
                        TranslateUIText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
        return false;
    }
    const int whole = CreateGraphFromBytes(bytes, 0, -1);
    if (whole == -1) {
        if (EndsWithMovieExtension(name))
            ShowErrorWindow(true, TranslateUIText(u"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
        else
            ShowErrorWindow(true, TranslateUIText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                            TranslateUIText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                            name);
        return false;
    }
    std::pair<std::int32_t, std::int32_t> cellSize{0, 0};
    if (byCellSize == 1) {
        int width = 0, height = 0;
        VuDav::QueryGraphSize(whole, &width, &height);
        // A cell size of 0 or less divides nothing.
        cellSize = {columns, rows};
        columns = columns > 0 ? width / columns : 0;
        rows = rows > 0 ? height / rows : 0;
    }
    const auto index = static_cast<std::int32_t>(GraphicHandleLists.size());
    GraphicCache[name] = index;
    GraphicColumnCounts.push_back(columns);
    GraphicRowCounts.push_back(rows);
    GraphicHandleLists.push_back({whole});
    if (g_cellSizes.size() < GraphicHandleLists.size()) g_cellSizes.resize(GraphicHandleLists.size());
    g_cellSizes[static_cast<std::size_t>(index)] = cellSize;
    if (g_opaqueCopies.size() < GraphicHandleLists.size()) g_opaqueCopies.resize(GraphicHandleLists.size(), -1);
    g_opaqueCopies[static_cast<std::size_t>(index)] = opaqueNarrow ? OpaqueCopyOrNone(bytes) : -1;
    AppendCells(GraphicHandleLists.back(), whole, columns, rows, cellSize);
    return true;
}

bool ReLoadGraphic(int mode) {
    for (const auto& [name, index] : GraphicCache) {
        if (name.empty()) continue;
        std::vector<std::uint8_t> bytes;
        std::string relative;
        if (!ReadGraphicFile(name, &bytes, &relative)) {
            ShowErrorWindow(true,
                            FormatUIText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s",
                                         (DataFolder + name).c_str(), name.c_str()),
                            TranslateUIText(u"ファイル読み込みエラー"), "");
            return false;
        }
        const auto slot = static_cast<std::size_t>(index);
        if (slot >= GraphicHandleLists.size() || slot >= GraphicColumnCounts.size() ||
            slot >= GraphicRowCounts.size())
            continue;
        std::vector<std::int32_t>& list = GraphicHandleLists[slot];
        if (mode == 1) {
            DeleteList(list);
            const int whole = CreateGraphFromBytes(bytes, 0, -1);
            list.push_back(whole);
            if (slot < g_opaqueCopies.size() && g_opaqueCopies[slot] != -1) {
                if (g_opaqueCopies[slot] >= 0) VuDav::DeleteGraphHandle(g_opaqueCopies[slot]);
                g_opaqueCopies[slot] = OpaqueCopyOrNone(bytes);
            }
            AppendCells(list, whole, GraphicColumnCounts[slot], GraphicRowCounts[slot],
                        slot < g_cellSizes.size() ? g_cellSizes[slot] : std::pair<std::int32_t, std::int32_t>{});
        } else if (!list.empty()) {
            CreateGraphFromBytes(bytes, 1, list[0]);
            if (slot < g_opaqueCopies.size() && g_opaqueCopies[slot] >= 0)
                CreateGraphFromBytes(bytes, 1, g_opaqueCopies[slot]);
        }
    }
    return true;
}

bool ReleaseAllGraphics() {
    for (std::vector<std::int32_t>& list : GraphicHandleLists) DeleteList(list);
    for (std::int32_t copy : g_opaqueCopies)
        if (copy >= 0) VuDav::DeleteGraphHandle(copy);
    GraphicHandleLists.clear();
    GraphicCache.clear();
    GraphicColumnCounts.clear();
    GraphicRowCounts.clear();
    g_cellSizes.clear();
    g_opaqueCopies.clear();
    return true;
}

std::int32_t LoadDivGraphic(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool quiet,
                            const std::string& name) {
    if (name.empty()) return -1;
    std::vector<std::uint8_t> bytes;
    std::string relative;
    if (!ReadGraphicFile(name, &bytes, &relative)) {
        if (!quiet)
            ShowErrorWindow(true,
                            FormatUIText(u"■ファイル %s (分割 %d,%d)が見つかりません\n", (DataFolder + name).c_str(),
                                         columns, rows),
                            TranslateUIText(u"ファイル読み込みエラー"), "");
        return -1;
    }
    // Outside test play the graph keeps its file as the source it is made
    // again from after a device loss. The file is named from the game
    // folder, as the read above found it: the process's current directory
    // need not be the game folder.
    const int whole = TestPlayMode == 1
                          ? CreateGraphFromBytes(bytes, 0, -1)
                          : VuDav::LoadGraphFromFileW(Utf8ToWide((ExeFolder + relative).c_str()), 1, 0, 0);
    // A quiet load (the icons) skips a file that does not become a graph
    // without a report, as it skips a missing one.
    if (whole == -1 && !quiet)
        ShowErrorWindow(true, FormatUIText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。", name.c_str()), "",
                        GetEventLocationText());
    if (cells != nullptr && (columns > 1 || rows > 1)) {
        cells->clear();
        cells->push_back(whole);
        AppendCells(*cells, whole, columns, rows, {0, 0});
    }
    return whole;
}

}  // namespace runtime

/*
 * Loads, caches and reloads the graphs that pictures show. Each loaded (name, divisions) pair
 * becomes one entry in the parallel arrays of `PictureImages`: a base graph plus the cells derived
 * from it. Every picture showing that pair is handed the same handles, unless it asks for graphs
 * of its own for the image filters. Names a picture gives up are collected in the two release maps
 * and freed once a frame if no other picture shows them. After a device loss or a screen-mode
 * change, the cache is refilled or rebuilt, and the pictures, capture cells, filter copies and
 * screen mask are made again from it.
 */
#include "runtime/presentation/picture_images.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/game_path.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/screen_mask.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_movie.h"

namespace runtime {

// The shared cache. An index into it stays valid only until an `Erase`, which shifts every later
// entry down by one.
PictureImageCache PictureImages;
// Both maps are keyed by the released name. They are filled by `ReleasePictureImageName` and
// emptied by `ReleaseUnusedPictureImages`, so a name given up twice in one frame keeps only the
// last owner.
std::map<std::string, std::int32_t> ReleasedImageNames;
std::map<std::string, std::int32_t> ReleasedImageOwners;

namespace {

// The three globals listed under their names for the global object registry.
const GlobalObjectRegistration kRegistered[] = {
    {"PictureImages", PictureImages},
    {"ReleasedImageNames", ReleasedImageNames},
    {"ReleasedImageOwners", ReleasedImageOwners},
};

// Each byte goes through `unsigned char` before `toupper`, so bytes above 127 in UTF-8 names are
// valid arguments.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Only the last four characters are compared, in any letter case: "clip.Mp4" gives ".MP4" and
// matches, while a name shorter than four characters never does.
bool EndsWithMovieExtension(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string tail = Upper(path.substr(path.size() - 4));
    return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

void ReportLoadError(const std::string& line) {
    ShowErrorWindow(false, TranslateUIText(u"【ピクチャ表示】ファイル読み込みエラー"), line, GetEventLocationText());
}

// The capture graph a keyword names; -1 for a name that is none.
std::int32_t CaptureGraphFor(const std::string& name) {
    // The screenshot keyword maps to capture slot 1 and the map screenshot to slot 0, the same
    // pairing the screen-mode reload uses through `ScreenshotSource`.
    if (name == kScreenshotKeyword) return GameScreenState.captureGraphs[1];
    if (name == kMapScreenshotKeyword) return GameScreenState.captureGraphs[0];
    return -1;
}

// What one load produces before it is stored in the cache or given to a picture.
// `divisionsReported` marks a cut that fell back to 1 x 1, so the picture is given divisions of 1.
struct LoadedImage {
    int base = -1;
    int width = 0, height = 0;
    int usedX = 1, usedY = 1;  // the divisions the cells were cut by
    int cellWidth = 0, cellHeight = 0;
    std::vector<std::int32_t> cells;
    bool divisionsReported = false;
};

// Steps shared by the cached and the private load: the file opened and
// made into a graph, with the reports; -1 on failure.
int LoadBaseGraph(const std::string& name, std::string* pathOut) {
    // The reports show the path under the game data root, while the file is opened through the
    // path resolved under the data folder.
    const std::string shownPath = GameDataRoot + name;
    *pathOut = shownPath;
    // `quiet` only silences the not-found report. A file that opens but cannot be made into a
    // graph is always reported.
    const bool quiet = name.empty() || name == "<<ERROR>>";
    std::string relative;
    // A name that fails to resolve inside the game folder is treated exactly like a missing file.
    if (ResolveGamePathUtf8(DataFolder + name, relative) != GamePathError::None || !GameFileOpens(relative)) {
        if (!quiet) ReportLoadError(FormatUIText(u"%s が見つかりません", shownPath.c_str()));
        return -1;
    }
    int graph = -1;
    // In test play mode 1, non-movie files are read through the game file reader into memory;
    // movies and every other mode load straight from the resolved file.
    if (TestPlayMode == 1 && !EndsWithMovieExtension(shownPath)) {
        std::vector<std::uint8_t> bytes;
        if (ReadGameFile(relative, &bytes)) {
            VuDav::LOAD_GRAPH_PARAM param;
            VuDav::InitLoadGraphParam(&param);
            // Never asynchronous: the bytes go when this returns.
            graph = VuDav::CreateGraphFromMemoryImageWithParam(&param, 0, -1, bytes.data(), bytes.size(), nullptr, 0,
                                                               1, 0, 0);
        }
    } else {
        graph = VuDav::LoadGraphFromFileW(Utf8ToWide(relative.c_str()), 0, 0, 0);
    }
    if (graph == -1)
        ReportLoadError(FormatUIText(
            u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。", shownPath.c_str()));
    return graph;
}

// Cuts `image.base` into cells. More divisions than pixels are reported and
// cut 1 x 1. The product is taken in 64 bits: 65,536 x 65,536 is no small
// number of cells.
void CutCells(LoadedImage& image, std::int32_t divisionsX, std::int32_t divisionsY) {
    // The size is queried again here, so callers need not fill width and height first.
    VuDav::QueryGraphSize(image.base, &image.width, &image.height);
    image.usedX = std::max(divisionsX, 1);
    image.usedY = std::max(divisionsY, 1);
    // The check uses the divisions as passed. Zero or negative divisions are already raised to 1
    // above without a report. Example: 200 divisions across a 100-pixel width is reported and cut
    // 1 x 1.
    if (divisionsX > image.width || divisionsY > image.height) {
        ShowErrorWindow(false,
                        FormatUIText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d",
                                     divisionsX, divisionsY, image.width, image.height),
                        "", GetEventLocationText());
        image.usedX = image.usedY = 1;
        image.divisionsReported = true;
    }
    // Example: a 100 x 50 image cut 4 x 2 gives 25 x 25 cells. Leftover pixels from an uneven
    // division are simply not covered, and a cell is never smaller than 1 pixel.
    image.cellWidth = std::max(image.width / image.usedX, 1);
    image.cellHeight = std::max(image.height / image.usedY, 1);
    image.cells.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(image.usedX) * image.usedY));
    // Cells are pushed row by row, so the cell at column x and row y sits at index y * usedX + x.
    for (int y = 0; y < image.usedY; ++y)
        for (int x = 0; x < image.usedX; ++x)
            image.cells.push_back(VuDav::CreateDerivedGraph(x * image.cellWidth, y * image.cellHeight,
                                                            image.cellWidth, image.cellHeight, image.base));
}

void GiveImage(Picture_State& picture, int base, const std::vector<std::int32_t>& cells, int width, int height,
               int cellWidth, int cellHeight, std::int32_t divisionsX, std::int32_t divisionsY) {
    picture.GraphHandle = base;
    picture.PatternHandles = cells;
    // The cell size the picture had before this image is kept as the start size, because
    // `TurnToCorners` measures the start rectangle with it.
    picture.StartCellWidth = picture.CellWidth;
    picture.StartCellHeight = picture.CellHeight;
    picture.ImageWidth = width;
    picture.ImageHeight = height;
    picture.CellWidth = cellWidth;
    picture.CellHeight = cellHeight;
    picture.ShapeKind = -1;
    picture.ShapeFill = 1;
    picture.DivisionsX = divisionsX;
    picture.DivisionsY = divisionsY;
}

// Each cell goes before its base, and the caller's cell vector is left empty.
void DeleteGraphs(int base, std::vector<std::int32_t>& cells) {
    for (std::int32_t cell : cells) VuDav::DeleteGraphHandle(cell);
    cells.clear();
    VuDav::DeleteGraphHandle(base);
}

// Figures hold their size in the divisions: a reload cuts the frame 3 x 3
// and puts the size back.
void ReloadPicture(Picture_State& picture) {
    // Divisions X and Y are restored after the 3 x 3 load, so a figure's stored size survives the
    // reload.
    if (picture.IsFigure) {
        const std::int32_t w = picture.DivisionsX, h = picture.DivisionsY;
        LoadPictureImage(picture, 3, 3, picture.SourceName);
        picture.DivisionsX = w;
        picture.DivisionsY = h;
    } else {
        LoadPictureImage(picture, picture.DivisionsX, picture.DivisionsY, picture.SourceName);
    }
}

// A private filter copy's graphs, deleted before the picture takes a new
// image; its filters are applied again to the new one.
void DeleteFilterCopy(Picture_State& picture) {
    // Pictures without a private copy have their `PatternHandles` pointing at shared cache cells,
    // and those must not be deleted here.
    if (picture.FilterGraphHandle == -1) return;
    for (std::int32_t graph : picture.PatternHandles) VuDav::DeleteGraphHandle(graph);
    VuDav::DeleteGraphHandle(picture.FilterGraphHandle);
}

int DefaultGraphCount() { return VuDav::GetGraphHandleCount(); }

}  // namespace

// A function-local static built on first use; it starts with the library's graph count, and tests
// may swap in another function.
PictureGraphCalls& PictureLibraryCalls() {
    static PictureGraphCalls calls{&DefaultGraphCount};
    return calls;
}

std::int32_t PictureImageCache::Find(const std::string& name, std::int32_t divisionsX,
                                     std::int32_t divisionsY) const {
    // A linear scan with a case-sensitive name comparison. `RefreshPictureImage` matches names in
    // any case instead.
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name && DivisionsX[i] == divisionsX && DivisionsY[i] == divisionsY)
            return static_cast<std::int32_t>(i);
    return -1;
}

void PictureImageCache::Erase(std::size_t i) {
    if (i >= Names.size()) return;
    // The capture keywords' base graphs are the screen state's, which it
    // deletes itself: only the cells made here go with the entry.
    DeleteGraphs(Names[i].starts_with('<') ? -1 : BaseHandles[i], CellHandles[i]);
    // Every parallel array loses the same index, which keeps all ten of them aligned.
    const auto at = [i](auto& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(i)); };
    at(Names), at(DivisionsX), at(DivisionsY), at(BaseHandles), at(CellHandles), at(MovieFlags), at(Widths),
        at(Heights), at(CellWidths), at(CellHeights);
}

// Erasing from the back means each `Erase` removes the last element, so nothing has to shift.
void PictureImageCache::Clear() {
    while (!Names.empty()) Erase(Names.size() - 1);
}

bool LoadPictureImage(Picture_State& picture, std::int32_t divisionsX, std::int32_t divisionsY,
                      const std::string& name) {
    // A hit skips loading entirely, and the picture takes the shared handles below.
    std::int32_t index = PictureImages.Find(name, divisionsX, divisionsY);
    bool reported = false;
    if (index < 0) {
        LoadedImage image;
        std::string path;
        if (name.starts_with('<')) {
            image.base = CaptureGraphFor(name);
            // A keyword with no capture yet, or a name that is no keyword,
            // has no image: no graph is handed out for it.
            if (image.base < 0 || VuDav::QueryGraphSize(image.base, &image.width, &image.height) != 0) return false;
            path = name;
        } else {
            image.base = LoadBaseGraph(name, &path);
            if (image.base == -1) return false;
        }
        picture.IsMovie = IsMovieFileName(path) ? 1 : 0;
        picture.MovieLoop = -1;
        VuDav::PlayGraphMovie(image.base, 1, 0);
        // Movie setup happens only for a graph that has a movie handle. Later hits on this entry
        // restore only the movie and loop flags, not the time, speed or volume.
        if (VuDav::GetGraphMovieHandle(image.base) != -1) {
            VuDav::SeekGraphMovie(image.base, 0);
            VuDav::PlayGraphMovie(image.base, 1, 0);
            // The master volume is clamped to 0..100, and the cube is taken in 64 bits. Example:
            // master 50 gives quiet 50, 125000 / 100 = 1250, and a volume of 8750; master 100
            // gives 10000 and master 0 gives 0.
            const std::int64_t quiet = 100 - std::clamp(GameScreenState.soundVolumes[0], 0, 100);
            VuDav::SetGraphMovieVolume(static_cast<int>(10000 - quiet * quiet * quiet / 100), image.base);
            // Only the all-lower "_loop." and all-upper "_LOOP." spellings in the path mark a
            // looping movie.
            picture.MovieLoop = (path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos)
                                    ? 1
                                    : 0;
            picture.MovieTime = 0;
            picture.MoviePlaying = 1;
            picture.MovieVolume = 100;
            picture.MovieSpeed = 100;
        }
        CutCells(image, divisionsX, divisionsY);
        // Only a fresh load knows whether the cut fell back to 1 x 1. A cache hit leaves
        // `reported` false.
        reported = image.divisionsReported;
        PictureImages.Names.push_back(name);
        PictureImages.DivisionsX.push_back(divisionsX);
        PictureImages.DivisionsY.push_back(divisionsY);
        PictureImages.BaseHandles.push_back(image.base);
        PictureImages.CellHandles.push_back(std::move(image.cells));
        // Packed like the `MovieFlags` comment: 3 is a looping movie, 1 a movie that plays once.
        PictureImages.MovieFlags.push_back((picture.IsMovie == 1 ? 1 : 0) + (picture.MovieLoop == 1 ? 2 : 0));
        PictureImages.Widths.push_back(image.width);
        PictureImages.Heights.push_back(image.height);
        PictureImages.CellWidths.push_back(image.cellWidth);
        PictureImages.CellHeights.push_back(image.cellHeight);
        index = static_cast<std::int32_t>(PictureImages.Size() - 1);
    }
    const auto i = static_cast<std::size_t>(index);
    GiveImage(picture, PictureImages.BaseHandles[i], PictureImages.CellHandles[i], PictureImages.Widths[i],
              PictureImages.Heights[i], PictureImages.CellWidths[i], PictureImages.CellHeights[i],
              reported ? 1 : divisionsX, reported ? 1 : divisionsY);
    picture.IsMovie = PictureImages.MovieFlags[i] & 1;
    picture.MovieLoop = (PictureImages.MovieFlags[i] >> 1) & 1;
    return true;
}

bool LoadPictureImageUncached(Picture_State& picture, std::int32_t divisionsX, std::int32_t divisionsY,
                              const std::string& name) {
    // Capture keywords have no file to load privately, so a private copy of one always fails here.
    if (name.starts_with('<')) return false;
    LoadedImage image;
    std::string path;
    image.base = LoadBaseGraph(name, &path);
    if (image.base == -1) return false;
    // These graphs are not recorded in the cache, so no cache `Erase` or `Clear` deletes them.
    CutCells(image, divisionsX, divisionsY);
    GiveImage(picture, image.base, image.cells, image.width, image.height, image.cellWidth, image.cellHeight,
              image.divisionsReported ? 1 : divisionsX, image.divisionsReported ? 1 : divisionsY);
    picture.IsMovie = IsMovieFileName(path) ? 1 : 0;
    return true;
}

void RefreshPictureImage(const std::string& name) {
    const std::string key = Upper(name);
    // Scanning down from the end keeps the indices that are still to be visited valid while
    // entries are erased.
    for (std::size_t i = PictureImages.Size(); i-- > 0;)
        if (Upper(PictureImages.Names[i]) == key) PictureImages.Erase(i);
    for (Picture_State& picture : PictureList.Pictures) {
        if (Upper(picture.SourceName) != key) continue;
        // The private copy goes first, because the reload replaces `PatternHandles`, which are the
        // copy's cells. `ReapplyPictureFilters` is then told the copy is lost.
        DeleteFilterCopy(picture);
        // The first matching picture loads the file into a new cache entry, and later pictures
        // with the same divisions hit that entry.
        ReloadPicture(picture);
        ReapplyPictureFilters(picture, true);
    }
}

void ReleasePictureImageName(const std::string& name, std::int32_t owner) {
    ReleasedImageNames[name] = 1;
    ReleasedImageOwners[name] = owner;
}

void ReleaseUnusedPictureImages() {
    for (const auto& [name, flag] : ReleasedImageNames) {
        const auto owner = ReleasedImageOwners.find(name);
        // A name stays in use if another picture shows it. With no owner recorded, any picture
        // showing the name counts, including the one that released it.
        const bool used = std::any_of(PictureList.Pictures.begin(), PictureList.Pictures.end(), [&](const Picture_State& p) {
            return p.SourceName == name && (owner == ReleasedImageOwners.end() || p.Number != owner->second);
        });
        if (used) continue;
        // The entries for every division of the name are freed together.
        for (std::size_t i = PictureImages.Size(); i-- > 0;)
            if (PictureImages.Names[i] == name) PictureImages.Erase(i);
    }
    ReleasedImageNames.clear();
    ReleasedImageOwners.clear();
}

void ReloadPictureGraphics(int mode) {
    for (std::size_t i = 0; i < PictureImages.Size(); ++i) {
        const std::string& name = PictureImages.Names[i];
        // The keywords have no file: their pictures are re-derived from the
        // re-created capture graphs below.
        if (name.starts_with('<')) continue;
        std::string relative;
        const bool resolved = ResolveGamePathUtf8(DataFolder + name, relative) == GamePathError::None;
        // Mode 0 refills each existing base graph from its file, so the handles and cells that
        // pictures hold stay valid. A name that no longer resolves is skipped.
        if (mode == 0) {
            if (resolved) VuDav::ReloadGraphFromFileW(Utf8ToWide(relative.c_str()), PictureImages.BaseHandles[i], 0);
            continue;
        }
        // In every other mode the entry's graphs are deleted and loaded anew. A failed load leaves
        // base -1 with no cells, and the entry stays in the cache.
        DeleteGraphs(PictureImages.BaseHandles[i], PictureImages.CellHandles[i]);
        LoadedImage image;
        image.base = resolved ? VuDav::LoadGraphFromFileW(Utf8ToWide(relative.c_str()), 0, 0, 0) : -1;
        PictureImages.BaseHandles[i] = image.base;
        if (image.base == -1) continue;
        // Cut as the first load cut it, without reporting again.
        const bool tooMany = PictureImages.DivisionsX[i] > PictureImages.Widths[i] ||
                             PictureImages.DivisionsY[i] > PictureImages.Heights[i];
        CutCells(image, tooMany ? 1 : PictureImages.DivisionsX[i], tooMany ? 1 : PictureImages.DivisionsY[i]);
        PictureImages.CellHandles[i] = std::move(image.cells);
        PictureImages.Widths[i] = image.width;
        PictureImages.Heights[i] = image.height;
        PictureImages.CellWidths[i] = image.cellWidth;
        PictureImages.CellHeights[i] = image.cellHeight;
    }
    // Every picture with a movie time of 0 or more is flagged so its movie state is restored.
    for (Picture_State& picture : PictureList.Pictures)
        if (picture.MovieTime >= 0) picture.MovieRestore = 1;
    CaptureScreenImage(99);
    if (mode == 1) {
        // The keyword entries hold graphs that are gone: their cells go with
        // them, and the next show or refresh makes them again.
        for (std::size_t i = PictureImages.Size(); i-- > 0;) {
            const std::string& name = PictureImages.Names[i];
            if (name.starts_with('<')) PictureImages.Erase(i);
        }
        for (Picture_State& picture : PictureList.Pictures) {
            DeleteFilterCopy(picture);
            // Pictures showing a capture keyword are skipped here; their graphs come from the
            // capture slots below.
            if (!picture.SourceName.empty() && !picture.SourceName.starts_with('<')) ReloadPicture(picture);
            if (picture.ScreenshotSource == 1 || picture.ScreenshotSource == 2) {
                picture.GraphHandle = GameScreenState.captureGraphs[picture.ScreenshotSource == 1 ? 0 : 1];
                picture.PatternHandles.clear();
                // Divisions are clamped at 0 and multiplied in 64 bits. Above 10000 cells, or with
                // no capture graph, the picture is left with no cells. Example: 4 x 3 divisions
                // re-derive 12 cells at the stored cell size.
                const std::int64_t cells = static_cast<std::int64_t>(std::max(picture.DivisionsX, 0)) *
                                           std::max(picture.DivisionsY, 0);
                if (picture.GraphHandle >= 0 && cells <= 10000) {
                    for (int y = 0; y < picture.DivisionsY; ++y)
                        for (int x = 0; x < picture.DivisionsX; ++x)
                            picture.PatternHandles.push_back(VuDav::CreateDerivedGraph(
                                x * picture.CellWidth, y * picture.CellHeight, picture.CellWidth, picture.CellHeight,
                                picture.GraphHandle));
                }
            }
            ReapplyPictureFilters(picture, true);
        }
    } else {
        // The cached images were refilled in place; each private copy is
        // made again from them and filtered again.
        for (Picture_State& picture : PictureList.Pictures) ReapplyPictureFilters(picture, false);
    }
    // Called last, after every graph and picture has been rebuilt.
    RestoreScreenMask();
}

}  // namespace runtime

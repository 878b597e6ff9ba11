#include "runtime/map/panorama_fog.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

namespace {

constexpr std::int32_t kImageType = 13;

// The settings of one of the two layers, and how it differs from the other.
struct Layer {
    bool fog;
    LayerRecordSlots slots;
    std::int32_t& number;
    std::int32_t& speedX;
    std::int32_t& speedY;
    std::int32_t& parallax;
    std::string& name;
    std::uint8_t& byName;
    const char16_t* missingByNumber;
    const char16_t* missingByName;
    const char16_t* tooSmall;
};

Layer Panorama() {
    Game_ScreenState& s = GameScreenState;
    return {false,
            kPanoramaSlots,
            s.panoramaSettings[0],
            s.panoramaSettings[1],
            s.panoramaSettings[2],
            s.panoramaValue,
            s.panoramaImage,
            GameSystemState.panoramaReload,
            u"遠景画像%d番に変更されましたが、画像がありません！",
            u"遠景画像が変更されましたが、以下の画像はありません！",
            u"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};
}

Layer Fog() {
    Game_ScreenState& s = GameScreenState;
    return {true,
            kFogSlots,
            s.fogSettings[0],
            s.fogSettings[1],
            s.fogSettings[2],
            s.fogValue,
            s.fogImage,
            GameSystemState.fogReload,
            u"フォグ画像%d番に変更されましたが、画像がありません！",
            u"フォグ画像が変更されましたが、以下の画像はありません！",
            u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t FloorMod(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

std::int64_t Scale() { return ScreenScale >= 2 ? ScreenScale : 1; }

// The whole image's graph of the record's cache entry, -1 when there is none.
int WholeGraph(const std::int32_t* record) {
    const std::int32_t index = record[kLayerGraphicIndex];
    if (index < 0 || static_cast<std::size_t>(index) >= GraphicHandleLists.size()) return -1;
    const auto& list = GraphicHandleLists[static_cast<std::size_t>(index)];
    return list.empty() ? -1 : list[0];
}

void ResetPositions(std::int32_t* record, const Layer& layer) {
    record[layer.slots.drawX] = record[layer.slots.drawY] = 0;
    record[layer.slots.scrollX] = record[layer.slots.scrollY] = 0;
}

// Loads `name` and takes its cache entry and size; false when it cannot.
bool LoadInto(std::int32_t* record, const std::string& name, const Layer& layer) {
    // An opaque panorama or fog covers the screen every frame: it gets a
    // copy without alpha, half the bytes a pixel on a 16-bit screen, for
    // the draws it makes the same (see Draw).
    if (!LoadGraphic(1, 1, 0, name, true)) return false;
    record[kLayerGraphicIndex] = GraphicListIndex(name);
    int w = 2, h = 2;
    if (VuDav::QueryGraphSize(WholeGraph(record), &w, &h) != 0 || w <= 0 || h <= 0) {
        record[kLayerGraphicIndex] = -1;
        return false;
    }
    record[kLayerWidth] = w;
    record[kLayerHeight] = h;
    return record[kLayerGraphicIndex] >= 0;
}

void UpdateScroll(std::int32_t* record, const Layer& layer);

void Change(std::int32_t* record, const Layer& layer) {
    if (!record) return;
    ResetPositions(record, layer);
    record[kLayerGraphicIndex] = -1;
    record[kLayerWidth] = record[kLayerHeight] = 2;
    const std::int32_t n = layer.number;
    if (n == -1) {
        layer.name.clear();
    } else {
        std::string name;
        if (n == -2) {
            name = UnexpandTextCodes(layer.name);
        } else {
            name = GetDBString(SystemDB, kImageType, n, 0);
            layer.speedX = GetDBInt(SystemDB, kImageType, n, 1);
            layer.speedY = GetDBInt(SystemDB, kImageType, n, 2);
            if (GetDBItemCount(SystemDB, kImageType) >= 4) layer.parallax = GetDBInt(SystemDB, kImageType, n, 3);
        }
        if (!name.empty()) {
            if (!LoadInto(record, name, layer)) {
                ShowErrorWindow(true, FormatUIText(layer.missingByNumber, n), name, "");
                layer.name.clear();
                record[kLayerLoadedNumber] = n;
                return;
            }
            layer.name = name;
        }
    }
    record[kLayerLoadedNumber] = layer.number;
    if (layer.number != -1 && record[kLayerGraphicIndex] != -1) UpdateScroll(record, layer);
}

void ApplyByName(std::int32_t* record, const Layer& layer) {
    if (!record) return;
    layer.byName = 0;
    std::string name;
    if (layer.name.find('\n') != std::string::npos) {
        std::string text;
        text.reserve(layer.name.size());
        for (char c : layer.name)
            if (c != '\r') text.push_back(c);
        std::size_t start = 0;
        std::size_t end = text.find('\n');
        name = UnexpandTextCodes(text.substr(0, end));
        std::int32_t* targets[3] = {&layer.speedX, &layer.speedY, &layer.parallax};
        for (std::int32_t* target : targets) {
            if (end == std::string::npos) break;  // the line is missing: the setting stays
            start = end + 1;
            end = text.find('\n', start);
            *target = SettingsLineInt(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (target == &layer.parallax) layer.parallax = std::clamp(layer.parallax, -999, 999);
        }
        layer.name = name;
    } else {
        name = UnexpandTextCodes(layer.name);
    }
    if (name.empty()) {
        layer.number = -1;
        return;
    }
    if (!LoadInto(record, name, layer)) {
        ShowErrorWindow(true, TranslateUIText(layer.missingByName), name, "");
        record[kLayerGraphicIndex] = -1;
        return;
    }
    const std::int64_t vw = ScreenWidth / Scale(), vh = ScreenHeight / Scale();
    if (record[kLayerWidth] < vw || record[kLayerHeight] < vh) {
        ShowErrorWindow(true,
                        FormatUIText(layer.tooSmall, record[kLayerWidth], record[kLayerHeight], static_cast<int>(vw),
                                     static_cast<int>(vh)),
                        name, TranslateUIText(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
    }
    ResetPositions(record, layer);
    layer.number = -2;
    record[kLayerLoadedNumber] = -2;
}

// One axis of the scroll: the step added to the accumulator, the wrap by
// whole images, the draw position. The draw position is the floor modulo,
// so a parallax on a scrolled display or a leftward speed above one image a
// frame never makes it negative; the accumulator is brought back by whole
// images either way (and to within one image when the offsets would carry
// it past the int range), so it cannot drift.
void ScrollAxis(std::int32_t* record, int scrollSlot, int drawSlot, std::int64_t step, std::int64_t offset,
                std::int64_t shake, std::int64_t size8) {
    std::int64_t scroll = static_cast<std::int64_t>(record[scrollSlot]) + FloorMod(step, size8) + size8;
    const std::int64_t t = scroll + offset + shake + size8;
    const std::int64_t m = FloorMod(t, size8);
    if (t > size8 || t < 0) scroll -= t - m;
    if (scroll != Clamp32(scroll)) scroll = FloorMod(scroll, size8);
    record[scrollSlot] = static_cast<std::int32_t>(scroll);
    record[drawSlot] = static_cast<std::int32_t>(m);
}

void UpdateScroll(std::int32_t* record, const Layer& layer) {
    if (!record || layer.number == -1 || record[kLayerGraphicIndex] == -1) return;
    const std::int64_t w8 = 8 * static_cast<std::int64_t>(std::max(1, record[kLayerWidth]));
    const std::int64_t h8 = 8 * static_cast<std::int64_t>(std::max(1, record[kLayerHeight]));
    const std::int64_t f = std::max(1, FrameFactor);
    const std::int64_t dx = layer.fog ? layer.speedX / f : f * layer.speedX;
    const std::int64_t dy = layer.fog ? layer.speedY / f : f * layer.speedY;
    const std::int64_t p = layer.parallax;
    const std::int64_t ox = p != 0 ? (-2 * static_cast<std::int64_t>(MapState.displayX)) / p : 0;
    const std::int64_t oy = p != 0 ? (-2 * static_cast<std::int64_t>(MapState.displayY)) / p : 0;
    // The shake counts pixels but is added to eighths as it is.
    ScrollAxis(record, layer.slots.scrollX, layer.slots.drawX, dx, ox, MapState.screenShakeX, w8);
    ScrollAxis(record, layer.slots.scrollY, layer.slots.drawY, dy, oy, MapState.screenShakeY, h8);
}

// The zoomed mapping of one coordinate.
std::int64_t Zoomed(std::int64_t q, std::int64_t focus) {
    const std::int64_t s = Scale();
    const double z = static_cast<double>(q) * static_cast<double>(s) +
                     static_cast<double>(q - focus) * (static_cast<double>(MapState.zoom) - 100.0) * static_cast<double>(s) / 100.0;
    return Clamp32(static_cast<std::int64_t>(std::clamp(z, -2147483648.0, 2147483647.0)));
}

void Draw(std::int32_t* record, const Layer& layer) {
    if (!record) return;
    // A name waiting to be loaded replaces whatever the number says; loading
    // the number first would overwrite that name with the number's file
    // (a map given its panorama by name, entered from a map with one by
    // number) or try to load the settings text as a file (entered from one
    // by name).
    if (layer.byName) ApplyByName(record, layer);
    else if (record[kLayerLoadedNumber] != layer.number) Change(record, layer);
    if (layer.number == -1 || record[kLayerGraphicIndex] == -1) return;
    const int whole = WholeGraph(record);
    if (whole == -1) return;
    if (!layer.fog) {
        if (SoftModeFlag == 0) VuDav::SetBlendMode(0, 255);
        else if (SoftModeFlag == 1) VuDav::SetBlendMode(1, 254);
    } else {
        const int a = std::clamp(GameScreenState.fogSettings[4], 0, std::max(0, 255 - SoftModeFlag));
        const std::int32_t kind = GameScreenState.fogSettings[3];
        VuDav::SetBlendMode(kind <= 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 3 : 4, a);
    }
    const int trans = layer.fog ? 1 : 0;
    const int w = record[kLayerWidth], h = record[kLayerHeight];
    if (static_cast<std::int64_t>(MapState.zoom) * Scale() == 100) {
        const int px = record[layer.slots.drawX] / 8, py = record[layer.slots.drawY] / 8;
        // At its own size the opaque copy draws the same unblended, and in
        // any blend with the key (the fog's), where an opaque pixel of the
        // whole image is drawn as a pixel without alpha is.
        const int copy =
            layer.fog || SoftModeFlag == 0 ? OpaqueCopyGraph(record[kLayerGraphicIndex]) : -1;
        const int graph = copy != -1 ? copy : whole;
        VuDav::DrawGraphPart(px, py, 0, 0, w - px, h - py, graph, trans, 0, 0);
        VuDav::DrawGraphPart(0, 0, w - px, h - py, px, py, graph, trans, 0, 0);
        VuDav::DrawGraphPart(0, py, w - px, 0, px, h - py, graph, trans, 0, 0);
        VuDav::DrawGraphPart(px, 0, 0, h - py, w - px, py, graph, trans, 0, 0);
        return;
    }
    for (int slot : {layer.slots.drawX, layer.slots.drawY})
        if (record[slot] >= 4 && record[slot] <= 7) record[slot] = 8;
    const int px = record[layer.slots.drawX] / 8, py = record[layer.slots.drawY] / 8;
    const std::int64_t fx = MapState.zoomX, fy = MapState.zoomY;
    struct Part {
        int srcX, srcY, width, height, atX, atY;
    };
    const Part parts[4] = {{0, 0, w - px, h - py, px, py},
                           {w - px, h - py, px, py, 0, 0},
                           {w - px, 0, px, h - py, 0, py},
                           {0, h - py, w - px, py, px, 0}};
    for (const Part& part : parts) {
        if (part.width <= 0 || part.height <= 0) continue;
        const int derived = VuDav::CreateDerivedGraph(part.srcX, part.srcY, part.width, part.height, whole);
        if (derived == -1) continue;
        VuDav::DrawGraphStretched(Clamp32(Zoomed(part.atX, fx)), Clamp32(Zoomed(part.atY, fy)),
                                  Clamp32(Zoomed(static_cast<std::int64_t>(part.atX) + part.width, fx)),
                                  Clamp32(Zoomed(static_cast<std::int64_t>(part.atY) + part.height, fy)), derived, trans);
        VuDav::DeleteGraphHandle(derived);
    }
}

}  // namespace

std::int32_t SettingsLineInt(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    std::int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (line[i] - '0'), std::int64_t{1} << 32);
    return Clamp32(negative ? -value : value);
}

void ChangePanorama(std::int32_t* record) { Change(record, Panorama()); }
void ChangeFog(std::int32_t* record) { Change(record, Fog()); }
void ApplyPanoramaByName(std::int32_t* record) { ApplyByName(record, Panorama()); }
void ApplyFogByName(std::int32_t* record) { ApplyByName(record, Fog()); }
void UpdatePanoramaScroll(std::int32_t* record) { UpdateScroll(record, Panorama()); }
void UpdateFogScroll(std::int32_t* record) { UpdateScroll(record, Fog()); }
void DrawPanorama(std::int32_t* record) { Draw(record, Panorama()); }
void DrawFog(std::int32_t* record) { Draw(record, Fog()); }

// The frame's and the system variables' calls reach the scene's records.
void ChangePanorama() {
    NoteShellStep("ChangePanorama");
    ChangePanorama(PanoramaDrawRecord);
}
void ChangeFog() {
    NoteShellStep("ChangeFog");
    ChangeFog(FogDrawRecord);
}
void UpdatePanoramaScroll() {
    NoteShellStep("UpdatePanoramaScroll");
    UpdatePanoramaScroll(PanoramaDrawRecord);
}
void UpdateFogScroll() {
    NoteShellStep("UpdateFogScroll");
    UpdateFogScroll(FogDrawRecord);
}

}  // namespace runtime

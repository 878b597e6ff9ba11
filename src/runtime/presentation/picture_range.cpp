#include "runtime/presentation/picture_range.h"

#include <algorithm>
#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/state/character_access.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

namespace {

PictureEventLocationSource g_location = nullptr;
PictureEffectService g_effect = nullptr;
PictureFilterService g_filter = nullptr;

// Back to the cached image: the private filtered copy and its cells go, and
// the filters with them.
void DropImageCopy(Picture_State& p) {
    if (p.FilterGraphHandle == -1) return;
    for (std::int32_t graph : p.PatternHandles) VuDav::DeleteGraphHandle(graph);
    VuDav::DeleteGraphHandle(p.FilterGraphHandle);
    p.GraphHandle = p.UnfilteredGraphHandle;
    p.PatternHandles = p.UnfilteredPatternHandles;
    p.FilterGraphHandle = p.UnfilteredGraphHandle = -1;
    p.FilterRecords.clear();
}

// An erase without frames, delay or colour change left: the picture goes at
// once, its name kept for the frame's release. A picture already fading out
// is left to its fade.
void EraseAtOnce(Picture_State& p) {
    if (p.EraseAtEnd) return;
    p.FramesLeft = p.FramesTotal = 0;
    p.StartColour = p.TargetColour;
    // Colour 0 packs components of 0: each offset (0 - 100) * 2.55.
    p.TargetColour = {-254, -254, -254};
    p.EraseAtEnd = 1;
    DropImageCopy(p);
    p.Erased = 1;
    p.GraphHandle = p.PreviousGraphHandle = 0;
}

void ReportListFull(std::int64_t number) {
    ShowErrorWindow(false, TranslateUIText(u"[ピクチャ表示] ピクチャの数が32767枚に達したため、これ以上作れません"),
                    std::to_string(number), GetEventLocationText());
}

}  // namespace

void SetPictureEventLocationSource(PictureEventLocationSource source) { g_location = source; }

std::array<std::int32_t, 4> PictureEventLocation() {
    std::array<std::int32_t, 4> at{Characters().CurrentMap(), -1, -1, -1};
    if (g_location != nullptr) g_location(&at[1], &at[2], &at[3]);
    return at;
}

void SetPictureEffectService(PictureEffectService service) { g_effect = service; }

void SetPictureFilterService(PictureFilterService service) { g_filter = service; }

void ApplyPictureFilterAgain(Picture_State& picture, const std::vector<std::int32_t>& record) {
    if (g_filter != nullptr) g_filter(picture, record);
}

void ApplyPictureRange(std::int32_t first, std::int32_t last, std::int32_t kind, std::int32_t p1, std::int32_t p2,
                       std::int32_t p3, std::int32_t duration) {
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    if (kind == kPictureRangeMaskOn || kind == kPictureRangeMaskOff) {
        for (std::size_t i = PictureList.FindPictureIndex(first); i < pictures.size(); ++i)
            if (pictures[i].Number >= first && pictures[i].Number <= last)
                pictures[i].UseScreenMask = kind == kPictureRangeMaskOn ? 1 : 0;
        return;
    }
    if (kind == kPictureRangeCopy || kind == kPictureRangeMove) {
        CopyPictureRange(first, last, p1, kind == kPictureRangeMove);
        return;
    }
    for (std::size_t i = PictureList.FindPictureIndex(first); i < pictures.size(); ++i) {
        if (pictures[i].Number > last) break;
        if (pictures[i].Number >= first && g_effect != nullptr) g_effect(pictures[i], kind, p1, p2, p3, duration);
    }
}

void CopyPictureRange(std::int32_t first, std::int32_t last, std::int32_t source, bool move) {
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    if (pictures.empty()) return;
    const std::size_t s = std::min(PictureList.FindPictureIndex(source), pictures.size() - 1);
    if (pictures[s].Number != source) return;
    Picture_State copy = pictures[s];
    if (move) EraseAtOnce(pictures[s]);
    const std::array<std::int32_t, 4> location = PictureEventLocation();
    // A range given last first is the same range: the numbers run upward
    // from its lower end, so every insertion keeps the list sorted.
    if (last < first) std::swap(first, last);
    std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    std::int64_t k = 0;
    std::size_t i = PictureList.FindPictureIndex(first);
    i = i > 0 ? i - 1 : 0;
    while (count > 0 && i <= pictures.size()) {
        const std::int64_t number = first + k;
        const bool replaces = i < pictures.size() && pictures[i].Number == number;
        const bool inserts = replaces || i == pictures.size() || pictures[i].Number > last || pictures[i].Number >= first;
        if (!inserts) {
            ++i;
            continue;
        }
        // A list as long as a save can carry: the rest of the range is cut,
        // reported once.
        if (pictures.size() >= kMaxPictureRecords) {
            ReportListFull(number);
            return;
        }
        if (replaces) EraseAtOnce(pictures[i]);
        pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), copy);
        Picture_State& inserted = pictures[i];
        inserted.Number = static_cast<std::int32_t>(number);
        if (copy.FilterGraphHandle != -1) {
            // The filtered image is the source's own; the copy starts from
            // the shared image and filters a copy of its own.
            inserted.GraphHandle = inserted.UnfilteredGraphHandle;
            inserted.PatternHandles = inserted.UnfilteredPatternHandles;
            inserted.FilterGraphHandle = -1;
            for (const std::vector<std::int32_t>& record : copy.FilterRecords) ApplyPictureFilterAgain(inserted, record);
        }
        inserted.ShownBy = location;
        ++k;
        --count;
        i += replaces ? 2 : 1;
    }
}

}  // namespace runtime

#include "runtime/presentation/picture_range.h"

#include <algorithm>
#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/state/character_access.h"

namespace runtime {

namespace {

PictureEventLocationSource g_location = nullptr;

void ReportListFull(std::int64_t number) {
    ShowErrorWindow(false, TranslateUIText(u"[ピクチャ表示] ピクチャの数が32767枚に達したため、これ以上作れません"),
                    std::to_string(number), GetEventLocationText());
}

// A show over first..last: the range warning, then each number's record
// found or made by position (an insertion may move every record), shown by
// `show` and marked with the location; the samples rebuilt at the end.
template <typename Show>
void ShowOverRange(std::int32_t first, std::int32_t last, Show show) {
    const std::int64_t span = static_cast<std::int64_t>(last) - first;
    if (span > 9999 || span < -9999)
        ShowErrorWindow(false,
                        TranslateUIText(
                            u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                        std::to_string(first) + " - " + std::to_string(last), GetEventLocationText());
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    const std::array<std::int32_t, 4> location = PictureEventLocation();
    const std::size_t pos = PictureList.FindPictureIndex(first);
    for (std::int64_t k = 0; k <= span; ++k) {
        const std::size_t i = pos + static_cast<std::size_t>(k);
        const std::int64_t number = first + k;
        if (i >= pictures.size() || pictures[i].Number != number) {
            // A list as long as a save can carry: the rest of the range is
            // cut, reported once.
            if (pictures.size() >= kMaxPictureRecords) {
                ReportListFull(number);
                break;
            }
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), Picture_State());
            pictures[i].Number = static_cast<std::int32_t>(number);
        }
        show(pictures[i]);
        pictures[i].ShownBy = location;
    }
    PictureList.RebuildSamples();
}

}  // namespace

void ShowPictureCommand(std::int32_t first, std::int32_t last, const PictureShowArguments& arguments,
                        bool windowFrame) {
    PictureShowArguments shown = arguments;
    shown.kind = windowFrame ? kPictureKindFigure : kPictureKindImage;
    ShowOverRange(first, last, [&shown](Picture_State& picture) { ShowPicture(picture, shown); });
}

void ShowPictureCornersCommand(std::int32_t first, std::int32_t last, const PictureCornerArguments& arguments) {
    ShowOverRange(first, last, [&arguments](Picture_State& picture) { ShowPictureCorners(picture, arguments); });
}

void ShowTextPictureCommand(std::int32_t first, std::int32_t last, const PictureTextArguments& arguments) {
    ShowOverRange(first, last, [&arguments](Picture_State& picture) { ShowTextPicture(picture, arguments); });
}

PictureEventLocationSource SetPictureEventLocationSource(PictureEventLocationSource source) {
    return std::exchange(g_location, source);
}

std::array<std::int32_t, 4> PictureEventLocation() {
    std::array<std::int32_t, 4> at{Characters().CurrentMap(), -1, -1, -1};
    if (g_location != nullptr) g_location(&at[1], &at[2], &at[3]);
    return at;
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
        if (pictures[i].Number >= first) ApplyPictureEffect(pictures[i], kind, p1, p2, p3, duration);
    }
}

void CopyPictureRange(std::int32_t first, std::int32_t last, std::int32_t source, bool move) {
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    if (pictures.empty()) return;
    const std::size_t s = std::min(PictureList.FindPictureIndex(source), pictures.size() - 1);
    if (pictures[s].Number != source) return;
    Picture_State copy = pictures[s];
    if (move) ErasePicture(pictures[s], 0, 0, 0);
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
        if (replaces) ErasePicture(pictures[i], 0, 0, 0);
        pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), copy);
        Picture_State& inserted = pictures[i];
        inserted.Number = static_cast<std::int32_t>(number);
        if (copy.FilterGraphHandle != -1) {
            // The filtered image is the source's own; the copy starts from
            // the shared image and filters a copy of its own.
            inserted.GraphHandle = inserted.UnfilteredGraphHandle;
            inserted.PatternHandles = inserted.UnfilteredPatternHandles;
            inserted.FilterGraphHandle = -1;
            for (const std::vector<std::int32_t>& record : copy.FilterRecords) ApplyPictureFilter(inserted, record);
        }
        inserted.ShownBy = location;
        ++k;
        --count;
        i += replaces ? 2 : 1;
    }
}

}  // namespace runtime

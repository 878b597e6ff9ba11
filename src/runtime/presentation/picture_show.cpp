/*
 * Applies a show command to one picture record; a show with a delay is queued instead. Otherwise
 * the record is reset, its divisions checked, its position worked out with the map scroll, and its
 * image or figure loaded. Its running transition is then frozen at the current values and the new
 * targets set from the arguments. The helpers parse name prefixes, interpolate transition values
 * and hold derived integers to the int range. The map scroll source is module state installed by
 * the map and read both here and through ReadPictureMapScroll.
 */
#include "runtime/presentation/picture_show.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/graph_movie.h"

namespace runtime {

namespace {

// The installed scroll source; while it is null no scroll is added or taken away.
MapScrollSource g_mapScroll = nullptr;

// Clamps a 64-bit result into the int32 range, so sums and differences of two ints cannot wrap.
std::int32_t HeldToInt(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Truncated toward zero and held to the int range (NaN gives 0).
std::int32_t TruncToInt(double v) {
    // Only NaN compares unequal to itself.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The leading decimal integer at `pos` (an optional sign, then digits; none
// is 0), held to the int range; `pos` moves past what was read.
std::int64_t LeadingInt(const std::string& text, std::size_t& pos) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        // A sign counts only when a digit follows it, so "-x" leaves pos on the '-' and yields 0.
        const bool digitFollows = pos + 1 < text.size() && text[pos + 1] >= '0' && text[pos + 1] <= '9';
        if (digitFollows) negative = text[pos++] == '-';
    }
    std::int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The value saturates at INT32_MAX, so a negative result is at least -2147483647.
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), std::numeric_limits<std::int32_t>::max());
        ++pos;
    }
    return negative ? -value : value;
}

// A non-fatal error window with the current event location.
void Report(const std::string& first, const std::string& second) {
    ShowErrorWindow(false, first, second, GetEventLocationText());
}

struct AnchorOffset {
    std::int32_t x, y;
};
// The anchor point's offset from a cell's top-left corner; 1 is the middle, so a 10 by 7 cell
// gives (5, 3) after integer division, and unknown codes give (0, 0).
AnchorOffset OffsetOfAnchor(std::int32_t anchor, std::int32_t w, std::int32_t h) {
    switch (anchor) {
        case 1: return {w / 2, h / 2};
        case 2: return {0, h};
        case 3: return {w, 0};
        case 4: return {w, h};
        case 5: return {w / 2, 0};
        case 6: return {w / 2, h};
        default: return {0, 0};
    }
}

// One byte of the packed colour, where 100 is neutral: 100 gives 0, 200 gives 255 and 0 gives
// -255; the default 0x646464 yields zero offsets in all three channels.
std::int32_t ColourOffset(std::int32_t packed, int shift) { return TruncToInt((((packed >> shift) & 0xFF) - 100) * 2.55); }

void SetColour(std::array<std::int32_t, 3>& colour, std::int32_t packed) {
    colour = {ColourOffset(packed, 16), ColourOffset(packed, 8), ColourOffset(packed, 0)};
}

// A "<CUT/X a-b/Y c-d>name" prefix: the cut is noted and the name after the
// prefix returned. Missing numbers count as 0.
std::string TakeCutPrefix(Picture_State& picture, const std::string& name) {
    // Reading starts after the six characters of "<CUT/X". For "<CUT/X10-50/Y0-20>a.png" this
    // gives CutX 10, CutWidth 40, CutY 0, CutHeight 20 and the name "a.png".
    std::size_t pos = 6;
    const std::int64_t a = LeadingInt(name, pos);
    if (pos < name.size() && name[pos] == '-') ++pos;
    const std::int64_t b = LeadingInt(name, pos);
    if (name.compare(pos, 2, "/Y") == 0) pos += 2;
    const std::int64_t c = LeadingInt(name, pos);
    if (pos < name.size() && name[pos] == '-') ++pos;
    const std::int64_t d = LeadingInt(name, pos);
    const std::size_t close = name.find('>', pos);
    picture.CutX = HeldToInt(a);
    picture.CutWidth = HeldToInt(b - a);
    picture.CutY = HeldToInt(c);
    picture.CutHeight = HeldToInt(d - c);
    picture.CutOn = 1;
    // Without a closing '>' the remaining name is empty.
    return close == std::string::npos ? std::string() : name.substr(close + 1);
}

// Keeps the cut inside one cell: a corner of 0 or more, a size of 1 or more.
void ClampCut(Picture_State& p) {
    // For a 32-wide cell with CutX 10 and CutWidth 40, the width is held to 22 and the cell itself
    // narrows to 22.
    p.CutX = std::clamp(p.CutX, 0, std::max(p.CellWidth - 1, 0));
    p.CutY = std::clamp(p.CutY, 0, std::max(p.CellHeight - 1, 0));
    p.CutWidth = std::clamp(p.CutWidth, 1, std::max(p.CellWidth - p.CutX, 1));
    p.CutHeight = std::clamp(p.CutHeight, 1, std::max(p.CellHeight - p.CutY, 1));
    p.CellWidth = std::min(p.CutWidth, p.CellWidth);
    p.CellHeight = std::min(p.CutHeight, p.CellHeight);
}

// Step 5 for an image: false when the picture is to be erased.
bool ShowImage(Picture_State& picture, const PictureShowArguments& a, std::string& name) {
    // Shorter names are taken as plain names even when they begin with "<CUT/X".
    if (name.starts_with("<CUT/X") && name.size() >= 14) name = TakeCutPrefix(picture, name);
    if (name.starts_with(kScreenshotKeyword)) {
        // The capture marks the picture's source; the cached image under that name is refreshed
        // only when the capture succeeds.
        picture.ScreenshotSource = 2;
        if (CaptureScreenImage(2)) RefreshPictureImage(name);
    }
    if (!LoadPictureImage(picture, a.divisionsX, a.divisionsY, name)) return false;
    // The clamp runs after the load, against the cell size as it stands then.
    if (picture.CutOn) ClampCut(picture);
    return true;
}

// Step 5 for a figure: false when the picture is to be erased.
bool ShowFigure(Picture_State& picture, const std::string& name) {
    // A figure never keeps four-corner placement.
    picture.CornerMode = 0;
    // A name without '<' is an image loaded as a 3 by 3 grid.
    if (!name.starts_with('<')) return LoadPictureImage(picture, 3, 3, name);
    // Whether "FRAME" anywhere in the name makes the shape unfilled; lines and gradients ignore
    // it.
    bool frameHonoured = true;
    if (name.starts_with("<SQUARE>")) {
        picture.ShapeKind = 0;
    } else if (name.starts_with("<LINE>")) {
        picture.ShapeKind = 1;
        frameHonoured = false;
    } else if (name.starts_with("<CIRCLE>")) {
        picture.ShapeKind = 2;
    } else if (name.starts_with("<TRI-")) {
        picture.ShapeKind = 3;
        static const char* const kDirections[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
        bool known = false;
        // DOWN, LEFT, RIGHT and UP give ShapeParam 1 to 4; an unknown direction is reported but
        // the triangle still shows with ShapeParam unchanged.
        for (int i = 0; i < 4; ++i)
            if (name.compare(5, std::string(kDirections[i]).size(), kDirections[i]) == 0) {
                picture.ShapeParam = i + 1;
                known = true;
            }
        if (!known)
            Report(TranslateUIText(u"[ピクチャ表示] <TRI-?" u"?" u"?>で入力可能な?" u"?" u"?は DOWN,LEFT,RIGHT,UP のみです"), name);
    } else if ((name.starts_with("<GRADX-") || name.starts_with("<GRADY-")) && name.size() == 15) {
        picture.ShapeKind = name[5] == 'X' ? 4 : 5;
        const std::string digits = name.substr(7, 3) + name.substr(11, 3);
        std::size_t pos = 0;
        picture.ShapeParam = HeldToInt(LeadingInt(digits, pos));
        frameHonoured = false;
    } else {
        // An unknown shape is reported and the picture erased.
        Report(TranslateUIText(u"[ピクチャ表示]対応する図形モードがありません　＞　") + name,
               TranslateUIText(u"選択例一覧=>[<SQUARE><LINE><TRI-?" u"?>(?" u"?=UP/DOWN/LEFT/RIGHT) "
                               u"<CIRCLE><GRADX-999-000><GRADY-911-119>]"));
        return false;
    }
    if (frameHonoured && name.find("FRAME") != std::string::npos) picture.ShapeFill = 0;
    return true;
}

// Linear interpolation with left frames remaining: target 100, start 0, 30 of 60 left gives 50; a
// total of 0 counts as 1.
double InEffect(double target, double start, std::int32_t left, std::int32_t total) {
    return (start - target) * left / std::max(total, 1) + target;
}

// The value of a transition at t of T frames in integer arithmetic.
std::int32_t IntInEffect(std::int32_t target, std::int32_t start, std::int32_t t, std::int32_t total) {
    // In 64 bits with the division truncating toward zero: target 90, start 0, t 1, total 3 gives
    // -30 + 90 = 60.
    return HeldToInt((static_cast<std::int64_t>(start) - target) * t / std::max(total, 1) + target);
}

// Turns a four-corner picture back into a positioned one: each corner is fixed at its value
// mid-transition (or its target when done), and the position's start and target become the
// corners' mean, e.g. corner x values 0, 100, 100, 0 give 50.
void LeaveCornerMode(Picture_State& p) {
    p.CornerMode = 0;
    double sumX = 0, sumY = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (p.FramesLeft > 0) {
            p.StartCornerX[i] = TruncToInt(InEffect(p.TargetCornerX[i], p.StartCornerX[i], p.FramesLeft, p.FramesTotal));
            p.StartCornerY[i] = TruncToInt(InEffect(p.TargetCornerY[i], p.StartCornerY[i], p.FramesLeft, p.FramesTotal));
        } else {
            p.StartCornerX[i] = p.TargetCornerX[i];
            p.StartCornerY[i] = p.TargetCornerY[i];
        }
        sumX += p.StartCornerX[i];
        sumY += p.StartCornerY[i];
    }
    p.TargetX = p.StartX = sumX / 4;
    p.TargetY = p.StartY = sumY / 4;
}

void FreezeTransition(Picture_State& p) {
    // FrameFactor frames (at least 1) are taken off first, with -1 as the floor, so t is the count
    // left after this step.
    p.FramesLeft = std::max(HeldToInt(static_cast<std::int64_t>(p.FramesLeft) - std::max(FrameFactor, 1)), -1);
    const std::int32_t t = p.FramesLeft, total = std::max(p.FramesTotal, 1);
    const bool running = t >= 1;
    // Still running: the values now on screen become the new starts, so the next targets are
    // approached from there; pattern, opacity and blend keep their starts.
    if (running) {
        if (p.CornerMode) {
            for (std::size_t i = 0; i < 4; ++i) {
                p.StartCornerX[i] = TruncToInt(InEffect(p.TargetCornerX[i], p.StartCornerX[i], t, total));
                p.StartCornerY[i] = TruncToInt(InEffect(p.TargetCornerY[i], p.StartCornerY[i], t, total));
            }
        } else {
            p.StartX = TruncToInt(InEffect(p.TargetX, p.StartX, t, total));
            p.StartY = TruncToInt(InEffect(p.TargetY, p.StartY, t, total));
        }
        p.StartZoomX = InEffect(p.TargetZoomX, p.StartZoomX, t, total);
        p.StartZoomY = InEffect(p.TargetZoomY, p.StartZoomY, t, total);
        p.StartAngle = IntInEffect(p.TargetAngle, p.StartAngle, t, total);
        for (std::size_t i = 0; i < 3; ++i) p.StartColour[i] = IntInEffect(p.TargetColour[i], p.StartColour[i], t, total);
    } else {
        // Finished: each start takes its target, including the values not interpolated above.
        p.StartPattern = p.TargetPattern;
        p.StartOpacity = p.TargetOpacity;
        p.StartBlend = p.TargetBlend;
        if (p.CornerMode) {
            p.StartCornerX = p.TargetCornerX;
            p.StartCornerY = p.TargetCornerY;
        } else {
            p.StartX = p.TargetX;
            p.StartY = p.TargetY;
        }
        p.StartZoomX = p.TargetZoomX;
        p.StartZoomY = p.TargetZoomY;
        p.StartAngle = p.TargetAngle;
        p.StartColour = p.TargetColour;
    }
    p.StartAnchor = p.TargetAnchor;
}

}  // namespace

void SetPictureMapScrollSource(MapScrollSource source) { g_mapScroll = source; }

bool ReadPictureMapScroll(std::int32_t* x, std::int32_t* y) {
    if (g_mapScroll == nullptr) return false;
    g_mapScroll(x, y);
    return true;
}

void ShowPicture(Picture_State& p, const PictureShowArguments& a) {
    // The whole call, with relative reduced to 0 or 1, is queued; the record is not touched now.
    if (a.delay >= 1) {
        QueuePictureCall(p,
                         {a.delay, a.kind, a.divisionsX, a.divisionsY, a.x, a.y, a.pattern, a.opacity, a.flags,
                          a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.colour, a.relative != 0 ? 1 : 0},
                         a.name, kWatchNew);
        return;
    }
    const bool image = a.kind == kPictureKindImage;
    // 1: the reset.
    p.Erased = 0;
    p.NoImage = 0;
    p.EraseAtEnd = 0;
    p.IsStringPicture = 0;
    p.IsFigure = a.kind == kPictureKindFigure ? 1 : 0;
    p.ShapeFill = 1;
    p.ScreenshotSource = -1;
    p.CutOn = 0;
    // A filtered copy of the old image is dropped before anything is loaded.
    if (p.FilterGraphHandle != -1) DropPictureImageCopy(p);
    p.NearestFilter = PictureNearestFilterSwitch();
    // 2: the division limits, in 64 bits.
    PictureShowArguments args = a;
    if (image) {
        // Divisions below 1 become 1; the report appears only in test play.
        if (args.divisionsX < 1 || args.divisionsY < 1) {
            if (TestPlayMode == 1)
                Report(FormatUIText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d", p.Number,
                                    args.divisionsX, args.divisionsY),
                       TranslateUIText(u"ディレイを使用していた場合は↓と位置が変わることがあります"));
            args.divisionsX = std::max(args.divisionsX, 1);
            args.divisionsY = std::max(args.divisionsY, 1);
        }
        // The product is taken in 64 bits so two large counts cannot overflow; 100 by 100 is
        // already refused.
        const std::int64_t cells = static_cast<std::int64_t>(args.divisionsX) * args.divisionsY;
        if (cells >= 10000) {
            Report(FormatUIText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d", p.Number,
                                args.divisionsX, args.divisionsY),
                   TranslateUIText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"));
            p.Erased = 1;
            return;
        }
        // The graphs in use plus the new cells must stay below 32000: 31990 in use and 10 cells
        // erase the picture.
        if (PictureLibraryCalls().graphCount() + cells >= 32000) {
            ShowErrorWindow(false,
                            TranslateUIText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                            u"表示中のピクチャや、ピクチャの分割数を減らしてください"),
                            GetEventLocationText(), "");
            p.Erased = 1;
            return;
        }
    }
    // 3: the position.
    std::int64_t px = args.x, py = args.y;
    std::int32_t scrollX = 0, scrollY = 0;
    if (g_mapScroll != nullptr) g_mapScroll(&scrollX, &scrollY);
    // Bit 8 places the picture in map coordinates: a scroll of 400 quarter pixels adds 100. A
    // relative show of a picture already map-linked adds nothing, since its start already includes
    // the scroll.
    if (args.flags & 0x100) {
        if (!(args.relative != 0 && p.MapLinked)) {
            px += scrollX / 4;
            py += scrollY / 4;
        }
        p.MapLinked = 1;
    } else if (p.MapLinked) {
        p.MapLinked = 0;
        if (args.relative != 0) {
            px -= scrollX / 4;
            py -= scrollY / 4;
        }
    }
    // 4
    p.TiledFrame = (args.flags >> 9) & 1;
    // Kept for steps 9 and 11, where 0 marks a picture that had no image before this show.
    p.PreviousGraphHandle = p.GraphHandle;
    // 5: the image or the figure.
    std::string name = args.name;
    if (!(image ? ShowImage(p, args, name) : ShowFigure(p, name))) {
        p.Erased = 1;
        return;
    }
    // 6: a re-shown movie starts again.
    VuDav::PlayGraphMovie(p.GraphHandle, 1, 0);
    if (VuDav::GetGraphMovieHandle(p.GraphHandle) != -1) {
        VuDav::SeekGraphMovie(p.GraphHandle, 0);
        VuDav::PlayGraphMovie(p.GraphHandle, 1, 0);
    }
    // 7: the name bookkeeping.
    if (name != p.SourceName) {
        if (!p.LoadedName.empty()) ReleasePictureImageName(p.LoadedName, p.Number);
        if (p.CornerMode) LeaveCornerMode(p);
    }
    p.SourceName = p.LoadedName = name;
    ReleasedImageNames.erase(name);
    // 8: freeze the running transition.
    FreezeTransition(p);
    // 9: the new position targets.
    if (!p.CornerMode) {
        // A relative show adds the frozen start position to the given offset.
        p.TargetX = static_cast<double>(px) + (args.relative != 0 ? p.StartX : 0.0);
        p.TargetY = static_cast<double>(py) + (args.relative != 0 ? p.StartY : 0.0);
        // An anchor change shifts the start by the anchors' offset difference scaled by zoom
        // percent: a 64 by 64 cell going from anchor 0 to 1 at zoom 200 moves StartX by +64.
        if (p.PreviousGraphHandle != 0) {
            const AnchorOffset before = OffsetOfAnchor(p.StartAnchor, p.CellWidth, p.CellHeight);
            const AnchorOffset after = OffsetOfAnchor(args.anchor, p.CellWidth, p.CellHeight);
            p.StartX -= TruncToInt(static_cast<double>(before.x - after.x) * p.StartZoomX / 100);
            p.StartY -= TruncToInt(static_cast<double>(before.y - after.y) * p.StartZoomY / 100);
        }
    } else {
        double sumX = 0, sumY = 0;
        for (std::size_t i = 0; i < 4; ++i) sumX += p.StartCornerX[i], sumY += p.StartCornerY[i];
        // All four corners move by one shift: relative adds the given offset, absolute moves the
        // corners' truncated mean to it, e.g. mean 50 and x 80 shift by 30.
        const double shiftX = args.relative != 0 ? static_cast<double>(px) : static_cast<double>(px) - TruncToInt(sumX / 4);
        const double shiftY = args.relative != 0 ? static_cast<double>(py) : static_cast<double>(py) - TruncToInt(sumY / 4);
        for (std::size_t i = 0; i < 4; ++i) {
            p.TargetCornerX[i] = p.StartCornerX[i] + shiftX;
            p.TargetCornerY[i] = p.StartCornerY[i] + shiftY;
        }
    }
    // 10: the new targets.
    if (args.pattern != kPictureKeepValue) p.TargetPattern = args.pattern;
    if (args.opacity != kPictureKeepValue) p.TargetOpacity = args.opacity;
    if (args.zoomX != kPictureKeepValue) p.TargetZoomX = args.zoomX;
    if (args.zoomY != kPictureKeepValue) p.TargetZoomY = args.zoomY;
    if (args.angle != kPictureKeepValue) p.TargetAngle = args.angle;
    // The low four bits are the blend; kPictureKeepBlend keeps the old one.
    if ((args.flags & 15) != kPictureKeepBlend) p.TargetBlend = args.flags & 15;
    p.TargetAnchor = static_cast<std::int16_t>(args.anchor);
    if (!(args.colour & kPictureKeepColour)) SetColour(p.TargetColour, args.colour);
    // 11: the start values of a picture that had no image.
    if (p.PreviousGraphHandle == 0) {
        p.StartAngle = p.TargetAngle;
        p.StartPattern = p.TargetPattern;
        p.StartX = static_cast<double>(px);
        p.StartY = static_cast<double>(py);
        p.StartOpacity = 0;
        p.StartBlend = p.TargetBlend;
        p.StartZoomX = p.TargetZoomX;
        p.StartZoomY = p.TargetZoomY;
        if (!(args.colour & kPictureKeepColour)) SetColour(p.StartColour, args.colour);
    }
    p.StartAnchor = static_cast<std::int16_t>(args.anchor);
    p.StartCellWidth = p.CellWidth;
    p.StartCellHeight = p.CellHeight;
    // 12: the pattern check.
    if (image && !p.PatternHandles.empty() && p.TargetPattern > static_cast<std::int64_t>(p.PatternHandles.size())) {
        Report(FormatUIText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)", p.Number,
                            p.TargetPattern, static_cast<std::int32_t>(p.PatternHandles.size())),
               TranslateUIText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"));
        return;
    }
    // 13
    p.WrapOffsetX = p.WrapOffsetY = 0;
    // Both counters restart at the given frame count for the new transition.
    p.FramesLeft = p.FramesTotal = args.frames;
    // After a figure its divisions are its size as given.
    if (!image) {
        p.DivisionsX = args.divisionsX;
        p.DivisionsY = args.divisionsY;
    }
}

}  // namespace runtime

namespace runtime {

// The cut prefix and the cut kept inside one cell, for the four-corner show,
// which reads its names exactly as the image show does.
std::string TakePictureCutPrefix(Picture_State& picture, const std::string& name) {
    // Exposes the cut prefix parsing to the four-corner show.
    return TakeCutPrefix(picture, name);
}
void ClampPictureCut(Picture_State& picture) { ClampCut(picture); }

}  // namespace runtime

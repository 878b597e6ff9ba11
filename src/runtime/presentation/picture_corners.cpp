/*
 * Shows a picture either by four corners or as a string picture. When a delay is given, the call
 * is queued instead, and its arguments are rebuilt later from the queued integers with the delay
 * set to 0. Both paths reset the picture's kind flags, apply the map link offset, and either load
 * the image or give it up. They then fix the start of the transition and set targets, where
 * sentinel values keep a field as it is. When nothing was on screen, the start values equal the
 * targets and opacity starts at 0. Four-corner shows must fit the cell and sprite limits or the
 * picture is erased; string pictures measure their text to get their cell size.
 */
#include "runtime/presentation/picture_corners.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/state/screen_state.h"
#include "vudav/base/base_functions.h"

namespace runtime {

namespace {

void Report(const std::string& first, const std::string& second) {
    ShowErrorWindow(false, first, second, GetEventLocationText());
}

std::int32_t Trunc(double v) { return VuDav::SaturateToInt32(v); }

// One 8-bit channel, with 100 as neutral, scaled by 2.55 and truncated, e.g. 100 gives 0 and 110
// gives 25.
std::int32_t ColourOffset(std::int32_t packed, int shift) {
    return Trunc((((packed >> shift) & 0xFF) - 100) * 2.55);
}
// The packed value holds red in bits 16-23, green in 8-15 and blue in 0-7.
void SetColour(std::array<std::int32_t, 3>& colour, std::int32_t packed) {
    colour = {ColourOffset(packed, 16), ColourOffset(packed, 8), ColourOffset(packed, 0)};
}

// The map's scroll in whole pixels (a quarter of its quarter pixels,
// truncated toward zero); 0, 0 without a map.
void MapOffset(std::int64_t& mx, std::int64_t& my) {
    std::int32_t sx = 0, sy = 0;
    ReadPictureMapScroll(&sx, &sy);
    mx = sx / 4;
    my = sy / 4;
}

// How much to add to every given coordinate for the map link (bit 8), and
// the picture's new link state.
void MapLink(Picture_State& p, std::int32_t flags, bool relative, std::int64_t& dx, std::int64_t& dy) {
    dx = dy = 0;
    std::int64_t mx = 0, my = 0;
    MapOffset(mx, my);
    if (flags & 0x100) {
        if (!relative || !p.MapLinked) dx = mx, dy = my;
        p.MapLinked = 1;
    } else if (p.MapLinked) {
        p.MapLinked = 0;
        if (relative) dx = -mx, dy = -my;
    }
}

struct AnchorOffset {
    std::int32_t x, y;
};
// The anchor point's offset from the cell's top-left, e.g. anchor 4 on 64x32 gives (64, 32).
// Anchor 0 and any unknown value give (0, 0).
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

// Coordinates beyond the int range after the map offset stay at its ends.
double Coordinate(std::int64_t v) { return static_cast<double>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// The divisions and sprite limits of a four-corner show; false when the
// picture is not to be shown (it is then erased).
bool CornerDivisionsFit(Picture_State& p, std::int32_t& divisionsX, std::int32_t& divisionsY) {
    if (divisionsX < 1 || divisionsY < 1) {
        // Counts below 1 are reported only in test play, and are then raised to 1 in any case.
        if (TestPlayMode == 1)
            Report(FormatUIText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d", p.Number, divisionsX,
                                divisionsY),
                   TranslateUIText(u"ディレイを使用していた場合は↓と位置が変わることがあります"));
        divisionsX = std::max(divisionsX, 1);
        divisionsY = std::max(divisionsY, 1);
    }
    // In 64 bits: 65,536 x 65,536 is no small number of cells.
    const std::int64_t cells = static_cast<std::int64_t>(divisionsX) * divisionsY;
    // 100 x 100 = 10000 is refused, while 99 x 101 = 9999 passes.
    if (cells >= 10000) {
        Report(FormatUIText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d", p.Number, divisionsX,
                            divisionsY),
               TranslateUIText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"));
        return false;
    }
    // The cells come on top of the graphs already held, and the total must stay below 32000.
    if (PictureLibraryCalls().graphCount() + cells >= 32000) {
        ShowErrorWindow(false,
                        TranslateUIText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                        u"表示中のピクチャや、ピクチャの分割数を減らしてください"),
                        GetEventLocationText(), "");
        return false;
    }
    return true;
}

// The image of a four-corner show; false when the picture is to be erased.
// A capture keyword goes on whatever its load gives.
bool LoadCornerImage(Picture_State& p, std::int32_t divisionsX, std::int32_t divisionsY, std::string& name) {
    // A cut prefix is taken only when the name has at least 14 bytes; the name that remains
    // carries on.
    if (name.starts_with("<CUT/X") && name.size() >= 14) name = TakePictureCutPrefix(p, name);
    if (name.starts_with(kScreenshotKeyword)) {
        // The image is refreshed only when the capture succeeds, and the load result is ignored,
        // so a screenshot picture always goes on.
        p.ScreenshotSource = 2;
        GameScreenState.recaptureRequests[1] = 1;
        if (CaptureScreenImage(2)) RefreshPictureImage(name);
        LoadPictureImage(p, divisionsX, divisionsY, name);
    } else if (!LoadPictureImage(p, divisionsX, divisionsY, name)) {
        return false;
    }
    // The cut is clamped after the load, once the image size is known.
    if (p.CutOn) ClampPictureCut(p);
    return true;
}

}  // namespace

void ShowPictureCorners(Picture_State& p, const PictureCornerArguments& a) {
    const std::int32_t relative = a.relative != 0 ? 1 : 0;
    // The queued list starts with the delay and the kind; CornerArgumentsFromQueue reads the rest
    // in this same order.
    if (a.delay >= 1) {
        QueuePictureCall(p, {a.delay, kPictureQueueCorners, a.divisionsX, a.divisionsY, a.x[0], a.y[0], a.x[1],
                                a.y[1], a.x[2], a.y[2], a.x[3], a.y[3], a.pattern, a.opacity, a.flags, a.frames,
                                a.zoomX, a.zoomY, a.angle, a.anchor, a.colour, relative},
                         a.name, kWatchNew);
        return;
    }
    p.Erased = p.NoImage = p.EraseAtEnd = p.IsStringPicture = p.IsFigure = 0;
    p.ShapeKind = -1;
    p.ScreenshotSource = -1;
    p.CutOn = 0;
    p.NearestFilter = PictureNearestFilterSwitch();
    // A picture that was drawn plainly starts from the rectangle it was last
    // drawn in (-100 all round when it never was).
    if (!p.CornerMode) {
        p.TargetCornerX = {p.DrawnLeft, p.DrawnRight, p.DrawnLeft, p.DrawnRight};
        p.TargetCornerY = {p.DrawnTop, p.DrawnTop, p.DrawnBottom, p.DrawnBottom};
        p.StartCornerX = p.TargetCornerX;
        p.StartCornerY = p.TargetCornerY;
    }
    std::int32_t divisionsX = a.divisionsX, divisionsY = a.divisionsY;
    if (!CornerDivisionsFit(p, divisionsX, divisionsY)) {
        p.Erased = 1;
        return;
    }
    std::int64_t dx = 0, dy = 0;
    // The map link is settled before the image load and added to each given corner.
    MapLink(p, a.flags, relative != 0, dx, dy);
    std::array<double, 4> cx{}, cy{};
    for (std::size_t i = 0; i < 4; ++i) {
        cx[i] = Coordinate(a.x[i] + dx);
        cy[i] = Coordinate(a.y[i] + dy);
    }
    // A previous handle of 0 means nothing was on screen; later steps branch on it.
    p.PreviousGraphHandle = p.GraphHandle;
    DropPictureImageCopy(p);
    std::string name = a.name;
    if (!LoadCornerImage(p, divisionsX, divisionsY, name)) {
        p.Erased = 1;
        return;
    }
    // The old name is released only when it differs from the new one and is not empty. The new
    // name is taken off the released list so that it is kept.
    if (name != p.LoadedName && !p.LoadedName.empty()) ReleasePictureImageName(p.LoadedName, p.Number);
    p.SourceName = p.LoadedName = name;
    if (!name.empty()) ReleasedImageNames.erase(name);
    // Targets are set after the freeze; a relative call adds the given corners to the start
    // corners.
    FreezePictureCorners(p);
    for (std::size_t i = 0; i < 4; ++i) {
        p.TargetCornerX[i] = cx[i] + (relative ? p.StartCornerX[i] : 0.0);
        p.TargetCornerY[i] = cy[i] + (relative ? p.StartCornerY[i] : 0.0);
    }
    if (p.PreviousGraphHandle != 0) {
        // The plain start position follows a change of anchor, so that a
        // later return to plain drawing does not jump.
        const AnchorOffset before = OffsetOfAnchor(p.StartAnchor, p.CellWidth, p.CellHeight);
        const AnchorOffset after = OffsetOfAnchor(a.anchor, p.CellWidth, p.CellHeight);
        // E.g. anchor 0 to 1 on a 64x32 cell at zoom 100 gives a shift of -32, -16, so StartX
        // grows by 32 and StartY by 16.
        const float shiftX = static_cast<float>(before.x - after.x) * static_cast<float>(p.StartZoomX) / 100.0f;
        const float shiftY = static_cast<float>(before.y - after.y) * static_cast<float>(p.StartZoomY) / 100.0f;
        p.StartX -= Trunc(shiftX);
        p.StartY -= Trunc(shiftY);
    }
    if (a.pattern != kPictureKeepValue) p.TargetPattern = a.pattern;
    if (a.opacity != kPictureKeepValue) p.TargetOpacity = a.opacity;
    if ((a.flags & 15) != kPictureKeepBlend) p.TargetBlend = a.flags & 15;
    // From data version 312, a four-corner show resets the angle to 0 and the zoom to 100 whatever
    // is given.
    if (GameDataVersion < 312) {
        if (a.angle != kPictureKeepValue) p.TargetAngle = a.angle;
        if (a.zoomX != kPictureKeepValue) p.TargetZoomX = a.zoomX;
        if (a.zoomY != kPictureKeepValue) p.TargetZoomY = a.zoomY;
    } else {
        p.TargetAngle = 0;
        p.TargetZoomX = p.TargetZoomY = 100;
    }
    p.TargetAnchor = static_cast<std::int16_t>(a.anchor);
    const bool keepColour = (a.colour & kPictureKeepColour) != 0;
    if (!keepColour) SetColour(p.TargetColour, a.colour);
    if (p.PreviousGraphHandle == 0) {
        // Nothing was on screen: every value starts at its target (the
        // corners where they are given, even for a relative call) and the
        // picture fades in.
        p.TargetCornerX = p.StartCornerX = cx;
        p.TargetCornerY = p.StartCornerY = cy;
        p.StartPattern = p.TargetPattern;
        p.StartBlend = p.TargetBlend;
        p.StartZoomX = p.TargetZoomX;
        p.StartZoomY = p.TargetZoomY;
        p.StartAngle = p.TargetAngle;
        p.StartOpacity = 0;
        if (!keepColour) SetColour(p.StartColour, a.colour);
    }
    p.StartAnchor = static_cast<std::int16_t>(a.anchor);
    p.StartCellWidth = p.CellWidth;
    p.StartCellHeight = p.CellHeight;
    // A pattern above the handle count is reported, and the call returns before CornerMode and the
    // frame counts are set.
    if (!p.PatternHandles.empty() && p.TargetPattern > static_cast<std::int64_t>(p.PatternHandles.size())) {
        Report(FormatUIText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)", p.Number,
                            p.TargetPattern, static_cast<std::int32_t>(p.PatternHandles.size())),
               TranslateUIText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"));
        return;
    }
    p.CornerMode = 1;
    p.WrapOffsetX = p.WrapOffsetY = 0;
    // The transition runs over the given frame count from the frozen start.
    p.FramesLeft = p.FramesTotal = a.frames;
}

void ShowTextPicture(Picture_State& p, const PictureTextArguments& a) {
    const std::int32_t relative = a.relative != 0 ? 1 : 0;
    // Queued like the corner show; TextArgumentsFromQueue reads the values back in this order.
    if (a.delay >= 1) {
        QueuePictureCall(p, {a.delay, kPictureQueueText, a.x, a.y, a.pattern, a.opacity, a.flags, a.frames, a.zoomX,
                                a.zoomY, a.angle, a.anchor, a.colour, relative},
                         a.text, kWatchNew);
        return;
    }
    p.Erased = p.NoImage = p.EraseAtEnd = 0;
    p.IsStringPicture = 1;
    p.IsFigure = 0;
    p.ShapeKind = -1;
    p.ShapeFill = 1;
    DropPictureImageCopy(p);
    p.ScreenshotSource = -1;
    p.CutOn = 0;
    p.NearestFilter = PictureNearestFilterSwitch();
    std::int64_t dx = 0, dy = 0;
    MapLink(p, a.flags, relative != 0, dx, dy);
    const double x = Coordinate(a.x + dx), y = Coordinate(a.y + dy);
    p.Text.ShowAll = 0;
    p.Text.SourceText = a.text;
    p.Text.PreparedText.clear();
    p.Text.KeepNearestFilter = p.NearestFilter;
    // The image is given up; no owner is noted, so any picture still showing
    // the name keeps it.
    if (!p.LoadedName.empty()) ReleasedImageNames[p.LoadedName] = 1;
    p.LoadedName.clear();
    p.SourceName.clear();
    // Both handles become 0, so the picture has no image and its start is taken as plain.
    p.PreviousGraphHandle = p.GraphHandle = 0;
    FreezePicturePlain(p);
    // A relative call adds the given position to the frozen start position.
    p.TargetX = x + (relative ? p.StartX : 0.0);
    p.TargetY = y + (relative ? p.StartY : 0.0);
    if (a.pattern != kPictureKeepValue) p.TargetPattern = a.pattern;
    if (a.opacity != kPictureKeepValue) p.TargetOpacity = a.opacity;
    if ((a.flags & 15) != kPictureKeepBlend) p.TargetBlend = a.flags & 15;
    if (a.zoomX != kPictureKeepValue) p.TargetZoomX = a.zoomX;
    if (a.zoomY != kPictureKeepValue) p.TargetZoomY = a.zoomY;
    if (a.angle != kPictureKeepValue) p.TargetAngle = a.angle;
    p.TargetAnchor = static_cast<std::int16_t>(a.anchor);
    const bool keepColour = (a.colour & kPictureKeepColour) != 0;
    if (!keepColour) SetColour(p.TargetColour, a.colour);
    // With no image behind it, everything starts fresh where it is given.
    p.StartPattern = p.TargetPattern;
    p.StartAngle = p.TargetAngle;
    p.StartOpacity = 0;
    p.StartBlend = p.TargetBlend;
    p.StartX = x;
    p.StartY = y;
    p.StartZoomX = p.TargetZoomX;
    p.StartZoomY = p.TargetZoomY;
    p.StartAnchor = static_cast<std::int16_t>(a.anchor);
    if (!keepColour) SetColour(p.StartColour, a.colour);
    p.FramesLeft = p.FramesTotal = a.frames;
    // The text is drawn from the start position at the screen state's message speed. Measuring it
    // gives the cell size in logical pixels, 0 x 0 when it has no lines.
    p.Text.OriginX = static_cast<float>(p.StartX);
    p.Text.OriginY = static_cast<float>(p.StartY);
    p.Text.Speed = GameScreenState.messageSettings[0];
    std::int32_t width = 0, height = 0;
    MeasureMessageText(p.Text, &width, &height);
    p.CellWidth = p.StartCellWidth = width;
    p.CellHeight = p.StartCellHeight = height;
    p.WrapOffsetX = p.WrapOffsetY = 0;
}

bool CornerArgumentsFromQueue(const std::vector<std::int32_t>& ints, const std::string& name,
                              PictureCornerArguments& out) {
    // 22 = delay and kind, 2 divisions, 8 corner coordinates and 10 values. A shorter list returns
    // false and leaves out unchanged.
    if (ints.size() < 22) return false;
    std::size_t k = 2;
    out.divisionsX = ints[k++];
    out.divisionsY = ints[k++];
    for (std::size_t i = 0; i < 4; ++i) {
        out.x[i] = ints[k++];
        out.y[i] = ints[k++];
    }
    for (std::int32_t* v : {&out.pattern, &out.opacity, &out.flags, &out.frames, &out.zoomX, &out.zoomY, &out.angle,
                            &out.anchor, &out.colour, &out.relative})
        *v = ints[k++];
    out.delay = 0;
    out.name = name;
    return true;
}

bool TextArgumentsFromQueue(const std::vector<std::int32_t>& ints, const std::string& text,
                            PictureTextArguments& out) {
    // 14 = delay and kind plus 12 values. A shorter list returns false and leaves out unchanged.
    if (ints.size() < 14) return false;
    std::size_t k = 2;
    for (std::int32_t* v : {&out.x, &out.y, &out.pattern, &out.opacity, &out.flags, &out.frames, &out.zoomX, &out.zoomY,
                            &out.angle, &out.anchor, &out.colour, &out.relative})
        *v = ints[k++];
    out.delay = 0;
    out.text = text;
    return true;
}

}  // namespace runtime

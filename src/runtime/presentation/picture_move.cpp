/*
 * Moves, corner moves and erasures of pictures. Each command first freezes any running transition:
 * the start values are set to where the picture is on that frame, or to the targets if it has
 * ended. The command then writes new targets and restarts the frame count, and drawing
 * interpolates from start to target as the frames run down. A delay of 1 or more queues the whole
 * call instead. Pictures are positioned either by a point and an anchor or, in corner mode, by
 * four corner points.
 */
#include "runtime/presentation/picture_move.h"

#include <algorithm>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_queue.h"

namespace runtime {

namespace {

// Clamps a 64-bit result into the 32-bit range instead of letting it wrap.
std::int32_t Held(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Truncated toward zero and held to the int range (NaN gives 0).
double Trunc(double v) {
    // `v == v` is false only for NaN. The clamp to ±9e18 keeps the cast to 64 bits defined for
    // infinities and huge values.
    if (!(v == v)) return 0;
    return static_cast<double>(
        static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18)));
}

// (start - target) * left / n + target in integers; the product in 64
// bits, since both the values and the frames come from commands.
std::int32_t IntAt(std::int32_t target, std::int32_t start, std::int32_t left, std::int32_t n) {
    // Integer division truncates toward zero. Example: target 100, start 0, 30 of 60 frames left
    // gives -100 * 30 / 60 + 100 = 50.
    return Held((static_cast<std::int64_t>(start) - target) * left / n + target);
}

double DoubleAt(double target, double start, std::int32_t left, std::int32_t n) {
    return (start - target) * left / n + target;
}

// Step 1 of both freezes: one frame factor off, -1 at the least. The
// frames left after it, or 0 when the transition has ended.
std::int32_t TakeOneFrame(Picture_State& p) {
    // The frame factor is taken as at least 1, and the count never drops below -1. Example: 5
    // frames left at factor 2 leaves 3, while 0 left becomes -1, so callers treat anything under 1
    // as ended.
    const std::int64_t left = std::max<std::int64_t>(static_cast<std::int64_t>(p.FramesLeft) - std::max(FrameFactor, 1), -1);
    p.FramesLeft = static_cast<std::int32_t>(left);
    return p.FramesLeft;
}

// Zoom stays fractional while angle and colour go through integer steps. Pattern and blend are not
// interpolated; they change only when the transition ends.
void InterpolateCommon(Picture_State& p, std::int32_t left, std::int32_t n) {
    p.StartZoomX = DoubleAt(p.TargetZoomX, p.StartZoomX, left, n);
    p.StartZoomY = DoubleAt(p.TargetZoomY, p.StartZoomY, left, n);
    p.StartAngle = IntAt(p.TargetAngle, p.StartAngle, left, n);
    for (std::size_t i = 0; i < 3; ++i) p.StartColour[i] = IntAt(p.TargetColour[i], p.StartColour[i], left, n);
}

void EndCommon(Picture_State& p) {
    p.StartPattern = p.TargetPattern;
    p.StartOpacity = p.TargetOpacity;
    p.StartZoomX = p.TargetZoomX;
    p.StartZoomY = p.TargetZoomY;
    p.StartBlend = p.TargetBlend;
    p.StartAngle = p.TargetAngle;
    p.StartColour = p.TargetColour;
}

// Each argument equal to its keep marker leaves that target as it was, so a move can change just
// some properties.
void SetCommonTargets(Picture_State& p, std::int32_t pattern, std::int32_t opacity, std::int32_t blend,
                      std::int32_t zoomX, std::int32_t zoomY, std::int32_t angle, std::int32_t colour) {
    if (pattern != kPictureKeepValue) p.TargetPattern = pattern;
    if (opacity != kPictureKeepValue) p.TargetOpacity = opacity;
    if (blend != kPictureKeepBlend) p.TargetBlend = blend;
    // One keep marker keeps both zooms.
    if (zoomX != kPictureKeepValue && zoomY != kPictureKeepValue) {
        p.TargetZoomX = zoomX;
        p.TargetZoomY = zoomY;
    }
    if (angle != kPictureKeepValue) p.TargetAngle = angle;
    if (!(colour & kPictureKeepColour)) p.TargetColour = PictureColourOffsets(colour);
}

// False (after the report) when the pattern is beyond the cells.
bool PatternFits(const Picture_State& p) {
    const std::size_t cells = p.PatternHandles.size();
    // A picture with no cells passes. The pattern may equal the cell count: with 4 cells, pattern
    // 4 passes and pattern 5 is reported.
    if (cells == 0 || static_cast<std::int64_t>(cells) >= p.TargetPattern) return true;
    ShowErrorWindow(false,
                    FormatUIText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)", p.Number,
                                 p.TargetPattern, static_cast<std::int32_t>(std::min<std::size_t>(cells, INT32_MAX))),
                    TranslateUIText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), GetEventLocationText());
    return false;
}

// Horizontal distance from the anchor point to the left edge, in pixels at the given zoom percent.
// Anchors 1, 5 and 6 use half the width, 3 and 4 the full width, and all others 0. Example: width
// 64 at zoom 200 with anchor 1 gives 64.
double AnchorX(std::int32_t anchor, double width, double zoom) {
    switch (anchor) {
        case 1:
        case 5:
        case 6: return width * 0.5 * zoom / 100;
        case 3:
        case 4: return width * zoom / 100;
        default: return 0;
    }
}

// The vertical counterpart: anchor 1 uses half the height, anchors 2, 4 and 6 the full height, and
// all others 0.
double AnchorY(std::int32_t anchor, double height, double zoom) {
    switch (anchor) {
        case 1: return height * 0.5 * zoom / 100;
        case 2:
        case 4:
        case 6: return height * zoom / 100;
        default: return 0;
    }
}

// The rectangle the picture shows now, as corners: the start of a picture
// turned to corner mode.
void TurnToCorners(Picture_State& p) {
    // The start edge uses the start anchor and start cell size, the target edge the target ones.
    // Example: start left 30, target left 10, 15 of 30 frames left gives 20.
    const std::int32_t t = std::max(p.FramesLeft, 0), n = std::max(p.FramesTotal, 1);
    const double targetLeft = p.TargetX - AnchorX(p.TargetAnchor, p.CellWidth, p.TargetZoomX);
    const double startLeft = p.StartX - AnchorX(p.StartAnchor, p.StartCellWidth, p.StartZoomX);
    const double targetTop = p.TargetY - AnchorY(p.TargetAnchor, p.CellHeight, p.TargetZoomY);
    const double startTop = p.StartY - AnchorY(p.StartAnchor, p.StartCellHeight, p.StartZoomY);
    const double lx = (startLeft - targetLeft) * t / n + targetLeft;
    const double ty = (startTop - targetTop) * t / n + targetTop;
    const float dx = static_cast<float>(p.StartZoomX - p.TargetZoomX) * static_cast<float>(t) / static_cast<float>(n);
    const float dy = static_cast<float>(p.StartZoomY - p.TargetZoomY) * static_cast<float>(t) / static_cast<float>(n);
    const double zx = p.TargetZoomX + static_cast<double>(dx);
    const double zy = p.TargetZoomY + static_cast<double>(dy);
    // When `ScreenScale` is 1, half a pixel is added before the right and bottom edges are
    // truncated.
    const double h = ScreenScale == 1 ? 0.5 : 0;
    const double left = Trunc(lx), top = Trunc(ty);
    const double right = Trunc(lx + zx * p.CellWidth / 100 + h);
    const double bottom = Trunc(ty + zy * p.CellHeight / 100 + h);
    // Corners run top-left, top-right, bottom-left, bottom-right. Start and target are equal, so
    // the shape does not move until new targets are set.
    p.TargetCornerX = {left, right, left, right};
    p.TargetCornerY = {top, top, bottom, bottom};
    p.StartCornerX = p.TargetCornerX;
    p.StartCornerY = p.TargetCornerY;
}

}  // namespace

// Frames left below 0 count as 0, which gives the target, and a total below 1 counts as 1.
double PictureValueInEffect(double target, double start, std::int32_t framesLeft, std::int32_t framesTotal) {
    return (start - target) * std::max(framesLeft, 0) / std::max(framesTotal, 1) + target;
}

std::array<std::int32_t, 3> PictureColourOffsets(std::int32_t packed) {
    const auto offset = [packed](int shift) {
        // Each byte is moved from 0..200 to -100..100 and scaled by 2.55, truncated. Red is read
        // from bits 16..23. Example: 200 gives 255, 100 gives 0 and 0 gives -255.
        return static_cast<std::int32_t>((((packed >> shift) & 0xFF) - 100) * 2.55);
    };
    return {offset(16), offset(8), offset(0)};
}

void FreezePictureTransition(Picture_State& p) {
    if (p.CornerMode) FreezePictureCorners(p);
    else FreezePicturePlain(p);
}

void FreezePicturePlain(Picture_State& p) {
    const std::int32_t left = TakeOneFrame(p);
    // An ended transition snaps every start value to its target. A running one sets each start to
    // its value with `left` frames still to go.
    if (left < 1) {
        EndCommon(p);
        p.StartX = p.TargetX;
        p.StartY = p.TargetY;
    } else {
        const std::int32_t n = std::max(p.FramesTotal, 1);
        p.StartX = Trunc(DoubleAt(p.TargetX, p.StartX, left, n));
        p.StartY = Trunc(DoubleAt(p.TargetY, p.StartY, left, n));
        p.StartOpacity = IntAt(p.TargetOpacity, p.StartOpacity, left, n);
        InterpolateCommon(p, left, n);
    }
    // The anchor is not interpolated; it switches at once.
    p.StartAnchor = p.TargetAnchor;
}

void FreezePictureCorners(Picture_State& p) {
    const std::int32_t left = TakeOneFrame(p);
    if (left < 1) {
        EndCommon(p);
        p.StartCornerX = p.TargetCornerX;
        p.StartCornerY = p.TargetCornerY;
    } else {
        const std::int32_t n = std::max(p.FramesTotal, 1);
        // Corner mode moves the four corners. Unlike the plain freeze, start opacity is left as it
        // is here.
        for (std::size_t i = 0; i < 4; ++i) {
            p.StartCornerX[i] = Trunc(DoubleAt(p.TargetCornerX[i], p.StartCornerX[i], left, n));
            p.StartCornerY[i] = Trunc(DoubleAt(p.TargetCornerY[i], p.StartCornerY[i], left, n));
        }
        InterpolateCommon(p, left, n);
    }
    p.StartAnchor = p.TargetAnchor;
}

void MovePicture(Picture_State& p, std::int32_t x, std::int32_t y, std::int32_t pattern, std::int32_t opacity,
                 std::int32_t blend, std::int32_t frames, std::int32_t zoomX, std::int32_t zoomY, std::int32_t angle,
                 std::int32_t colour, std::int32_t delay, std::int32_t relative) {
    // The queued record keeps the arguments in order, with the relative flag reduced to 0 or 1.
    if (delay >= 1) {
        QueuePictureCall(p,
                         {delay, kQueuedMove, x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour,
                          relative != 0 ? 1 : 0},
                         "", kWatchMove);
        return;
    }
    FreezePictureTransition(p);
    if (!p.CornerMode) {
        // A relative move adds the offset to the frozen start position.
        p.TargetX = x + (relative != 0 ? p.StartX : 0.0);
        p.TargetY = y + (relative != 0 ? p.StartY : 0.0);
    } else {
        // Moved whole: relative by the offset, else with its centre to (x, y).
        double shiftX = x, shiftY = y;
        if (relative == 0) {
            double sumX = 0, sumY = 0;
            for (std::size_t i = 0; i < 4; ++i) sumX += p.StartCornerX[i], sumY += p.StartCornerY[i];
            // The centre is the truncated mean of the four corners. Example: corners at x 0, 100,
            // 0 and 100 have centre 50, so x = 200 shifts every corner by 150.
            shiftX -= Trunc(sumX * 0.25);
            shiftY -= Trunc(sumY * 0.25);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            p.TargetCornerX[i] = p.StartCornerX[i] + shiftX;
            p.TargetCornerY[i] = p.StartCornerY[i] + shiftY;
        }
    }
    SetCommonTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour);
    if (p.IsStringPicture) {
        // A text's size follows its text, which may have changed.
        MeasureMessageText(p.Text, &p.CellWidth, &p.CellHeight);
    } else if (!p.IsFigure && !PatternFits(p)) {
        return;
    }
    p.FramesLeft = p.FramesTotal = frames;
}

void MovePictureCorners(Picture_State& p, const PictureCorners& c, std::int32_t pattern, std::int32_t opacity,
                        std::int32_t blend, std::int32_t frames, std::int32_t zoomX, std::int32_t zoomY,
                        std::int32_t angle, std::int32_t colour, std::int32_t delay, std::int32_t relative) {
    if (delay >= 1) {
        QueuePictureCall(p,
                         {delay, kQueuedCornerMove, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, pattern, opacity,
                          blend, frames, zoomX, zoomY, angle, colour, relative != 0 ? 1 : 0},
                         "", kWatchMove);
        return;
    }
    // Text and figure pictures take the plain move instead, with the first corner as the point.
    if (p.IsStringPicture || p.IsFigure) {
        MovePicture(p, c.x1, c.y1, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
        return;
    }
    // A picture not yet in corner mode is first turned into corners matching the rectangle it
    // shows now, so the freeze below starts from there.
    if (!p.CornerMode) TurnToCorners(p);
    FreezePictureCorners(p);
    const std::array<std::int32_t, 4> xs{c.x1, c.x2, c.x3, c.x4}, ys{c.y1, c.y2, c.y3, c.y4};
    for (std::size_t i = 0; i < 4; ++i) {
        p.TargetCornerX[i] = xs[i] + (relative != 0 ? p.StartCornerX[i] : 0.0);
        p.TargetCornerY[i] = ys[i] + (relative != 0 ? p.StartCornerY[i] : 0.0);
    }
    SetCommonTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour);
    if (!PatternFits(p)) return;
    p.FramesLeft = p.FramesTotal = frames;
    // Corner mode is switched on only after the pattern check passes.
    p.CornerMode = 1;
}

void ErasePicture(Picture_State& p, std::int32_t frames, std::int32_t delay, std::int32_t colour) {
    if (delay >= 1) {
        QueuePictureCall(p, {delay, kQueuedErase, frames, colour}, "", kWatchDelete);
        return;
    }
    // A picture already being erased ignores any further erase command.
    if (p.EraseAtEnd) return;
    p.FramesLeft = p.FramesTotal = frames;
    // A colour change still running is cut to its end. So is an opacity
    // change: the fade scales the target opacity, and a start left at the
    // 0 of a fresh show would make drawing skip the erase's first frame.
    p.StartColour = p.TargetColour;
    p.StartOpacity = p.TargetOpacity;
    if (!(colour & kPictureKeepColour)) p.TargetColour = PictureColourOffsets(colour);
    p.EraseAtEnd = 1;
    // With fewer than 1 frame the picture is erased at once: its private copy is dropped and its
    // handles set to 0.
    if (frames < 1) {
        DropPictureImageCopy(p);
        p.Erased = 1;
        p.GraphHandle = 0;
        p.PreviousGraphHandle = 0;
    }
}

void ReleasePictureImage(Picture_State& p) {
    // The name is passed on together with the picture's number, so this picture's own use does not
    // keep the shared image alive. `ReleaseUnusedPictureImages` frees the entry later if no other
    // picture shows the name.
    if (!p.SourceName.empty()) ReleasePictureImageName(p.SourceName, p.Number);
    DropPictureImageCopy(p);
    p.Erased = 1;
    p.NoImage = 1;
    p.PreviousGraphHandle = 0;
    p.GraphHandle = 0;
}

}  // namespace runtime

/*
 * Turns each picture record into the geometry, colour and opacity of its current frame and draws
 * it through a table of drawing functions that SetPictureDrawLibrary can replace. EvaluatePicture
 * blends start and target values by FramesLeft over FramesTotal and layers on the running effects.
 * It places the picture by kind (four corners, text, turned image or plain box), applies map
 * scroll and loop wrap, and writes the drawn geometry, wrap offsets and text origin back into the
 * record. DrawPicture evaluates, culls, sets blend, brightness, filter and mask state, draws once
 * or twice and resets that state. DrawPictureLayer picks pictures by number range, and
 * GetPictureScreenRect answers queries, some from the geometry the last evaluation stored.
 */
#include "runtime/presentation/picture_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/picture_map_view.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace runtime {

namespace {

constexpr double kPi = 3.1415926535;
// Added to positions while they are placed, so the truncations go downward
// for anything above -10000.
constexpr double kPlacementBias = 10000.0;

// Gives handle deletion a plain function with the int(int) shape the table's slot takes.
int LibDeleteGraph(int graph) { return VuDav::DeleteGraphHandle(graph); }

// Aggregate initialisation is positional, so these entries must stay in the same order as the
// fields of PictureDrawLibrary.
const PictureDrawLibrary kLibrary = {
    VuDav::SetUseScreenMaskFlag, VuDav::SetDrawTextureFilter, VuDav::SetBlendMode, VuDav::SetDrawBrightness,
    VuDav::DrawGraphStretched,   VuDav::DrawGraphStretchedF,  VuDav::DrawGraphRotated, VuDav::DrawGraphRotatedXYF,
    VuDav::DrawGraphQuadF,       VuDav::DrawGraphTiled,       VuDav::CreateDerivedGraph, LibDeleteGraph,
    VuDav::Draw2DBox,            VuDav::Draw2DLine,           VuDav::Draw2DOval,       VuDav::Draw2DTriangle,
    RenderMessageText,           VuDav::GetGraphMovieFrameTime, VuDav::GetGraphMovieTotalFrames,
    VuDav::TellGraphMovieTime,
};
// Every drawing call in this file goes through this pointer, so swapping the table redirects all
// of them at once.
const PictureDrawLibrary* g_lib = &kLibrary;
// Shared with GetPictureScreenRect, which writes the current scroll into it between frames for the
// next evaluation to read.
PictureMapView* const g_mapView = &PictureMap;

const GlobalObjectRegistration kRegistered[] = {
    {"picture draw library", g_lib},
};

// Only a ScreenScale of exactly 2 doubles. Evaluation works in unscaled units, and positions are
// multiplied by this factor only when handed to the library.
std::int64_t Scale() { return ScreenScale == 2 ? 2 : 1; }

// Positions and sizes from saves and commands may be anything: they are held
// within 2^53, far past any screen, so the sums below cannot overflow.
constexpr double kFar = 9007199254740992.0;
// NaN is the only value not equal to itself, so it becomes 0. Clamping comes before the cast
// because converting an out-of-range double to a 64-bit integer is undefined. The cast truncates
// toward zero, so -2.7 gives -2, which is why placement adds kPlacementBias first.
std::int64_t Trunc(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -kFar, kFar));
}
// a x b / d (d at least 1), truncated; a product past 64 bits is taken in
// floating point.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t d) {
    // A frame count of 0 or less divides as 1, so a transition with no frames never divides by
    // zero. Example: MulDiv(-100, 3, 10) gives -30, and integer division also truncates toward
    // zero.
    if (d < 1) d = 1;
    std::int64_t product = 0;
    // The compiler builtin reports whether a times b overflowed 64 bits. Only then is the product
    // taken in double, where Trunc keeps the quotient within range.
    if (__builtin_mul_overflow(a, b, &product))
        return Trunc(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(d));
    return product / d;
}
// Saturates rather than wraps, so a position far off screen reaches the library as the int limit
// with its sign kept.
int Int(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int Int(double v) { return Int(Trunc(v)); }
std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

// target + (start - target) x left / frames in 64 bits; frames below 1 count as 1.
std::int64_t Pair(std::int64_t target, std::int64_t start, std::int64_t left, std::int64_t frames) {
    // A negative count of frames left acts as finished. Example: target 100, start 0, left 3,
    // frames 10 gives 100 + MulDiv(-100, 3, 10) = 70. Left equal to frames gives the start, and
    // left 0 gives the target.
    if (left < 0) left = 0;
    return target + MulDiv(start - target, left, frames);
}
// The floating form of Pair, with no truncation, used for zoom so fractional zoom survives the
// blend.
double PairF(double target, double start, std::int64_t left, std::int64_t frames) {
    if (left < 0) left = 0;
    return target + (start - target) * static_cast<double>(left) / static_cast<double>(std::max<std::int64_t>(1, frames));
}

// Index 0 reads bits 16-23, index 1 bits 8-15 and index 2 bits 0-7. For 0x646464 each channel
// reads 100, which the colour offsets below treat as no change because they subtract 100.
int Channel(std::int32_t packed, int index) {
    return static_cast<int>((static_cast<std::uint32_t>(packed) >> (16 - 8 * index)) & 0xFFu);
}

// Each anchor gives the fraction of the width and height taken off the position to find the
// top-left. Anchor 1 (0.5, 0.5) makes the position the centre, and anchor 4 (1, 1) makes it the
// bottom-right.
const double kAnchorX[7] = {0, 0.5, 0, 1, 1, 0.5, 0.5};
const double kAnchorY[7] = {0, 0.5, 1, 0, 1, 0, 1};
// Anchors outside 0-6 place like anchor 0, the position being the top-left.
double AnchorX(int anchor) { return anchor >= 0 && anchor < 7 ? kAnchorX[anchor] : 0.0; }
double AnchorY(int anchor) { return anchor >= 0 && anchor < 7 ? kAnchorY[anchor] : 0.0; }

// Angles are held in tenths of a degree, so 3600 is a full turn and 900 gives about pi/2.
double Radians(std::int64_t tenths) { return static_cast<double>(tenths) * kPi / 1800.0; }

bool IsImage(const Picture_State& p) { return !p.IsStringPicture && !p.IsFigure; }

}  // namespace

// A null table restores the built-in one.
void SetPictureDrawLibrary(const PictureDrawLibrary* library) { g_lib = library ? library : &kLibrary; }

// Mutates the record as well as returning values: it raises FramesTotal to at least 1, copies
// targets into starts while erasing, and rewrites the wrap offsets, text origin and drawn
// geometry. With t frames left of n, each value is target + (start - target) x t / n, so the start
// shows when t equals n and the target when t reaches 0.
Picture_Evaluation EvaluatePicture(Picture_State& p) {
    Picture_Evaluation e;
    if (p.FramesTotal < 1) p.FramesTotal = 1;
    const std::int64_t t = std::max<std::int64_t>(0, p.FramesLeft), n = p.FramesTotal;
    e.t = t;
    e.n = n;
    // Text and figures never use the four-corner path, whatever CornerMode holds.
    const bool corners = p.CornerMode != 0 && !p.IsStringPicture && !p.IsFigure;

    // 1. An erasing picture stands still: its start values take the targets.
    if (p.EraseAtEnd) {
        // Opacity is not copied, so an erasing picture still fades while its position, corners,
        // zoom and angle hold at the target.
        p.StartX = p.TargetX;
        p.StartY = p.TargetY;
        p.StartCornerX = p.TargetCornerX;
        p.StartCornerY = p.TargetCornerY;
        p.StartZoomX = p.TargetZoomX;
        p.StartZoomY = p.TargetZoomY;
        p.StartAngle = p.TargetAngle;
    }
    // Positions are cut to whole units before any effect is mixed in.
    double tx = static_cast<double>(Trunc(p.TargetX)), sx = static_cast<double>(Trunc(p.StartX));
    double ty = static_cast<double>(Trunc(p.TargetY)), sy = static_cast<double>(Trunc(p.StartY));
    std::array<std::int64_t, 4> tcx{}, scx{}, tcy{}, scy{};
    for (int i = 0; i < 4; ++i) {
        tcx[i] = Trunc(p.TargetCornerX[i]);
        scx[i] = Trunc(p.StartCornerX[i]);
        tcy[i] = Trunc(p.TargetCornerY[i]);
        scy[i] = Trunc(p.StartCornerY[i]);
    }

    // 2. Colour offsets, each contribution truncated as it is added.
    auto add = [&](int c, double v) { e.colourOffset[c] = Trunc(static_cast<double>(e.colourOffset[c]) + v); };
    for (int c = 0; c < 3; ++c) {
        // The flash fades in step with the frames left. Example: channel 200, 5 left of 10 gives
        // (200 - 100) x 2.55 x 2 x 5 / 10 = 255.
        if (p.FlashLeft >= 1)
            add(c, (Channel(p.FlashColour, c) - 100) * 2.55 * 2 * p.FlashLeft / std::max(1, p.FlashFrames));
        if (p.GlowLeft >= 1) {
            // A glow of one frame has no half: it counts as 1.
            const double h = std::max(1, p.GlowFrames / 2);
            const double strength = (h - std::abs(p.GlowLeft - h)) / h;
            add(c, (Channel(p.GlowColour, c) - 100) * 2.55 * strength);
        }
        // The tone applies every frame, not only while it changes. A channel of 100 adds nothing,
        // and 200 adds 510.
        const std::int64_t tone = p.ToneLeft >= 1
                                      ? Pair(Channel(p.ToneTarget, c), Channel(p.ToneStart, c), p.ToneLeft, p.ToneFrames)
                                      : Channel(p.ToneTarget, c);
        add(c, static_cast<double>(tone - 100) * 2.55 * 2);
        if (p.BlinkPeriod >= 1) {
            // Mode 0 gives a triangle, |counter - period|, which is strongest at counter 0 and 2 x
            // period. Mode 1 falls linearly. Example: period 10, counter 4 in mode 0 gives k 6, so
            // six tenths of the full colour. Any other mode adds nothing.
            std::int64_t k = -1;
            if (p.BlinkMode == 0) k = Abs(static_cast<std::int64_t>(p.BlinkCounter) - p.BlinkPeriod);
            else if (p.BlinkMode == 1) k = static_cast<std::int64_t>(p.BlinkPeriod) - p.BlinkCounter;
            if (p.BlinkMode == 0 || p.BlinkMode == 1)
                add(c, (Channel(p.BlinkColour, c) - 100) * 2.55 * 2 * static_cast<double>(k) / p.BlinkPeriod);
        }
    }

    // 3. Offset and shake.
    std::int64_t ox = Pair(p.OffsetTargetX, p.OffsetStartX, p.OffsetLeft, p.OffsetFrames);
    std::int64_t oy = Pair(p.OffsetTargetY, p.OffsetStartY, p.OffsetLeft, p.OffsetFrames);
    if (p.ShakeSwings > 0) {
        // The sign flips with each remaining swing.
        const std::int64_t sign = (p.ShakeSwings % 2) ? 1 : -1;
        const std::int64_t period = std::max(1, p.ShakePeriod), c = p.ShakeCounter;
        // Across the first period the swing climbs from 0 to the amplitude, and across the second
        // it falls back. Example: period 10, counter 15, amplitude 8 gives 8 - MulDiv(5, 8, 10) =
        // 4.
        auto swing = [&](std::int64_t a) { return c < period ? MulDiv(c, a, period) : a - MulDiv(c - period, a, period); };
        ox += swing(p.ShakeAmplitudeX) * sign;
        oy += swing(p.ShakeAmplitudeY) * sign;
    }

    // 4. Point zoom.
    std::int64_t cx = 0, cy = 0, s = 100;
    // With both scales at 100 the centre stays 0,0 and s stays 100, so step 11 moves nothing.
    if (p.PointZoomTarget != 100 || p.PointZoomStart != 100) {
        const std::int64_t left = p.PointZoomLeft < 1 ? 0 : p.PointZoomLeft;
        cx = Pair(p.PointZoomTargetX, p.PointZoomStartX, left, p.PointZoomFrames);
        cy = Pair(p.PointZoomTargetY, p.PointZoomStartY, left, p.PointZoomFrames);
        s = Pair(p.PointZoomTarget, p.PointZoomStart, left, p.PointZoomFrames);
    }
    e.pointScale = s;

    // 5-7. Zoom factor, pulse, extra angle and opacity (the record keeps its values).
    double tzx = p.TargetZoomX, szx = p.StartZoomX, tzy = p.TargetZoomY, szy = p.StartZoomY;
    if (p.ZoomFactorActive) {
        const double kx = static_cast<double>(
            Pair(p.ZoomFactorTargetX, p.ZoomFactorStartX, p.ZoomFactorLeft, p.ZoomFactorFrames));
        const double ky = static_cast<double>(
            Pair(p.ZoomFactorTargetY, p.ZoomFactorStartY, p.ZoomFactorLeft, p.ZoomFactorFrames));
        // Example: a target zoom of 200 under a factor of 50 becomes 100 for this frame only.
        tzx *= kx / 100;
        szx *= kx / 100;
        tzy *= ky / 100;
        szy *= ky / 100;
    }
    // k runs 0 to period and back to 0 as the counter goes from 0 to 2 x period, and the same
    // growth is added to both ends of the zoom. Example: period 10, counter 5, PulseZoomX 20 gives
    // k 5 and gx 10. A negative counter stops the pulse.
    if (p.PulsePeriod != 0 && p.PulseCounter >= 0) {
        const std::int64_t period = p.PulsePeriod;
        const std::int64_t k = period - Abs(static_cast<std::int64_t>(p.PulseCounter) - period);
        const double gx = static_cast<double>(MulDiv(p.PulseZoomX, k, period));
        const double gy = static_cast<double>(MulDiv(p.PulseZoomY, k, period));
        tzx += gx;
        szx += gx;
        tzy += gy;
        szy += gy;
    }
    std::int64_t ta = p.TargetAngle, sa = p.StartAngle;
    std::int64_t to = p.TargetOpacity, so = p.StartOpacity;
    if (p.ExtraActive) {
        const std::int64_t a = Pair(p.ExtraAngleTarget, p.ExtraAngleStart, p.ExtraAngleLeft, p.ExtraAngleFrames);
        const std::int64_t o =
            Pair(p.ExtraOpacityTarget, p.ExtraOpacityStart, p.ExtraOpacityLeft, p.ExtraOpacityFrames);
        // Added to both ends, so the extra angle and opacity stay constant across the main
        // transition and follow only their own.
        ta += a;
        sa += a;
        to += o;
        so += o;
    }
    e.targetAngle = ta;
    e.startAngle = sa;
    // Blended in whole tenths through MulDiv, so the angle advances in integer steps.
    e.angle = ta + MulDiv(sa - ta, t, n);
    e.targetOpacity = to;
    e.startOpacity = so;
    e.targetZoomX = tzx;
    e.startZoomX = szx;
    e.targetZoomY = tzy;
    e.startZoomY = szy;
    e.zoomX = PairF(tzx, szx, t, n);
    e.zoomY = PairF(tzy, szy, t, n);
    const double a = Radians(e.angle);

    // 8. Orbit about the position as the angle changes.
    if (p.OrbitActive) {
        const double dx = static_cast<double>(Pair(p.OrbitTargetX, p.OrbitStartX, p.OrbitLeft, p.OrbitFrames));
        const double dy = static_cast<double>(Pair(p.OrbitTargetY, p.OrbitStartY, p.OrbitLeft, p.OrbitFrames));
        // The orbit vector is scaled by the current zoom and turned by the current angle. It is
        // then added to both ends and to all four corners, so the picture circles its position as
        // the angle changes. At zoom 100 and angle 0 the vector is added unchanged.
        const std::int64_t mx = Trunc((dx * e.zoomX * std::cos(a) - dy * e.zoomY * std::sin(a)) / 100);
        const std::int64_t my = Trunc((dx * e.zoomX * std::sin(a) + dy * e.zoomY * std::cos(a)) / 100);
        tx += static_cast<double>(mx);
        sx += static_cast<double>(mx);
        ty += static_cast<double>(my);
        sy += static_cast<double>(my);
        for (int i = 0; i < 4; ++i) {
            tcx[i] += mx;
            scx[i] += mx;
            tcy[i] += my;
            scy[i] += my;
        }
    }

    // 9. Placement by kind.
    const double cellW = p.IsFigure ? p.DivisionsX : p.CellWidth, cellH = p.IsFigure ? p.DivisionsY : p.CellHeight;
    const double startCellW = p.IsFigure ? p.DivisionsX : p.StartCellWidth;
    const double startCellH = p.IsFigure ? p.DivisionsY : p.StartCellHeight;
    const double wt = cellW * tzx / 100, ht = cellH * tzy / 100;
    const double ws = startCellW * szx / 100, hs = startCellH * szy / 100;
    // Target and start top-lefts are blended in double and truncated only afterwards. The bias
    // keeps them positive so truncation rounds down. Example: -3.5 + 10000 truncates to 9996,
    // which gives -4 rather than -3.
    const double tlxT = tx + kPlacementBias - AnchorX(p.TargetAnchor) * wt;
    const double tlyT = ty + kPlacementBias - AnchorY(p.TargetAnchor) * ht;
    const double tlxS = sx + kPlacementBias - AnchorX(p.StartAnchor) * ws;
    const double tlyS = sy + kPlacementBias - AnchorY(p.StartAnchor) * hs;
    const double tf = static_cast<double>(t) / static_cast<double>(n);
    const double tlx = tlxT + (tlxS - tlxT) * tf, tly = tlyT + (tlyS - tlyT) * tf;
    const std::int64_t bias = static_cast<std::int64_t>(kPlacementBias);
    const std::int64_t scale = Scale();
    // Figures never turn. Other kinds count as unturned when both angles are equal and a whole
    // number of turns, 0 and -3600 included.
    const bool unrotated = p.IsFigure || (ta == sa && ta % 3600 == 0);
    e.rotated = IsImage(p) && !corners && !unrotated;
    double originX = 0, originY = 0;
    // Each corner is blended, then turned about the truncated mean of the four and scaled from it
    // by the zoom. Example: a square from 0,0 to 100,100 at zoom 200 and angle 0 has mean 50,50
    // and moves its first corner to -50,-50.
    if (corners) {
        std::int64_t sumX = 0, sumY = 0;
        std::array<std::int64_t, 4> x{}, y{};
        // The record's order is top-left, top-right, bottom-left, bottom-right;
        // the drawing's goes round: top-left, top-right, bottom-right, bottom-left.
        const int from[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            x[i] = tcx[from[i]] + MulDiv(scx[from[i]] - tcx[from[i]], t, n);
            y[i] = tcy[from[i]] + MulDiv(scy[from[i]] - tcy[from[i]], t, n);
            sumX += x[i];
            sumY += y[i];
        }
        const std::int64_t mx = sumX / 4, my = sumY / 4;
        for (int i = 0; i < 4; ++i) {
            const double dx = static_cast<double>(x[i] - mx), dy = static_cast<double>(y[i] - my);
            const std::int64_t rx = Trunc(static_cast<double>(mx) + dx * std::cos(a) - dy * std::sin(a));
            const std::int64_t ry = Trunc(static_cast<double>(my) + dx * std::sin(a) + dy * std::cos(a));
            e.cornerX[i] = Trunc(static_cast<double>(mx) + static_cast<double>(rx - mx) * e.zoomX / 100);
            e.cornerY[i] = Trunc(static_cast<double>(my) + static_cast<double>(ry - my) * e.zoomY / 100);
        }
    } else if (p.IsStringPicture && !p.IsFigure) {
        // The size is blended, then the origin is placed where the top-left lands when the box
        // turns about its centre. The result is in screen pixels, so it is multiplied by the
        // scale. At angle 0 it is simply the top-left times the scale.
        const double w = wt + (ws - wt) * tf, h = ht + (hs - ht) * tf;
        const double centreX = tlx - kPlacementBias + w / 2, centreY = tly - kPlacementBias + h / 2;
        originX = (centreX - (std::cos(a) * w / 2 - std::sin(a) * h / 2)) * static_cast<double>(scale);
        originY = (centreY - (std::sin(a) * w / 2 + std::cos(a) * h / 2)) * static_cast<double>(scale);
    } else if (e.rotated) {
        // For a turned image, left and top hold the blended centre, which the turned draws use as
        // their position. Right and bottom are not set on this path.
        const double ctX = tlxT + wt / 2, ctY = tlyT + ht / 2, csX = tlxS + ws / 2, csY = tlyS + hs / 2;
        e.left = Trunc(ctX + (csX - ctX) * tf) - bias;
        e.top = Trunc(ctY + (csY - ctY) * tf) - bias;
    } else {
        // Right and bottom come from the truncated top-left plus the zoomed size, so the width
        // does not jitter with the position's fraction. Example: cell 33 at zoom 150 is 49.5 wide
        // and always draws 49.
        const std::int64_t l = Trunc(tlx), tp = Trunc(tly);
        e.left = l - bias;
        e.top = tp - bias;
        e.right = Trunc(static_cast<double>(l) + e.zoomX * cellW / 100) - bias;
        e.bottom = Trunc(static_cast<double>(tp) + e.zoomY * cellH / 100) - bias;
    }

    // 10. Map scroll and the loop wrap.
    if (p.MapLinked) {
        const PictureMapView& map = *g_mapView;
        // Wrap offsets are rebuilt on every evaluation, so queries see only the latest shift.
        p.WrapOffsetX = 0;
        p.WrapOffsetY = 0;
        // The map view's display values are divided by 4 before they are taken off.
        const std::int64_t scrollX = map.displayX / 4, scrollY = map.displayY / 4;
        if (corners) {
            for (int i = 0; i < 4; ++i) {
                e.cornerX[i] -= scrollX;
                e.cornerY[i] -= scrollY;
            }
        } else {
            const bool text = p.IsStringPicture && !p.IsFigure;
            if (text) {
                originX -= static_cast<double>(scrollX * scale);
                originY -= static_cast<double>(scrollY * scale);
            } else {
                e.left -= scrollX;
                e.right -= scrollX;
                e.top -= scrollY;
                e.bottom -= scrollY;
            }
            // On a looping map the left or top edge moves by one map size when it falls before the
            // bound or past the screen. Two passes allow up to two moves. The bound is 0 when the
            // map is wider than the screen, and otherwise minus half the spare room. Example:
            // screen 640, map 320 gives a bound of -160, so an edge at -200 moves to 120. The
            // offset records the total shift for queries.
            auto wrap = [&](bool loops, std::int64_t size, std::int64_t screen, std::int64_t& lo, std::int64_t& hi,
                            double& origin, std::int32_t& offset) {
                if (!loops || size <= 0) return;
                const std::int64_t b = (screen - size) / 2;
                const std::int64_t bound = b < 0 ? 0 : -b;
                for (int pass = 0; pass < 2; ++pass) {
                    const double edge = text ? origin : static_cast<double>(lo);
                    if (edge < static_cast<double>(text ? bound * scale : bound)) {
                        if (text) origin += static_cast<double>(size * scale);
                        lo += size;
                        hi += size;
                        offset = static_cast<std::int32_t>(offset + size);
                    }
                    const double after = text ? origin : static_cast<double>(lo);
                    if (after > static_cast<double>(text ? screen * scale : screen)) {
                        if (text) origin -= static_cast<double>(size * scale);
                        lo -= size;
                        hi -= size;
                        offset = static_cast<std::int32_t>(offset - size);
                    }
                }
            };
            wrap(map.loopX, map.widthPixels, ScreenWidth, e.left, e.right, originX, p.WrapOffsetX);
            wrap(map.loopY, map.heightPixels, ScreenHeight, e.top, e.bottom, originY, p.WrapOffsetY);
        }
    }

    // 11. Point zoom and offset, last.
    auto zoomed = [&](std::int64_t v, std::int64_t c, std::int64_t o) { return Trunc(static_cast<double>(v + MulDiv(v - c, s - 100, 100)) + static_cast<double>(o)); };
    if (corners) {
        for (int i = 0; i < 4; ++i) {
            e.cornerX[i] = zoomed(e.cornerX[i], cx, ox);
            e.cornerY[i] = zoomed(e.cornerY[i], cy, oy);
        }
    } else if (p.IsStringPicture && !p.IsFigure) {
        // The text origin is already in screen pixels, so the centre and offset are scaled to
        // match before the origin is handed to the renderer through p.Text.
        const double sc = static_cast<double>(scale), f = static_cast<double>(s - 100) / 100;
        originX += (originX - static_cast<double>(cx) * sc) * f + static_cast<double>(ox) * sc;
        originY += (originY - static_cast<double>(cy) * sc) * f + static_cast<double>(oy) * sc;
        p.Text.OriginX = static_cast<float>(originX);
        p.Text.OriginY = static_cast<float>(originY);
    } else {
        e.left = zoomed(e.left, cx, ox);
        e.top = zoomed(e.top, cy, oy);
        // For a turned image only the centre moves. Its size follows pointScale when it is drawn.
        if (!e.rotated) {
            e.right = zoomed(e.right, cx, ox);
            e.bottom = zoomed(e.bottom, cy, oy);
        }
    }

    // 12. The drawn geometry the queries read.
    if (corners) {
        for (int i = 0; i < 4; ++i) {
            p.DrawnCorners[static_cast<std::size_t>(2 * i)] = static_cast<double>(e.cornerX[i]);
            p.DrawnCorners[static_cast<std::size_t>(2 * i + 1)] = static_cast<double>(e.cornerY[i]);
        }
    } else if (e.rotated || (p.IsStringPicture && !p.IsFigure)) {
        // Turned images and text store their unturned box, with the offset but without map scroll,
        // wrap or point zoom. MouseOver turns this box itself.
        p.DrawnLeft = tlx - kPlacementBias + static_cast<double>(ox);
        p.DrawnRight = p.DrawnLeft + e.zoomX * p.CellWidth / 100;
        p.DrawnTop = tly - kPlacementBias + static_cast<double>(oy);
        p.DrawnBottom = p.DrawnTop + e.zoomY * p.CellHeight / 100;
    } else {
        p.DrawnLeft = static_cast<double>(e.left);
        p.DrawnRight = static_cast<double>(e.right);
        p.DrawnTop = static_cast<double>(e.top);
        p.DrawnBottom = static_cast<double>(e.bottom);
    }
    return e;
}

namespace {

// The blend kinds' library modes; a kind outside the table draws as kind 0.
int LibraryBlendMode(std::int32_t blend) {
    // Blend kinds 0-4 map through this table. Any other kind, negative ones included, uses the
    // first entry.
    static const int kModes[5] = {1, 2, 3, 11, 10};
    return blend >= 0 && blend < 5 ? kModes[blend] : kModes[0];
}

// Draws nine cells, row by row from 0 at the top-left to 8 at the bottom-right. With fewer than
// nine handles nothing is drawn. The four corner cells keep their cell size, and the edges and
// centre fill the space between them.
void DrawFrame(const Picture_State& p, const Picture_Evaluation& e) {
    if (p.PatternHandles.size() < 9) return;
    const auto& c = p.PatternHandles;
    const std::int64_t S = Scale();
    const std::int64_t L = e.left, T = e.top, R = e.right, B = e.bottom, cw = p.CellWidth, ch = p.CellHeight;
    auto stretched = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int cell) {
        g_lib->drawGraphStretchedF(static_cast<float>(x1 * S), static_cast<float>(y1 * S), static_cast<float>(x2 * S),
                                   static_cast<float>(y2 * S), c[static_cast<std::size_t>(cell)], 1);
    };
    stretched(L, T, L + cw, T + ch, 0);
    stretched(R - cw, T, R, T + ch, 2);
    stretched(L, B - ch, L + cw, B, 6);
    stretched(R - cw, B - ch, R, B, 8);
    if (!p.TiledFrame) {
        stretched(L, T + ch, L + cw, B - ch, 3);
        stretched(R - cw, T + ch, R, B - ch, 5);
        stretched(L + cw, T, R - cw, T + ch, 1);
        stretched(L + cw, T + ch, R - cw, B - ch, 4);
        stretched(L + cw, B - ch, R - cw, B, 7);
        return;
    }
    // These offsets set where the tiling starts along each axis. Example: a span B - ch - T of 250
    // with ch 32 gives 250 % 64 = 58, so offY is 29. Only the centre cell is turned by the
    // picture's angle.
    const std::int64_t offY = ch > 0 ? ((B - ch - T) % (2 * ch)) / 2 : 0;
    const std::int64_t offX = cw > 0 ? ((R - cw - L) % (2 * cw)) / 2 : 0;
    const double angle = Radians(e.angle);
    auto tiled = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t dx,
                     std::int64_t dy, double turn, int cell) {
        g_lib->drawGraphTiled(Int(x1 * S), Int(y1 * S), Int(x2 * S), Int(y2 * S), Int(dx), Int(dy),
                              static_cast<double>(S), turn, c[static_cast<std::size_t>(cell)], 1);
    };
    tiled(L, T + ch, L + cw, B - ch, 0, offY, 0.0, 3);
    tiled(R - cw, T + ch, R, B - ch, 0, offY, 0.0, 5);
    tiled(L + cw, T, R - cw, T + ch, offX, 0, 0.0, 1);
    tiled(L + cw, T + ch, R - cw, B - ch, offX, offY, angle, 4);
    tiled(L + cw, B - ch, R - cw, B, offX, 0, 0.0, 7);
}

// ShapeParam's six lowest decimal digits give two colours of three digits each, and each digit
// times 29 is capped at 255. Example: 900009 gives a first colour of 255,0,0 and a second of
// 0,0,255. A negative value uses the digits' magnitudes.
void DrawGradient(const Picture_State& p, std::int64_t L, std::int64_t T, std::int64_t R, std::int64_t B,
                  bool horizontal) {
    const std::int64_t S = Scale();
    std::int64_t first[3] = {}, second[3] = {};
    std::int64_t value = p.ShapeParam;
    for (int k = 0; k < 6; ++k) {
        // d1 (units) first, up to d6.
        std::int64_t digit = value % 10;
        if (digit < 0) digit = -digit;
        value /= 10;
        const std::int64_t c = std::min<std::int64_t>(255, digit * 29);
        if (k < 3) second[2 - k] = c;
        else first[5 - k] = c;
    }
    const std::int64_t from = horizontal ? L : T, to = horizontal ? R : B;
    // L, T, R and B arrive already scaled, so the span splits into n strips of S pixels, each
    // blended from the first colour toward the second. When n is 0 both clamps give 0, the loop is
    // skipped and i / n is never reached.
    const std::int64_t n = Abs(to - from) / S;
    // Strips off the screen draw nothing: only those that meet it are drawn,
    // so a huge zoom costs no more than the screen.
    const std::int64_t screen = horizontal ? ScreenWidth : ScreenHeight;
    const std::int64_t firstStrip = std::clamp<std::int64_t>((0 - from) / S - 1, 0, n);
    const std::int64_t lastStrip = std::clamp<std::int64_t>((screen - from) / S + 1, 0, n);
    for (std::int64_t i = firstStrip; i < lastStrip; ++i) {
        std::int64_t c[3];
        // Example: n 10 and a first red of 255 fading to 0 gives strip 4 a red of 255 - 255 x 4 /
        // 10 = 153.
        for (int k = 0; k < 3; ++k) c[k] = first[k] - (first[k] - second[k]) * i / n;
        const std::uint32_t colour = VuDav::PackScreenColor(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
        const std::int64_t a = from + i * S;
        if (horizontal) g_lib->draw2DBox(Int(a), Int(T), Int(a + S), Int(B), colour, 1);
        else g_lib->draw2DBox(Int(L), Int(a), Int(R), Int(a + S), colour, 1);
    }
    const std::uint32_t last = VuDav::PackScreenColor(static_cast<int>(second[0]), static_cast<int>(second[1]),
                                                      static_cast<int>(second[2]));
    // Whatever is left past the last whole strip is filled with the second colour.
    const std::int64_t end = from + n * S;
    if (horizontal) g_lib->draw2DBox(Int(end), Int(T), Int(R), Int(B), last, 1);
    else g_lib->draw2DBox(Int(L), Int(end), Int(R), Int(B), last, 1);
}

// Shapes are drawn white, so the brightness DrawPicture set beforehand gives them their colour.
// Kinds above 5 draw nothing, and negative kinds never get here because DrawByKind sends them to
// DrawFrame.
void DrawShape(const Picture_State& p, const Picture_Evaluation& e) {
    const std::int64_t S = Scale();
    const std::int64_t L = e.left * S, T = e.top * S, R = e.right * S, B = e.bottom * S;
    const std::uint32_t white = VuDav::PackScreenColor(255, 255, 255);
    switch (p.ShapeKind) {
    case 0: g_lib->draw2DBox(Int(L), Int(T), Int(R), Int(B), white, p.ShapeFill); break;
    case 1: g_lib->draw2DLine(Int(L), Int(T), Int(R), Int(B), white, p.ShapeFill); break;
    case 2:
        g_lib->draw2DOval(Int((L + R) / 2), Int((T + B) / 2), Int(Abs(R - L) / 2), Int(Abs(B - T) / 2),
                          white, p.ShapeFill, 1);
        break;
    case 3: {
        const std::int64_t mx = (L + R) / 2, my = (T + B) / 2;
        std::int64_t v[6] = {};
        switch (p.ShapeParam) {
        // Each ShapeParam uses one full edge and the midpoint of the opposite edge: 1 points down,
        // 2 left, 3 right and 4 up. Any other value draws nothing.
        case 1: v[0] = L, v[1] = T, v[2] = R, v[3] = T, v[4] = mx, v[5] = B; break;
        case 2: v[0] = R, v[1] = T, v[2] = R, v[3] = B, v[4] = L, v[5] = my; break;
        case 3: v[0] = L, v[1] = T, v[2] = L, v[3] = B, v[4] = R, v[5] = my; break;
        case 4: v[0] = L, v[1] = B, v[2] = R, v[3] = B, v[4] = mx, v[5] = T; break;
        default: return;
        }
        g_lib->draw2DTriangle(Int(v[0]), Int(v[1]), Int(v[2]), Int(v[3]), Int(v[4]), Int(v[5]), white, p.ShapeFill);
        break;
    }
    case 4: DrawGradient(p, L, T, R, B, true); break;
    case 5: DrawGradient(p, L, T, R, B, false); break;
    default: break;
    }
}

void DrawImage(const Picture_State& p, const Picture_Evaluation& e, int graph) {
    const double S = static_cast<double>(Scale());
    int drawn = graph;
    // A cut draws from a handle made for the sub-rectangle, and that handle is deleted after the
    // one draw.
    if (p.CutOn) drawn = g_lib->createDerivedGraph(p.CutX, p.CutY, p.CutWidth, p.CutHeight, graph);
    const bool corners = p.CornerMode != 0;
    const double angle = Radians(e.angle);
    if (corners) {
        auto fx = [&](int i) { return static_cast<float>(static_cast<double>(e.cornerX[i]) * S); };
        auto fy = [&](int i) { return static_cast<float>(static_cast<double>(e.cornerY[i]) * S); };
        // The corners are already in drawing order, going round the shape.
        g_lib->drawGraphQuadF(fx(0), fy(0), fx(1), fy(1), fx(2), fy(2), fx(3), fy(3), drawn, 1);
    } else if (!e.rotated) {
        const std::int64_t s = Scale();
        g_lib->drawGraphStretched(Int(e.left * s), Int(e.top * s), Int(e.right * s), Int(e.bottom * s), drawn, 1);
    } else if (GameDataVersion >= 230) {
        const double k = static_cast<double>(e.pointScale) / 100;
        g_lib->drawGraphRotatedXYF(static_cast<float>(static_cast<double>(e.left) * S),
                                   static_cast<float>(static_cast<double>(e.top) * S),
                                   static_cast<float>(p.CellWidth / 2), static_cast<float>(p.CellHeight / 2),
                                   static_cast<float>(e.zoomX * 0.01 * S * k), static_cast<float>(e.zoomY * 0.01 * S * k),
                                   static_cast<float>(angle), drawn, 1, 0, 0);
    } else {
        const double k = static_cast<double>(e.pointScale) / 100;
        // Older data has one scale, taken from X unless X is 100. Example: target zoom X 100 and Y
        // 150 uses 150, blended toward the start in the same way.
        const double target = (e.targetZoomX != 100 ? e.targetZoomX : e.targetZoomY) * k;
        const double start = (e.startZoomX != 100 ? e.startZoomX : e.startZoomY) * k;
        const double scale =
            (target + (start - target) * static_cast<double>(e.t) / static_cast<double>(e.n)) * 0.01 * S;
        g_lib->drawGraphRotated(static_cast<float>(static_cast<double>(e.left) * S),
                                static_cast<float>(static_cast<double>(e.top) * S), scale, angle, drawn, 1, 0, 0);
    }
    if (p.CutOn) g_lib->deleteGraphHandle(drawn);
}

void DrawByKind(Picture_State& p, const Picture_Evaluation& e, int graph) {
    if (p.IsStringPicture && !p.IsFigure) {
        const double k = static_cast<double>(e.pointScale) / 100;
        g_lib->renderMessageText(p.Text, true, Radians(e.angle), e.zoomX * 0.01 * k, e.zoomY * 0.01 * k);
    } else if (p.IsFigure) {
        if (p.ShapeKind < 0) DrawFrame(p, e);
        else DrawShape(p, e);
    } else {
        DrawImage(p, e, graph);
    }
}

}  // namespace

// Evaluation runs before any early return except erased or imageless, so a call with draw false
// still refreshes the geometry that queries read. An animated picture shows AnimPattern capped at
// the number of patterns. A pattern outside 1 to the count draws nothing.
void DrawPicture(Picture_State& p, bool draw) {
    if (p.Erased || p.NoImage) return;
    const Picture_Evaluation e = EvaluatePicture(p);
    int graph = -1;
    if (IsImage(p)) {
        std::int64_t pattern = p.TargetPattern;
        if (p.AnimInterval > 0)
            pattern = std::min<std::int64_t>(p.AnimPattern, static_cast<std::int64_t>(p.PatternHandles.size()));
        if (pattern < 1 || pattern > static_cast<std::int64_t>(p.PatternHandles.size())) return;
        graph = p.PatternHandles[static_cast<std::size_t>(pattern - 1)];
    }
    const std::int64_t t = e.t, n = e.n;
    const std::int64_t opacity = e.targetOpacity + MulDiv(e.startOpacity - e.targetOpacity, t, n);
    if (opacity < 1) return;
    // Only plain boxes are culled. The screen size is divided by the scale because e is in
    // unscaled units.
    if (IsImage(p) && !p.CornerMode && !e.rotated) {
        const std::int64_t S = Scale();
        if (std::min(e.left, e.right) > ScreenWidth / S || std::min(e.top, e.bottom) > ScreenHeight / S ||
            std::max(e.left, e.right) < 0 || std::max(e.top, e.bottom) < -10)
            return;
    }
    if (!draw) return;

    // Mask values -1 and 0 turn the mask off and 1 turns it on. Any other value leaves the flag as
    // the last picture set it.
    if (ScreenMask.Created) {
        if (p.UseScreenMask == -1 || p.UseScreenMask == 0) g_lib->setUseScreenMaskFlag(0);
        else if (p.UseScreenMask == 1) g_lib->setUseScreenMaskFlag(1);
    }
    if (p.NearestFilter == 1) g_lib->setDrawTextureFilter(0);
    const double tf = static_cast<double>(t) / static_cast<double>(n);
    // Erased pictures returned at the top, so this is true for any picture erasing now. It then
    // fades from its target opacity to 0 as t falls. Example: 255 with 5 of 10 left gives 127.
    // Blend mode is then set a second time, and the second call wins.
    const bool fading = p.EraseAtEnd && !p.Erased;
    auto passOpacity = [&]() {
        if (fading) return Int(static_cast<double>(e.targetOpacity) * tf);
        return Int(static_cast<double>(e.targetOpacity) + static_cast<double>(e.startOpacity - e.targetOpacity) * tf);
    };
    const int mode = LibraryBlendMode(p.TargetBlend);
    int param = Int(static_cast<double>(e.targetOpacity) + static_cast<double>(e.startOpacity - e.targetOpacity) * tf);
    g_lib->setBlendMode(mode, param);
    if (fading) {
        param = passOpacity();
        g_lib->setBlendMode(mode, param);
    }
    p.LastDrawnOpacity = param;

    std::int64_t toneFactor[3] = {255, 255, 255};
    // For pictures numbered below 0 with data from 306 on, each negative screen tone darkens: tone
    // -55 gives a factor of 200, so brightness is scaled by 200/255. Tones above 0 leave the
    // factor at 255.
    if (p.Number < 0 && GameDataVersion >= 306) {
        const std::int32_t tone[3] = {GameScreenState.toneRed, GameScreenState.toneGreen, GameScreenState.toneBlue};
        for (int c = 0; c < 3; ++c)
            if (tone[c] <= 0) toneFactor[c] = 255 + tone[c];
    }
    std::int64_t colour[3], bright[3];
    bool secondPass = false;
    for (int c = 0; c < 3; ++c) {
        const double target = p.TargetColour[static_cast<std::size_t>(c)];
        const double start = p.StartColour[static_cast<std::size_t>(c)];
        colour[c] = Trunc(target + (start - target) * tf);
        // Brightness is colour + 255 + offset, capped at 255. A colour of 0 draws at full
        // brightness, and only negative colours darken on this pass.
        bright[c] = std::min<std::int64_t>(255, colour[c] + 255 + e.colourOffset[c]) * toneFactor[c] / 255;
        // When the colour plus offset is above zero at either end, the capped first pass cannot
        // show it. The picture is then drawn again with brightness set to the positive part and
        // library blend mode 2.
        if (target + static_cast<double>(e.colourOffset[c]) > 0 || start + static_cast<double>(e.colourOffset[c]) > 0)
            secondPass = true;
    }
    g_lib->setDrawBrightness(Int(bright[0]), Int(bright[1]), Int(bright[2]));
    DrawByKind(p, e, graph);
    if (secondPass) {
        g_lib->setDrawBrightness(Int(std::max<std::int64_t>(0, colour[0] + e.colourOffset[0])),
                                 Int(std::max<std::int64_t>(0, colour[1] + e.colourOffset[1])),
                                 Int(std::max<std::int64_t>(0, colour[2] + e.colourOffset[2])));
        g_lib->setBlendMode(2, passOpacity());
        DrawByKind(p, e, graph);
    }
    // The default blend, brightness and filter are restored so the next picture starts from the
    // same state.
    g_lib->setBlendMode(0, 255);
    g_lib->setDrawBrightness(255, 255, 255);
    if (p.NearestFilter == 1) g_lib->setDrawTextureFilter(GameSmoothScaling);
}

void DrawPictureLayer(int layer) {
    NoteShellStep(("DrawPictureLayer " + std::to_string(layer)).c_str());
    // Layers -2 to 1 pick number ranges: -2 is up to -100000, -1 is -99999 to -1, 0 is 0 to 99999,
    // and 1 is 100000 and up. Pictures draw in list order, not number order. Other layers draw
    // nothing but still turn the mask flag off.
    if (layer >= -2 && layer <= 1) {
        const std::int64_t low[4] = {std::numeric_limits<std::int32_t>::min(), -99999, 0, 100000};
        const std::int64_t high[4] = {-100000, -1, 99999, std::numeric_limits<std::int32_t>::max()};
        const std::size_t k = static_cast<std::size_t>(layer + 2);
        for (std::size_t i = 0; i < PictureList.Pictures.size(); ++i) {
            Picture_State& p = PictureList.Pictures[i];
            if (p.Number >= low[k] && p.Number <= high[k]) DrawPicture(p, true);
        }
    }
    if (ScreenMask.Created) g_lib->setUseScreenMaskFlag(0);
}

namespace {

// The angles seen from m to consecutive points, summed round the polygon;
// near 2 pi when m lies inside.
double AngleSum(double mx, double my, const double* xs, const double* ys, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        const double ux = xs[i] - mx, uy = ys[i] - my, vx = xs[j] - mx, vy = ys[j] - my;
        // Lengths are cut to whole units before dividing. A zero length makes q not a number,
        // which the next line turns into an angle of 0. Example: the centre of a square sees four
        // right angles, about 6.283 in all.
        const double lu = static_cast<double>(Trunc(std::sqrt(ux * ux + uy * uy)));
        const double lv = static_cast<double>(Trunc(std::sqrt(vx * vx + vy * vy)));
        double q = (ux * vx + uy * vy) / (lu * lv);
        if (!(q == q)) q = 1;  // on a vertex: no angle
        sum += std::acos(std::clamp(q, -1.0, 1.0));
    }
    return sum;
}
constexpr double kInsideSum = 6.233185307;

// Refreshes the drawn geometry first without drawing. The angle is rebuilt from the record and the
// extra angle only. A point on a corner picture counts as inside when it falls in any of four
// triangles over the drawn corners. A turned box is turned about its truncated centre and tested
// as a polygon. Figures, older data and unturned boxes use an axis-aligned test with its edges
// included.
std::int32_t MouseOver(Picture_State& p) {
    if (p.Erased) return 0;
    DrawPicture(p, false);
    const std::int64_t extra = Pair(p.ExtraAngleTarget, p.ExtraAngleStart, p.ExtraAngleLeft, p.ExtraAngleFrames);
    const std::int64_t t = std::max(0, p.FramesLeft), n = std::max(1, p.FramesTotal);
    const double a =
        Radians(static_cast<std::int64_t>(p.TargetAngle) + MulDiv(static_cast<std::int64_t>(p.StartAngle) - p.TargetAngle, t, n) + extra);
    const double mx = GameInput.cursorX, my = GameInput.cursorY;
    const bool corners = p.CornerMode != 0;
    const auto& dc = p.DrawnCorners;
    if (GameDataVersion >= 230 && !p.IsFigure && (corners || a != 0)) {
        if (corners) {
            const int tri[4][3] = {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}};
            double best = 0;
            for (const auto& k : tri) {
                double xs[3], ys[3];
                for (int i = 0; i < 3; ++i) {
                    xs[i] = dc[static_cast<std::size_t>(2 * k[i])];
                    ys[i] = dc[static_cast<std::size_t>(2 * k[i] + 1)];
                }
                best = std::max(best, AngleSum(mx, my, xs, ys, 3));
                if (best > kInsideSum) return 1;
            }
            return 0;
        }
        const double cx = static_cast<double>(Trunc((p.DrawnLeft + p.DrawnRight) * 0.5));
        const double cy = static_cast<double>(Trunc((p.DrawnTop + p.DrawnBottom) * 0.5));
        const double px[4] = {p.DrawnLeft, p.DrawnRight, p.DrawnRight, p.DrawnLeft};
        const double py[4] = {p.DrawnTop, p.DrawnTop, p.DrawnBottom, p.DrawnBottom};
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = cx + (px[i] - cx) * std::cos(a) - (py[i] - cy) * std::sin(a);
            ys[i] = cy + (px[i] - cx) * std::sin(a) + (py[i] - cy) * std::cos(a);
        }
        return AngleSum(mx, my, xs, ys, 4) > kInsideSum ? 1 : 0;
    }
    double x0, x1, y0, y1;
    if (corners) {
        x0 = std::min({dc[0], dc[2], dc[4], dc[6]});
        x1 = std::max({dc[0], dc[2], dc[4], dc[6]});
        y0 = std::min({dc[1], dc[3], dc[5], dc[7]});
        y1 = std::max({dc[1], dc[3], dc[5], dc[7]});
    } else {
        x0 = std::min(p.DrawnLeft, p.DrawnRight);
        x1 = std::max(p.DrawnLeft, p.DrawnRight);
        y0 = std::min(p.DrawnTop, p.DrawnBottom);
        y1 = std::max(p.DrawnTop, p.DrawnBottom);
    }
    return mx >= x0 && mx <= x1 && my >= y0 && my <= y1 ? 1 : 0;
}

}  // namespace

// Kinds 0 and 1 give the position, 2-3 the size, 4 the pattern, 5 the opacity, 6 the angle, 7 and
// 11-12 the zoom, 8 mouse over, 9 visibility, 10 text fully shown, 13-20 the corners and 21-22
// movie time and length. Any other kind gives -1.
std::int32_t GetPictureScreenRect(Picture_State& p, int kind) {
    // A query may come between frames, after the map has scrolled: the
    // scroll is read now, not kept from the frame drawn last.
    std::int32_t nowX = 0, nowY = 0;
    // Writing into the shared view also changes the scroll the next EvaluatePicture uses.
    if (ReadPictureMapScroll(&nowX, &nowY)) {
        g_mapView->displayX = nowX;
        g_mapView->displayY = nowY;
    }
    const std::int64_t t = std::max(0, p.FramesLeft), n = std::max(1, p.FramesTotal);
    const double tf = static_cast<double>(t) / static_cast<double>(n);
    const PictureMapView& map = *g_mapView;
    // Only map-linked pictures have the scroll taken off.
    const std::int64_t scrollX = p.MapLinked ? map.displayX / 4 : 0, scrollY = p.MapLinked ? map.displayY / 4 : 0;
    auto corner = [&](const std::array<double, 4>& target, const std::array<double, 4>& start, int i) {
        return Trunc(target[static_cast<std::size_t>(i)] +
                     (start[static_cast<std::size_t>(i)] - target[static_cast<std::size_t>(i)]) * tf);
    };
    auto clamp32 = [](std::int64_t v) { return static_cast<std::int32_t>(Int(v)); };
    const double zoomX = p.TargetZoomX + (p.StartZoomX - p.TargetZoomX) * tf;
    const double zoomY = p.TargetZoomY + (p.StartZoomY - p.TargetZoomY) * tf;
    switch (kind) {
    case 0:
    case 1: {
        const bool x = kind == 0;
        const std::int64_t scroll = x ? scrollX : scrollY;
        const std::int64_t wrap = x ? p.WrapOffsetX : p.WrapOffsetY;
        if (p.CornerMode) {
            std::int64_t sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += x ? corner(p.TargetCornerX, p.StartCornerX, i) : corner(p.TargetCornerY, p.StartCornerY, i);
            // The mean truncates toward zero. Unlike kinds 13-20, the wrap offset is added here.
            return clamp32(sum / 4 + wrap - scroll);
        }
        const double now = x ? p.TargetX + (p.StartX - p.TargetX) * tf : p.TargetY + (p.StartY - p.TargetY) * tf;
        return clamp32(Trunc(now - static_cast<double>(scroll) + static_cast<double>(wrap)));
    }
    // Figures report their base size zoomed by the target zoom. Other kinds report the unzoomed
    // cell size.
    case 2: return p.IsFigure ? clamp32(Trunc(p.DivisionsX * p.TargetZoomX / 100)) : p.CellWidth;
    case 3: return p.IsFigure ? clamp32(Trunc(p.DivisionsY * p.TargetZoomY / 100)) : p.CellHeight;
    case 4: return p.TargetPattern;
    case 5: return clamp32(Pair(p.TargetOpacity, p.StartOpacity, t, n));
    case 6: return clamp32(Pair(p.TargetAngle, p.StartAngle, t, n));
    // Reports X unless X is exactly 100, then Y.
    case 7: return clamp32(Trunc(zoomX == 100 ? zoomY : zoomX));
    case 8: return MouseOver(p);
    // A picture that is erasing and has no frames left already counts as gone.
    case 9: return p.Erased || (p.EraseAtEnd && p.FramesLeft <= 0) ? 0 : 1;
    case 10: {
        if (!p.IsStringPicture) return -1;
        const Message_Text& text = p.Text;
        // Pictures that are not text give -1. Reach is the revealed count plus hidden bytes, less
        // one step at this speed, plus one. The text counts as fully shown once reach is at least
        // its size.
        const double step = static_cast<double>(FrameFactor) * text.Speed / 30;
        const double reach = static_cast<double>(Trunc(text.Revealed)) + text.HiddenBytes - step + 1;
        return reach >= static_cast<double>(text.WorkText.size()) ? 1 : 0;
    }
    case 11: return clamp32(Trunc(zoomX));
    case 12: return clamp32(Trunc(zoomY));
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20: {
        if (!p.CornerMode) return -1;
        // Kinds 13 to 20 read the four record corners in pairs: an even kind - 13 gives X, an odd
        // one Y. Example: 16 is the Y of corner 1.
        const int i = (kind - 13) / 2;
        if ((kind - 13) % 2 == 0) return clamp32(corner(p.TargetCornerX, p.StartCornerX, i) - scrollX);
        return clamp32(corner(p.TargetCornerY, p.StartCornerY, i) - scrollY);
    }
    case 21:
    case 22: {
        std::int64_t frame = g_lib->getGraphMovieFrameTime(p.GraphHandle);
        // A frame time of 0 or less counts as 1. Length is frame time x total frames / 1000.
        // Example: 33 and 300 give 9900 / 1000 = 9.
        if (frame <= 0) frame = 1;
        const std::int32_t length = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(MulDiv(frame, g_lib->getGraphMovieTotalFrames(p.GraphHandle), 1000)));
        if (kind == 22) return length;
        const std::int32_t time = g_lib->tellGraphMovieTime(p.GraphHandle);
        // While the movie is not playing, a time within 24 of the end reports the full length.
        if (p.MoviePlaying == 0 && length > 0 && static_cast<std::int64_t>(time) >= static_cast<std::int64_t>(length) - 24)
            return length;
        return time;
    }
    default: return -1;
    }
}

}  // namespace runtime

// Pictures on the screen: one picture evaluated for the present frame
// (its animated values, effects and place), drawn by its kind, the four
// layers drawn in number order, and the queries that read a picture's
// values. Main thread only.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/presentation/picture_state.h"

namespace runtime {

// One picture evaluated for this moment, in game pixels (the text origin
// of a string picture is in the text, in screen pixels).
struct Picture_Evaluation {
    // The rectangle; for a turned image the centre is (left, top).
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool rotated = false;
    // In `CornerMode`: top-left, top-right, bottom-right, bottom-left.
    std::array<std::int64_t, 4> cornerX{}, cornerY{};
    std::int64_t targetAngle = 0, startAngle = 0, angle = 0;  // tenths of a degree
    double targetZoomX = 100, startZoomX = 100, targetZoomY = 100, startZoomY = 100;
    double zoomX = 100, zoomY = 100;
    std::int64_t pointScale = 100;
    std::array<std::int64_t, 3> colourOffset{};
    std::int64_t targetOpacity = 0, startOpacity = 0;
    std::int64_t t = 0, n = 1;  // frames left (at least 0) and in all (at least 1)
};

// Evaluates the picture: writes `FramesTotal` (at least 1), the start
// values while it erases, the wrap offsets of a map-linked picture, the
// text origin and the drawn geometry.
Picture_Evaluation EvaluatePicture(Picture_State& picture);

// Draws the picture; with `draw` false it only evaluates it and changes no
// library state.
void DrawPicture(Picture_State& picture, bool draw);

// Layer -2: numbers -100000 and below; -1: -99999 to -1; 0: 0 to 99999;
// 1: 100000 and above. Any other layer draws nothing; the screen mask is
// switched off afterwards while it exists.
void DrawPictureLayer(int layer);

// One value of the picture by kind 0 to 22; -1 for another kind or a kind
// that does not apply to it.
std::int32_t GetPictureScreenRect(Picture_State& picture, int kind);

// The library calls pictures are drawn with; tests put a recording table in
// their place (null restores the library's).
struct PictureDrawLibrary {
    int (*setUseScreenMaskFlag)(int flag);
    int (*setDrawTextureFilter)(int filter);
    int (*setBlendMode)(int mode, int param);
    int (*setDrawBrightness)(int red, int green, int blue);
    int (*drawGraphStretched)(int x1, int y1, int x2, int y2, int graph, int trans);
    int (*drawGraphStretchedF)(float x1, float y1, float x2, float y2, int graph, int trans);
    int (*drawGraphRotated)(float x, float y, double scale, double angle, int graph, int trans, int turnX, int turnY);
    int (*drawGraphRotatedXYF)(float x, float y, float centreX, float centreY, float scaleX, float scaleY,
                               float angle, int graph, int trans, int turnX, int turnY);
    int (*drawGraphQuadF)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                          int trans);
    int (*drawGraphTiled)(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                          int graph, int trans);
    int (*createDerivedGraph)(int x, int y, int width, int height, int graph);
    int (*deleteGraphHandle)(int graph);
    int (*draw2DBox)(int x1, int y1, int x2, int y2, std::uint32_t colour, int fill);
    int (*draw2DLine)(int x1, int y1, int x2, int y2, std::uint32_t colour, int thickness);
    int (*draw2DOval)(int x, int y, int rx, int ry, std::uint32_t colour, int fill, int thickness);
    int (*draw2DTriangle)(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t colour, int fill);
    void (*renderMessageText)(Message_Text& text, bool draw, double angle, double scaleX, double scaleY);
    std::int64_t (*getGraphMovieFrameTime)(int graph);
    int (*getGraphMovieTotalFrames)(int graph);
    int (*tellGraphMovieTime)(int graph);
};
void SetPictureDrawLibrary(const PictureDrawLibrary* library);

}  // namespace runtime

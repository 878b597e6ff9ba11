// Rotated graph draws on Direct3D 11: a graph scaled about its centre,
// mirrored on either axis when asked, turned by an angle (radians,
// clockwise on the screen) and centred on a point. Every texture tile
// becomes one quad of six vertices in the vertex batch; nothing is drawn at
// once. The front end has checked the handles and set up masking.
#pragma once
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Sine and cosine computed exactly. Under the nearest filter the graph is
// placed on the pixel grid from the truncated position (x, y); under the
// other filters at (xf, yf). `blendGraph` is null when no blend graph is
// set (also when the front end's blend-graph handle no longer names one:
// the quads are then drawn without a blend texture). turnX, turnY: 1
// mirrors. -1 without a device or for a scale of exactly 0; 0 otherwise,
// also when nothing is drawn (an angle, scale or position that is no
// finite number draws nothing).
int Graphics_D3D11_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPH_ENTRY* graph,
                                    GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY, int reserved);
// Sine and cosine from the front end's table, always at (xf, yf) unchanged;
// x, y and `reserved` are not read.
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GRAPH_ENTRY* graph,
                                        GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY, int reserved);

}  // namespace VuDav

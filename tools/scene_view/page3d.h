// The 3-D page of scene_view (page3d.cpp tells what it shows).
#pragma once

namespace scene_view {

// Draws the page into the screen of width x height; the Direct3D 11 back
// end must be running. False when a draw or the shadow map failed.
bool DrawPage3D(int width, int height);

}  // namespace scene_view

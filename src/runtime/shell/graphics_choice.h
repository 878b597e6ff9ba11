// The player's choice of graphics back end (VUDAV_GRAPHICS): auto, d3d11,
// d3d9 or software. Applied after Game.ini's own requests, so the
// environment wins over them.
#pragma once

namespace runtime {

enum class GraphicsChoice { Auto, Direct3D11, Direct3D9, Software };

// false for a value that is none of "auto", "d3d11", "d3d9", "software";
// null or empty is auto.
bool ParseGraphicsChoice(const char* value, GraphicsChoice* choice);

// Passes the choice to the library before it starts. Auto keeps Game.ini's
// requests: the library then tries Direct3D 11 first on a GPU, Direct3D 9
// when that is refused or fails, and starts on its own software renderer
// where the drawing service is only a software rasteriser or missing (saying
// so in its log).
void ApplyGraphicsChoice(GraphicsChoice choice);

}  // namespace runtime

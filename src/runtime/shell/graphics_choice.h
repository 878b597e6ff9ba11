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
// requests on a GPU, but where the drawing service is only a software
// rasteriser (or missing) it starts on the library's own software renderer;
// until the Direct3D 11 back end draws, auto leaves it out. The probe
// answers 1 software, 0 GPU, -1 none (null: the library's own).
void ApplyGraphicsChoice(GraphicsChoice choice, int (*rendererIsSoftware)() = nullptr);

}  // namespace runtime

// Draw preparation: before a draw body writes vertices, the state cache is
// brought in line with the front end's draw state for the state groups this
// kind of draw uses, and the others are put into their neutral setting (no
// lighting, no fog, no culling, 2-D depth, clamped addressing). Every change
// goes through a setter, which draws the pending batch first. Main thread.
#pragma once
#include <cstdint>

namespace VuDav {

// The bits a draw body passes to say what kind of draw follows.
enum DRAW_SETUP_FLAGS : std::uint32_t {
    DRAW_SETUP_TRANSPARENT = 0x1,
    DRAW_SETUP_PIXEL_EXACT = 0x2,
    DRAW_SETUP_SHAPE = 0x20,
    DRAW_SETUP_FOG = 0x80,
    DRAW_SETUP_KEEP_BLEND = 0x100,
    DRAW_SETUP_LIGHTING = 0x200,
    DRAW_SETUP_SPECULAR = 0x400,
    DRAW_SETUP_DEPTH_3D = 0x800,
    DRAW_SETUP_ADDRESS = 0x1000,
    DRAW_SETUP_CULL = 0x4000,
    DRAW_SETUP_GRAPH = 0x8000,
    DRAW_SETUP_IMAGE_ALPHA = 0x10000,
    DRAW_SETUP_IMAGE_ALPHA_TEST = 0x20000,
};

void Graphics_D3D11_PrepareDraw(std::uint32_t flags);
// Whether a draw with these flags must run the preparation first: the
// front end marked a change, the cache asks again, or the flags differ.
bool D3D11_DrawNeedsPreparation(std::uint32_t flags);

}  // namespace VuDav

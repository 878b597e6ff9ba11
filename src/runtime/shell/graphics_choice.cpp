#include "runtime/shell/graphics_choice.h"

#include <cstring>

#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/graphics/graphics_system.h"

namespace runtime {

bool ParseGraphicsChoice(const char* value, GraphicsChoice* choice) {
    struct Name {
        const char* text;
        GraphicsChoice choice;
    };
    static constexpr Name kNames[] = {{"auto", GraphicsChoice::Auto},
                                      {"d3d11", GraphicsChoice::Direct3D11},
                                      {"d3d9", GraphicsChoice::Direct3D9},
                                      {"software", GraphicsChoice::Software}};
    if (!value || !*value) {
        *choice = GraphicsChoice::Auto;
        return true;
    }
    for (const Name& n : kNames) {
        if (std::strcmp(value, n.text) == 0) {
            *choice = n.choice;
            return true;
        }
    }
    return false;
}

void ApplyGraphicsChoice(GraphicsChoice choice, int (*rendererIsSoftware)()) {
    switch (choice) {
        case GraphicsChoice::Software: VuDav::SetGraphicsApiChoice(0); break;
        case GraphicsChoice::Direct3D9: VuDav::SelectDirect3D9Backend(1); break;
        case GraphicsChoice::Direct3D11: VuDav::SetGraphicsApiChoice(3); break;
        case GraphicsChoice::Auto: {
            // Game.ini may have asked for software already: then no probe.
            if (VuDav::GetUseHardwareFlag() == 0) break;
            const int software = (rendererIsSoftware ? rendererIsSoftware : VuDav::IsDeviceRendererSoftware)();
            // On a GPU the start-up tries Direct3D 11 first; a software
            // rasteriser draws no faster than the library's own renderer.
            if (software != 0) VuDav::SetGraphicsApiChoice(0);
            break;
        }
    }
}

}  // namespace runtime

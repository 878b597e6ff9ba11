/*
 * Turns the VUDAV_GRAPHICS text into a back-end choice and passes that choice to the library.
 */
#include "runtime/shell/graphics_choice.h"

#include <cstring>

#include "vudav/graphics/graphics_system.h"

namespace runtime {

bool ParseGraphicsChoice(const char* value, GraphicsChoice* choice) {
    struct Name {
        const char* text;
        GraphicsChoice choice;
    };
    // Matching is exact and case-sensitive, so "D3D11" is refused.
    static constexpr Name kNames[] = {{"auto", GraphicsChoice::Auto},
                                      {"d3d11", GraphicsChoice::Direct3D11},
                                      {"d3d9", GraphicsChoice::Direct3D9},
                                      {"software", GraphicsChoice::Software}};
    // Null and empty both give Auto and succeed, so an unset variable is no error.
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
    // On failure *choice is left untouched.
    return false;
}

void ApplyGraphicsChoice(GraphicsChoice choice) {
    switch (choice) {
        case GraphicsChoice::Software: VuDav::SetGraphicsApiChoice(0); break;
        // Direct3D 9 goes through its own selection call; the software and Direct3D 11 choices set
        // an API choice number instead.
        case GraphicsChoice::Direct3D9: VuDav::SelectDirect3D9Backend(1); break;
        case GraphicsChoice::Direct3D11: VuDav::SetGraphicsApiChoice(3); break;
        // The library's start-up asks the drawing service itself.
        case GraphicsChoice::Auto: break;
    }
}

}  // namespace runtime

// gl_probe: makes the drawing service's context as the player would and
// prints the renderer, the version, the optional extensions it uses and the
// probe of every format. Exit code 1 when no context can be made.
#include <cstdio>
#include <string>

#include "host/gl/gl.h"

namespace gl = host::gl;

int main() {
    const gl::Status s = gl::CreateContext(nullptr);
    if (s != gl::Status::Ok) {
        std::fprintf(stderr, "gl_probe: no OpenGL 3.3 core context (%s)\n", gl::StatusText(s));
        std::fprintf(stderr, "gl_probe: scripts/setup installs libepoxy-dev, libegl1, libegl-mesa0 and libgl1-mesa-dri\n");
        return 1;
    }
    const gl::ContextInfo& info = *gl::Info();
    std::printf("renderer: %s\n", info.renderer.c_str());
    std::printf("vendor:   %s\n", info.vendor.c_str());
    std::printf("version:  %s (%d.%d)\n", info.version.c_str(), info.major, info.minor);
    std::printf("software rasteriser: %s\n", info.software ? "yes" : "no");
    std::printf("context: %s\n", info.headless ? "headless (EGL)" : "window");
    std::printf("clip control: %s\n", info.clipControl ? "yes" : "no (flip in the vertex stage)");
    std::printf("anisotropic filtering: %s (up to %.0f)\n", info.anisotropic ? "yes" : "no", info.maxAnisotropy);
    std::printf("mirror clamp to edge: %s\n", info.mirrorClampToEdge ? "yes" : "no");
    std::printf("debug output: %s\n", info.debugOutput ? "yes" : "no");
    std::printf("max texture size %d, 3-D %d, array layers %d, samples colour %d depth %d integer %d\n",
                info.maxTextureSize, info.max3DTextureSize, info.maxArrayLayers, info.maxColorSamples,
                info.maxDepthSamples, info.maxIntegerSamples);
    std::printf("\n%-11s %-6s %-6s %-6s %-6s %s\n", "format", "sample", "render", "blend", "filter", "sample counts");
    for (int i = 0; i < gl::kFormatCount; ++i) {
        const auto f = static_cast<gl::Format>(i);
        gl::FormatCaps caps;
        gl::ProbeFormat(f, &caps);
        std::string counts;
        for (int n = 1; n <= 16; ++n)
            if (caps.sampleCounts & (1u << n)) counts += (counts.empty() ? "" : " ") + std::to_string(n);
        auto yn = [](bool b) { return b ? "yes" : "-"; };
        std::printf("%-11s %-6s %-6s %-6s %-6s %s\n", gl::DescribeFormat(f).name, yn(caps.sampleable),
                    yn(caps.renderable), yn(caps.blendable), yn(caps.filterable), counts.empty() ? "-" : counts.c_str());
    }
    std::printf("block-compressed formats: none (converted before upload)\n");
    gl::DestroyContext();
    return 0;
}

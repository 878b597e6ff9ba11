// Presentation: a frame texture into a window's client area. The frame is
// drawn into a target the size of the client area and read back into the
// window's present surface, so GDI's pixels around it stay as they are and
// every reader of the present surface (the tests, the exit capture) sees
// device frames as it sees software ones.
#include <epoxy/gl.h>

#include <algorithm>

#include "host/gl/gl_internal.h"
#include "host/window/window_records.h"

namespace host::gl {
namespace internal {
namespace {

// A quad over the viewport from the vertex index; row 0 of the frame at the
// top.
constexpr const char* kPresentVertex = R"(
out vec2 uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = corner;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";
constexpr const char* kPresentFragment = R"(
in vec2 uv;
uniform sampler2D frame;
out vec4 color;
void main() { color = vec4(texture(frame, uv).rgb, 1.0); }
)";

Status EnsurePresentObjects(Context& c, int width, int height) {
    if (!c.presentProgram) {
        c.presentProgram = CompileProgram(kPresentVertex, kPresentFragment, "present");
        if (!c.presentProgram) return c.lost ? Status::Lost : Status::CompileFailed;
        UseProgram(c.presentProgram);
        VG(glUniform1i(VG(glGetUniformLocation(c.presentProgram, "frame")), 0));
        VG(glGenVertexArrays(1, &c.presentVertexArray));
    }
    if (c.presentWidth != width || c.presentHeight != height) {
        if (!c.presentTexture) VG(glGenTextures(1, &c.presentTexture));
        if (!c.presentTarget) VG(glGenFramebuffers(1, &c.presentTarget));
        BindTextureUnit(0, GL_TEXTURE_2D, c.presentTexture);
        VG(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr));
        const Status alloc = CheckAllocation();
        if (alloc != Status::Ok) {
            c.presentWidth = c.presentHeight = 0;
            return alloc;
        }
        VG(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
        BindFramebuffer(c.presentTarget);
        VG(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.presentTexture, 0));
        if (VG(glCheckFramebufferStatus(GL_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) return Status::Unsupported;
        c.presentWidth = width;
        c.presentHeight = height;
    }
    return Status::Ok;
}

}  // namespace

void ReleasePresent(Context& c, bool usable) {
    if (usable) {
        if (c.presentProgram) glDeleteProgram(c.presentProgram);
        if (c.presentVertexArray) glDeleteVertexArrays(1, &c.presentVertexArray);
        if (c.presentTarget) glDeleteFramebuffers(1, &c.presentTarget);
        if (c.presentTexture) glDeleteTextures(1, &c.presentTexture);
        if (c.scratchFramebuffer) glDeleteFramebuffers(1, &c.scratchFramebuffer);
    }
    c.presentProgram = c.presentVertexArray = c.presentTarget = c.presentTexture = c.scratchFramebuffer = 0;
    c.presentWidth = c.presentHeight = 0;
}

}  // namespace internal

using namespace internal;

Status Present(HWND window, Handle frame, const RECT& dest, bool linear, int swapInterval) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    const auto texture = c->textures.find(frame);
    if (texture == c->textures.end() || texture->second.desc.kind != TextureKind::Tex2D ||
        DescribeFormat(texture->second.desc.format).integer || DescribeFormat(texture->second.desc.format).depth ||
        (swapInterval != 0 && swapInterval != 1) || dest.right < dest.left || dest.bottom < dest.top)
        return Status::BadParameter;

    std::lock_guard lock(window_records::Lock());
    const auto w = window_records::Find(window);
    if (!w) return Status::BadParameter;
    const int width = w->surfaceWidth, height = w->surfaceHeight;
    const RECT clip{std::max<LONG>(0, dest.left), std::max<LONG>(0, dest.top), std::min<LONG>(width, dest.right),
                    std::min<LONG>(height, dest.bottom)};
    if (clip.left < clip.right && clip.top < clip.bottom) {
        const Status ready = EnsurePresentObjects(*c, width, height);
        if (ready != Status::Ok) return ready;
        const Shadow saved = c->shadow;
        BindFramebuffer(c->presentTarget);
        // Plain copy state for the one quad; the caller's state comes back after.
        BlendState noBlend;
        SetBlend(noBlend);
        SetDepth(DepthState{});
        RasterState raster;
        raster.cull = CullMode::None;
        raster.scissor = true;
        SetRaster(raster);
        SetScissor(clip);
        SetViewport(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0.0f, 1.0f);
        SamplerDesc sampler;
        sampler.min = sampler.mag = linear ? Filter::Linear : Filter::Nearest;
        sampler.mipmaps = false;
        UseProgram(c->presentProgram);
        SetClipOrigin(false);
        BindVertexArray(c->presentVertexArray);
        BindTextureUnit(0, GL_TEXTURE_2D, texture->second.name);
        BindSampler(0, SamplerFor(sampler));
        VG(glDrawArrays(GL_TRIANGLE_STRIP, 0, 4));
        // Row 0 of the target is the top row, as it is in the present surface.
        VG(glPixelStorei(GL_PACK_ROW_LENGTH, width));
        std::uint32_t* into = w->surface.data() + static_cast<std::size_t>(clip.top) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(clip.left);
        VG(glReadPixels(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, GL_BGRA, GL_UNSIGNED_BYTE,
                        into));
        VG(glPixelStorei(GL_PACK_ROW_LENGTH, 0));
        for (LONG y = clip.top; y < clip.bottom; ++y) {
            std::uint32_t* row = w->surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (LONG x = clip.left; x < clip.right; ++x) row[x] |= 0xFF000000u;
        }
        // Back to the caller's state.
        SetBlend(saved.blend);
        SetDepth(saved.depth);
        SetRaster(saved.raster);
        RECT scissor{saved.scissor[0], saved.scissor[1], saved.scissor[0] + saved.scissor[2],
                     saved.scissor[1] + saved.scissor[3]};
        SetScissor(scissor);
        SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3], saved.depthRange[0],
                    saved.depthRange[1]);
        BindFramebuffer(saved.framebuffer);
        DrainErrors("Present");
        if (c->lost) return Status::Lost;
    }
    window_records::Present(*w);
    EndFrame();
    return Status::Ok;
}

}  // namespace host::gl

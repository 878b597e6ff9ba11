// Presentation: a frame texture into a window's client area, by one of two
// roads. The window road draws the window's present surface (what GDI drew
// beside the frame, uploaded only when it changed) and the frame into the
// window and swaps; the frame area of the surface is filled in by one read
// only when a reader of the window asks. The read-back road (headless, or a
// window GL cannot draw into) draws the frame into a target the size of the
// client area and reads it back into the present surface, so every reader
// of the surface sees device frames as it sees software ones.
#include <epoxy/gl.h>

#include <algorithm>

#include "host/gl/gl_internal.h"
#include "host/window/window_records.h"

namespace host::gl {
namespace internal {
namespace {

// A quad over the viewport from the vertex index, showing the part `uvRect`
// (left, top, right, bottom in 0..1) of the texture; row 0 at the top.
constexpr const char* kPresentVertex = R"(
out vec2 uv;
uniform vec4 uvRect;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = mix(uvRect.xy, uvRect.zw, corner);
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";
constexpr const char* kPresentFragment = R"(
in vec2 uv;
uniform sampler2D frame;
out vec4 color;
void main() { color = vec4(texture(frame, uv).rgb, 1.0); }
)";

Status EnsurePresentProgram(Context& c) {
    if (c.presentProgram) return Status::Ok;
    c.presentProgram = CompileProgram(kPresentVertex, kPresentFragment, "present");
    if (!c.presentProgram) return c.lost ? Status::Lost : Status::CompileFailed;
    UseProgram(c.presentProgram);
    VG(glUniform1i(VG(glGetUniformLocation(c.presentProgram, "frame")), 0));
    c.presentUvLocation = VG(glGetUniformLocation(c.presentProgram, "uvRect"));
    VG(glGenVertexArrays(1, &c.presentVertexArray));
    return Status::Ok;
}

Status EnsurePresentTarget(Context& c, int width, int height) {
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

// Plain copy state for the service's quads; the caller's comes back after.
class QuadState {
public:
    // `saved`: the caller's state, taken before the service's objects were
    // made (which binds some of them).
    QuadState(Context& c, const Shadow& saved) : c_(c), saved_(saved) {
        SetBlend(BlendState{});
        SetDepth(DepthState{});
        RasterState raster;
        raster.cull = CullMode::None;
        raster.scissor = true;
        SetRaster(raster);
        UseProgram(c.presentProgram);
        SetClipOrigin(false);
        BindVertexArray(c.presentVertexArray);
    }
    ~QuadState() {
        SetBlend(saved_.blend);
        SetDepth(saved_.depth);
        SetRaster(saved_.raster);
        RECT scissor{saved_.scissor[0], saved_.scissor[1], saved_.scissor[0] + saved_.scissor[2],
                     saved_.scissor[1] + saved_.scissor[3]};
        SetScissor(scissor);
        SetViewport(saved_.viewport[0], saved_.viewport[1], saved_.viewport[2], saved_.viewport[3],
                    saved_.depthRange[0], saved_.depthRange[1]);
        BindFramebuffer(saved_.framebuffer);
    }
    QuadState(const QuadState&) = delete;
    QuadState& operator=(const QuadState&) = delete;

    // One quad of `texture` (the part `uv`) over `to`, clipped to `clip`,
    // a non-empty rectangle inside `to`; rectangles in the rows of the
    // bound target.
    void Draw(GLuint texture, const float* uv, const RECT& to, const RECT& clip, bool linear) {
        SetScissor(clip);
        SetViewport(to.left, to.top, to.right - to.left, to.bottom - to.top, 0.0f, 1.0f);
        SamplerDesc sampler;
        sampler.min = sampler.mag = linear ? Filter::Linear : Filter::Nearest;
        sampler.mipmaps = false;
        VG(glUniform4f(c_.presentUvLocation, uv[0], uv[1], uv[2], uv[3]));
        BindTextureUnit(0, GL_TEXTURE_2D, texture);
        BindSampler(0, SamplerFor(sampler));
        VG(glDrawArrays(GL_TRIANGLE_STRIP, 0, 4));
        ++Work().presentDraws;
        Work().presentPixels += static_cast<std::uint64_t>(clip.right - clip.left) *
                                static_cast<std::uint64_t>(clip.bottom - clip.top);
    }

private:
    Context& c_;
    const Shadow saved_;
};

RECT Clip(const RECT& dest, int width, int height) {
    return RECT{std::max<LONG>(0, dest.left), std::max<LONG>(0, dest.top), std::min<LONG>(width, dest.right),
                std::min<LONG>(height, dest.bottom)};
}
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The read-back road's draw: the frame into the client-sized target, read
// into the frame's part of the present surface.
Status ReadBackInto(Context& c, window_records::Window& w, GLuint texture, const float* uv, const RECT& dest,
                    bool linear) {
    const int width = w.surfaceWidth, height = w.surfaceHeight;
    const RECT clip = Clip(dest, width, height);
    if (Empty(clip)) return Status::Ok;
    const Shadow saved = c.shadow;
    Status s = EnsurePresentProgram(c);
    if (s == Status::Ok) s = EnsurePresentTarget(c, width, height);
    if (s != Status::Ok) return s;
    {
        QuadState quad(c, saved);
        BindFramebuffer(c.presentTarget);
        quad.Draw(texture, uv, dest, clip, linear);
        // Row 0 of the target is the top row, as it is in the present surface.
        VG(glPixelStorei(GL_PACK_ROW_LENGTH, width));
        std::uint32_t* into = w.surface.data() + static_cast<std::size_t>(clip.top) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(clip.left);
        CountReadBack();
        VG(glReadPixels(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, GL_BGRA, GL_UNSIGNED_BYTE,
                        into));
        VG(glPixelStorei(GL_PACK_ROW_LENGTH, 0));
    }
    // The quad writes alpha 1 over its viewport, but GL clamps a viewport
    // wider or taller than it allows: a destination that large leaves part
    // of the rectangle read undrawn, and the surface is kept opaque anyway.
    for (LONG y = clip.top; y < clip.bottom; ++y) {
        std::uint32_t* row = w.surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (LONG x = clip.left; x < clip.right; ++x) row[x] |= 0xFF000000u;
    }
    DrainErrors("Present");
    return c.lost ? Status::Lost : Status::Ok;
}

// The window road's draw: the surface around the frame (when the frame
// leaves any of the client area uncovered), the frame, and the swap.
Status DrawDirect(Context& c, window_records::Window& w, DirectWindow& d, GLuint texture, int interval) {
    const int width = w.surfaceWidth, height = w.surfaceHeight;
    const Shadow saved = c.shadow;
    Status s = EnsurePresentProgram(c);
    if (s != Status::Ok) return s;
    const RECT whole{0, 0, width, height};
    const RECT clip = Clip(d.dest, width, height);
    const bool covered = clip.left == 0 && clip.top == 0 && clip.right == width && clip.bottom == height;
    if (!covered) {
        if (!d.surround) VG(glGenTextures(1, &d.surround));
        BindTextureUnit(0, GL_TEXTURE_2D, d.surround);
        if (d.surroundWidth != width || d.surroundHeight != height) {
            VG(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, w.surface.data()));
            VG(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
            d.surroundWidth = width;
            d.surroundHeight = height;
            d.surroundGeneration = w.surfaceGeneration;
        } else if (d.surroundGeneration != w.surfaceGeneration) {
            VG(glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, w.surface.data()));
            d.surroundGeneration = w.surfaceGeneration;
        }
    }
    {
        QuadState quad(c, saved);
        BindFramebuffer(0);
        // The window's rows run bottom-up: rectangles turn over.
        auto flip = [height](const RECT& r) { return RECT{r.left, height - r.bottom, r.right, height - r.top}; };
        // ... and so do the texture rows, top row first in memory.
        if (!covered) {
            static constexpr float kWhole[4] = {0, 1, 1, 0};
            quad.Draw(d.surround, kWhole, flip(whole), flip(whole), false);
        }
        const float uv[4] = {d.uv[0], d.uv[3], d.uv[2], d.uv[1]};
        if (!Empty(clip)) quad.Draw(texture, uv, flip(d.dest), flip(clip), d.linear);
    }
    GlxSwap(c, d, interval);
    DrainErrors("Present");
    return c.lost ? Status::Lost : Status::Ok;
}

void SettleWindow(window_records::Window& w) {
    Context* c = Current();
    // Only the drawing thread reads GL; elsewhere the surface stays as it is.
    if (!c || std::this_thread::get_id() != c->thread || c->lost) return;
    w.frameStale = false;
    const auto d = c->direct.find(w.handle);
    if (d == c->direct.end()) return;
    const auto texture = c->textures.find(d->second.frame);
    if (texture == c->textures.end()) return;
    ReadBackInto(*c, w, texture->second.name, d->second.uv, d->second.dest, d->second.linear);
}

void LetGoOfWindow(window_records::Window& w) {
    Context* c = Current();
    if (!c || std::this_thread::get_id() != c->thread) return;
    const auto d = c->direct.find(w.handle);
    if (d == c->direct.end()) return;
    GlxLetGo(*c, d->second);
    if (d->second.surround) VG(glDeleteTextures(1, &d->second.surround));
    c->direct.erase(d);
}

}  // namespace

void InstallDirectHooks(bool on) {
    window_records::DirectHooks hooks;
    if (on) {
        hooks.settle = SettleWindow;
        hooks.going = LetGoOfWindow;
    } else if (Context* c = Current()) {
        // The windows shown through this context keep their last frame in
        // their surfaces, and show the surfaces themselves again.
        std::lock_guard lock(window_records::Lock());
        for (auto& [handle, d] : c->direct) {
            const auto w = window_records::Find(handle);
            if (!w) continue;
            window_records::Settle(*w);
            w->direct = false;
            w->frameStale = false;
            GlxLetGo(*c, d);
        }
    }
    window_records::SetDirectHooks(hooks);
}

void ReleasePresent(Context& c, bool usable) {
    if (usable) {
        if (c.presentProgram) glDeleteProgram(c.presentProgram);
        if (c.presentVertexArray) glDeleteVertexArrays(1, &c.presentVertexArray);
        if (c.presentTarget) glDeleteFramebuffers(1, &c.presentTarget);
        if (c.presentTexture) glDeleteTextures(1, &c.presentTexture);
        if (c.scratchFramebuffer) glDeleteFramebuffers(1, &c.scratchFramebuffer);
        for (auto& [handle, d] : c.direct)
            if (d.surround) glDeleteTextures(1, &d.surround);
    }
    c.direct.clear();
    c.presentProgram = c.presentVertexArray = c.presentTarget = c.presentTexture = c.scratchFramebuffer = 0;
    c.presentWidth = c.presentHeight = 0;
    c.presentUvLocation = -1;
}

}  // namespace internal

using namespace internal;

Status Present(HWND window, Handle frame, const RECT& dest, bool linear, int swapInterval, const RECT* source) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    const auto texture = c->textures.find(frame);
    if (texture == c->textures.end() || texture->second.desc.kind != TextureKind::Tex2D ||
        DescribeFormat(texture->second.desc.format).integer || DescribeFormat(texture->second.desc.format).depth ||
        (swapInterval != 0 && swapInterval != 1) || dest.right < dest.left || dest.bottom < dest.top)
        return Status::BadParameter;
    const TextureDesc& desc = texture->second.desc;
    float uv[4] = {0, 0, 1, 1};
    if (source) {
        if (source->left < 0 || source->top < 0 || source->right > desc.width || source->bottom > desc.height ||
            source->left >= source->right || source->top >= source->bottom)
            return Status::BadParameter;
        uv[0] = static_cast<float>(source->left) / static_cast<float>(desc.width);
        uv[1] = static_cast<float>(source->top) / static_cast<float>(desc.height);
        uv[2] = static_cast<float>(source->right) / static_cast<float>(desc.width);
        uv[3] = static_cast<float>(source->bottom) / static_cast<float>(desc.height);
    }

    // Shown at its own size, the frame's texels land on the window's pixel
    // centres, where the linear filter gives the nearest texel: the cheaper
    // filter draws the same picture (a software rasteriser pays for each
    // of the four reads of the linear one over the whole window).
    const int sourceWidth = source ? source->right - source->left : desc.width;
    const int sourceHeight = source ? source->bottom - source->top : desc.height;
    if (dest.right - dest.left == sourceWidth && dest.bottom - dest.top == sourceHeight) linear = false;

    std::lock_guard lock(window_records::Lock());
    const auto w = window_records::Find(window);
    if (!w) return Status::BadParameter;
    if (c->glx) {
        DirectWindow& d = c->direct[window];
        if (GlxBind(*c, *w, d)) {
            d.frame = frame;
            std::copy_n(uv, 4, d.uv);
            d.dest = dest;
            d.linear = linear;
            w->direct = true;
            w->frameStale = true;
            Status drawn = Status::Ok;
            // A minimised window shows nothing: it costs no draw and no swap.
            if (!w->minimized && w->surfaceWidth > 0 && w->surfaceHeight > 0)
                drawn = DrawDirect(*c, *w, d, texture->second.name, swapInterval);
            EndFrame();
            return drawn;
        }
        // A window GL cannot draw into shows its surface, as headless ones do.
        w->direct = false;
    }
    const Status drawn = ReadBackInto(*c, *w, texture->second.name, uv, dest, linear);
    if (drawn != Status::Ok) return drawn;
    window_records::Present(*w);
    EndFrame();
    return Status::Ok;
}

}  // namespace host::gl

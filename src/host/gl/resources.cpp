// Textures, renderbuffers, buffers and framebuffers behind handles.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/gl/gl_internal.h"

namespace host::gl {
namespace internal {
namespace {

// Counts the levels of a full mip chain by halving the largest side until it reaches 1. For
// example, 300x200x1 halves 300→150→75→37→18→9→4→2→1, which is eight steps, so the chain has 9
// levels.
int MipCount(int w, int h, int d) {
    int n = 1;
    for (int m = std::max({w, h, d}); m > 1; m >>= 1) ++n;
    return n;
}
// Side of a mip level, never below 1: size 300 at level 9 gives 300 >> 9 = 0, which is clamped to
// 1.
int LevelSize(int size, int level) { return std::max(1, size >> level); }

// Maps each kind to the GL target used to bind and allocate it; the return after the switch only
// covers a value outside the listed kinds.
GLenum TargetOf(TextureKind kind) {
    switch (kind) {
        case TextureKind::Tex2D: return GL_TEXTURE_2D;
        case TextureKind::Tex2DArray: return GL_TEXTURE_2D_ARRAY;
        case TextureKind::Cube: return GL_TEXTURE_CUBE_MAP;
        case TextureKind::Tex3D: return GL_TEXTURE_3D;
        case TextureKind::Tex2DMultisample: return GL_TEXTURE_2D_MULTISAMPLE;
    }
    return GL_TEXTURE_2D;
}

// Layers a level of a texture has: array layers, cube faces, 3-D slices.
int LayerCount(const TextureDesc& d, int level) {
    // Array layers stay the same on every level, while 3-D slices halve with the level like width
    // and height; a 3-D depth of 8 has 2 slices at level 2.
    switch (d.kind) {
        case TextureKind::Tex2DArray: return d.depth;
        case TextureKind::Cube: return 6;
        case TextureKind::Tex3D: return LevelSize(d.depth, level);
        default: return 1;
    }
}

// Looks handles up in the current context's map only, and returns null for an unknown handle
// instead of inserting one.
Texture* FindTexture(Handle h) {
    auto& m = Current()->textures;
    const auto it = m.find(h);
    return it == m.end() ? nullptr : &it->second;
}
Buffer* FindBuffer(Handle h) {
    auto& m = Current()->buffers;
    const auto it = m.find(h);
    return it == m.end() ? nullptr : &it->second;
}

// A dynamic buffer is refilled often, the others seldom.
GLenum Usage(bool dynamic) { return dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW; }

// Gives the buffer bound to the copy target a fresh, undefined store; the
// old one lives on for the draws still reading it.
void Orphan(const Buffer& b) {
    // The caller must already have bound b's name to GL_COPY_WRITE_BUFFER; the size and usage are
    // the buffer's own, so the new store differs from the old one only in its contents.
    VG(glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(b.size), nullptr, Usage(b.dynamic)));
}

// The pack or unpack row length for a pitch; false when the pitch is not a
// whole number of pixels or too short.
bool RowLength(std::size_t pitch, int width, int bpp, GLint* length) {
    // Example: pitch 1024, width 200 and bpp 4 pass (1024 >= 800 and 1024 % 4 == 0) and give a row
    // length of 256 pixels, while pitch 798 fails. The upper bound keeps the result within GLint.
    if (pitch < static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) || pitch % bpp != 0 ||
        pitch / bpp > 0x7FFFFFFF)
        return false;
    *length = static_cast<GLint>(pitch / bpp);
    return true;
}

// Rejects values at or above kFormatCount before callers pass the format on to ProbeFormat or
// FormatToGl.
bool ValidFormat(Format f) { return static_cast<int>(f) < kFormatCount; }

// Attaches a texture level/layer or a renderbuffer at `point` of the bound
// framebuffer; false for an unknown handle or an attachment out of range.
bool Attach(GLenum point, const Attachment& a, int* width, int* height, Format* format) {
    Context* c = Current();
    // A handle found among the renderbuffers is attached as a renderbuffer and its full size is
    // reported; the level and layer are ignored for it.
    if (const auto it = c->renderbuffers.find(a.object); it != c->renderbuffers.end()) {
        VG(glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, it->second.name));
        *width = it->second.width;
        *height = it->second.height;
        *format = it->second.format;
        return true;
    }
    Texture* t = FindTexture(a.object);
    if (!t) return false;
    const TextureDesc& d = t->desc;
    // Level and layer are checked against the texture's own description before any GL call, so a
    // bad attachment leaves the framebuffer untouched.
    if (a.level < 0 || a.level >= d.levels || a.layer < 0 || a.layer >= LayerCount(d, a.level)) return false;
    switch (d.kind) {
        case TextureKind::Tex2D:
        case TextureKind::Tex2DMultisample:
            // Multisample textures only have level 0, which the level check above enforces because
            // CreateTexture stores their levels as 1.
            VG(glFramebufferTexture2D(GL_FRAMEBUFFER, point, t->target, t->name, a.level));
            break;
        case TextureKind::Cube:
            // A cube attachment picks one face: layer 0 to 5 is added to the +X face target,
            // following GL's face order +X, -X, +Y, -Y, +Z, -Z.
            VG(glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(a.layer),
                                      t->name, a.level));
            break;
        default: VG(glFramebufferTextureLayer(GL_FRAMEBUFFER, point, t->name, a.level, a.layer)); break;
    }
    *width = LevelSize(d.width, a.level);
    *height = LevelSize(d.height, a.level);
    *format = d.format;
    return true;
}

// Narrows read-back rows of a widened format into the client's rows.
void NarrowRows(Format format, const std::vector<std::uint16_t>& wide, int w, int h, void* data, GLint rowLength) {
    // Source rows are w pixels of four tightly packed 16-bit channels. Destination rows start
    // rowLength * 2 bytes apart, which matches the client pitch when its pixel takes 2 bytes.
    for (int y = 0; y < h; ++y)
        NarrowPixels(format, wide.data() + static_cast<std::size_t>(y) * w * 4,
                     static_cast<std::uint8_t*>(data) + static_cast<std::size_t>(y) * rowLength * 2, w);
}

// Reads a rectangle of the bound read framebuffer in `format`'s layout.
void ReadPixels(Format format, int x, int y, int w, int h, void* data, GLint rowLength) {
    const FormatGl& g = FormatToGl(format);
    // Widened formats are read into a tight temporary with four 16-bit channels per pixel and
    // converted row by row, so the client memory never receives GL's layout.
    if (Widened(format)) {
        std::vector<std::uint16_t> wide(static_cast<std::size_t>(w) * h * 4);
        CountReadBack();
        // The temporary is tightly packed, so this read relies on GL_PACK_ROW_LENGTH being 0, as
        // the other paths in this file leave it.
        VG(glReadPixels(x, y, w, h, g.format, g.type, wide.data()));
        NarrowRows(format, wide, w, h, data, rowLength);
        return;
    }
    // GL writes straight into the client memory with rows rowLength pixels apart. The reset to 0
    // afterwards keeps later reads, the widened path included, tightly packed.
    VG(glPixelStorei(GL_PACK_ROW_LENGTH, rowLength));
    CountReadBack();
    VG(glReadPixels(x, y, w, h, g.format, g.type, data));
    VG(glPixelStorei(GL_PACK_ROW_LENGTH, 0));
}

}  // namespace

// When usable is false, no GL call is made. The maps are emptied either way, so no handle of the
// context resolves afterwards.
void ReleaseResources(Context& c, bool usable) {
    if (usable) {
        for (auto& [h, t] : c.textures) glDeleteTextures(1, &t.name);
        for (auto& [h, r] : c.renderbuffers) glDeleteRenderbuffers(1, &r.name);
        for (auto& [h, b] : c.buffers) glDeleteBuffers(1, &b.name);
        for (auto& [h, f] : c.framebuffers) glDeleteFramebuffers(1, &f.name);
        // Samplers and vertex arrays are keyed by value rather than by handle, and each map value
        // is the GL name itself.
        for (auto& [key, s] : c.samplers) glDeleteSamplers(1, &s);
        for (auto& [key, v] : c.vertexArrays) glDeleteVertexArrays(1, &v);
    }
    c.textures.clear();
    c.renderbuffers.clear();
    c.buffers.clear();
    c.framebuffers.clear();
    c.samplers.clear();
    c.vertexArrays.clear();
}

}  // namespace internal

using namespace internal;

Status CreateTexture(const TextureDesc& in, Handle* texture) {
    // The out handle is zeroed before any check, so every failing return leaves 0 in it.
    if (texture) *texture = 0;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    // Current() is only consulted after Enter succeeded, and the parameter checks come after
    // Enter, so a failing Enter is reported ahead of bad parameters.
    Context* c = Current();
    if (!texture || !ValidFormat(in.format)) return Status::BadParameter;
    TextureDesc d = in;
    const ContextInfo& info = c->info;
    // 3-D textures have their own size limit, which also bounds their depth below; every other
    // kind uses the 2-D limit.
    const int maxSize = d.kind == TextureKind::Tex3D ? info.max3DTextureSize : info.maxTextureSize;
    if (d.width < 1 || d.height < 1 || d.width > maxSize || d.height > maxSize) return Status::BadParameter;
    switch (d.kind) {
        case TextureKind::Tex2DArray:
            if (d.depth < 1 || d.depth > info.maxArrayLayers) return Status::BadParameter;
            break;
        case TextureKind::Tex3D:
            if (d.depth < 1 || d.depth > info.max3DTextureSize) return Status::BadParameter;
            // Depth formats are refused for 3-D textures with Unsupported rather than
            // BadParameter.
            if (DescribeFormat(d.format).depth) return Status::Unsupported;
            break;
        case TextureKind::Cube:
            if (d.width != d.height) return Status::BadParameter;
            // Kinds without layers get depth 1 whatever the caller passed, so the stored
            // description and MipCount ignore that value.
            d.depth = 1;
            break;
        default: d.depth = 1; break;
    }
    // Only 3-D textures let depth lengthen the chain: 256x64 gives 9 levels, and a 16x16x64 volume
    // gives 7.
    const int chain = MipCount(d.width, d.height, d.kind == TextureKind::Tex3D ? d.depth : 1);
    if (d.kind == TextureKind::Tex2DMultisample) {
        // A multisample texture has a single level; any requested levels value not above 1 is
        // stored as 1, and samples must be at least 1.
        if (d.levels > 1 || d.samples < 1) return Status::BadParameter;
        d.levels = 1;
    } else {
        // A levels value of 0 asks for the full chain; an explicit count may stop short of the
        // full chain but not exceed it.
        if (d.levels == 0) d.levels = chain;
        if (d.levels < 0 || d.levels > chain) return Status::BadParameter;
        d.samples = 1;
    }
    FormatCaps caps;
    const Status probe = ProbeFormat(d.format, &caps);
    // Only a lost context aborts here; the returned capabilities decide the rest.
    if (probe == Status::Lost) return probe;
    if (!caps.sampleable) return Status::Unsupported;
    // sampleCounts is a bit mask indexed by sample count, so 4 samples tests bit 4 (value 16).
    // Clamping to 31 keeps the shift inside 32 bits for huge counts.
    if (d.kind == TextureKind::Tex2DMultisample && !(caps.sampleCounts & (1u << std::min(d.samples, 31))))
        return Status::Unsupported;

    const FormatGl& g = FormatToGl(d.format);
    Texture t;
    t.target = TargetOf(d.kind);
    t.desc = d;
    VG(glGenTextures(1, &t.name));
    BindTextureUnit(0, t.target, t.name);
    const GLint internal = static_cast<GLint>(g.internal);
    // Every level is allocated with null data, so contents start undefined; each level halves
    // width and height, with each clamped at 1.
    for (int level = 0; level < d.levels; ++level) {
        const int w = LevelSize(d.width, level), h = LevelSize(d.height, level);
        switch (d.kind) {
            case TextureKind::Tex2D: VG(glTexImage2D(t.target, level, internal, w, h, 0, g.format, g.type, nullptr)); break;
            case TextureKind::Cube:
                // A cube level needs six separate face images of the same square size.
                for (int face = 0; face < 6; ++face)
                    VG(glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), level, internal, w, h, 0,
                                    g.format, g.type, nullptr));
                break;
            case TextureKind::Tex2DArray:
                // Array textures keep the full layer count on every level, unlike the 3-D depth
                // below.
                VG(glTexImage3D(t.target, level, internal, w, h, d.depth, 0, g.format, g.type, nullptr));
                break;
            case TextureKind::Tex3D:
                VG(glTexImage3D(t.target, level, internal, w, h, LevelSize(d.depth, level), 0, g.format, g.type, nullptr));
                break;
            case TextureKind::Tex2DMultisample:
                // Multisample storage is a single image with fixed sample locations.
                VG(glTexImage2DMultisample(t.target, d.samples, g.internal, w, h, GL_TRUE));
                break;
        }
    }
    // Allocation is checked once, after all levels. On failure the texture is unbound from unit 0
    // before it is deleted, and no handle is created.
    const Status alloc = CheckAllocation();
    if (alloc != Status::Ok) {
        BindTextureUnit(0, t.target, 0);
        VG(glDeleteTextures(1, &t.name));
        return alloc;
    }
    // Multisample textures get no sampling parameters, because GL does not accept sampler state
    // for that target.
    if (d.kind != TextureKind::Tex2DMultisample) {
        // Base and max level pin sampling to the allocated levels, so a texture created with fewer
        // levels than its full chain is still complete.
        VG(glTexParameteri(t.target, GL_TEXTURE_BASE_LEVEL, 0));
        VG(glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, d.levels - 1));
        // Filtering is nearest by default; a mip filter is only chosen when there is more than one
        // level.
        VG(glTexParameteri(t.target, GL_TEXTURE_MIN_FILTER, d.levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST));
        VG(glTexParameteri(t.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
        // The swizzle comes from the format table and decides which stored channel each of R, G, B
        // and A samples as.
        VG(glTexParameteriv(t.target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle));
    }
    DrainErrors("CreateTexture");
    // A handle is issued only after every GL step succeeded, and the stored description is the
    // normalized one, with depth, levels and samples filled in.
    const Handle h = NewHandle();
    c->textures.emplace(h, t);
    *texture = h;
    return Status::Ok;
}

Status UploadTexture(Handle texture, int level, int layer, int x, int y, int width, int height, const void* data,
                     std::size_t pitch) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Texture* t = FindTexture(texture);
    // Multisample textures cannot be uploaded to, and a null data pointer is refused up front.
    if (!t || !data || t->desc.kind == TextureKind::Tex2DMultisample) return Status::BadParameter;
    const TextureDesc& d = t->desc;
    if (level < 0 || level >= d.levels || layer < 0 || layer >= LayerCount(d, level)) return Status::BadParameter;
    const int lw = LevelSize(d.width, level), lh = LevelSize(d.height, level);
    // The bounds are written as width > lw - x so that no sum can overflow: on a 64-wide level, x
    // = 60 allows widths up to 4.
    if (x < 0 || y < 0 || width < 1 || height < 1 || width > lw - x || height > lh - y) return Status::BadParameter;
    const int bpp = DescribeFormat(d.format).bytesPerPixel;
    GLint rowLength = 0;
    // The pitch is checked against the upload width, not against the level width.
    if (!RowLength(pitch, width, bpp, &rowLength)) return Status::BadParameter;
    const FormatGl& g = FormatToGl(d.format);
    std::vector<std::uint16_t> wide;
    // Widened formats are expanded on the host one client row at a time, reading rows pitch bytes
    // apart into a tight buffer of four 16-bit channels per pixel; the row length then becomes the
    // upload width.
    if (Widened(d.format)) {
        wide.resize(static_cast<std::size_t>(width) * height * 4);
        for (int row = 0; row < height; ++row)
            WidenPixels(d.format, static_cast<const std::uint8_t*>(data) + row * pitch,
                        wide.data() + static_cast<std::size_t>(row) * width * 4, width);
        data = wide.data();
        rowLength = width;
    }
    BindTextureUnit(0, t->target, t->name);
    ++Work().textureUploads;
    // Upload statistics count the client's bytes (width * height * bpp), not the widened ones.
    Work().textureBytes += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                           static_cast<std::uint64_t>(bpp);
    // The unpack row length lets GL step through the client rows at their pitch, and it is reset
    // to 0 after the call.
    VG(glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength));
    switch (d.kind) {
        case TextureKind::Tex2D: VG(glTexSubImage2D(t->target, level, x, y, width, height, g.format, g.type, data)); break;
        case TextureKind::Cube:
            VG(glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer), level, x, y, width, height,
                               g.format, g.type, data));
            break;
        // Array layers and 3-D slices are both written as a box one layer deep at z = layer.
        default: VG(glTexSubImage3D(t->target, level, x, y, layer, width, height, 1, g.format, g.type, data)); break;
    }
    VG(glPixelStorei(GL_UNPACK_ROW_LENGTH, 0));
    const Status alloc = CheckAllocation();
    // Only out-of-memory and loss are reported; any other status from CheckAllocation is returned
    // as Ok.
    return alloc == Status::OutOfMemory || alloc == Status::Lost ? alloc : Status::Ok;
}

Status ReadTexture(Handle texture, int level, int layer, void* data, std::size_t pitch) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    Texture* t = FindTexture(texture);
    if (!t || !data || t->desc.kind == TextureKind::Tex2DMultisample) return Status::BadParameter;
    const TextureDesc& d = t->desc;
    if (level < 0 || level >= d.levels || layer < 0 || layer >= LayerCount(d, level)) return Status::BadParameter;
    const int lw = LevelSize(d.width, level), lh = LevelSize(d.height, level);
    const int bpp = DescribeFormat(d.format).bytesPerPixel;
    GLint rowLength = 0;
    // Reads always cover the whole level, so the pitch must hold a full row of the level.
    if (!RowLength(pitch, lw, bpp, &rowLength)) return Status::BadParameter;
    const FormatGl& g = FormatToGl(d.format);
    // 2-D and cube levels are read directly from the texture; for a cube, only the face named by
    // layer is read.
    if (d.kind == TextureKind::Tex2D || d.kind == TextureKind::Cube) {
        BindTextureUnit(0, t->target, t->name);
        const GLenum target =
            d.kind == TextureKind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer) : t->target;
        if (Widened(d.format)) {
            std::vector<std::uint16_t> wide(static_cast<std::size_t>(lw) * lh * 4);
            CountReadBack();
            // glGetTexImage writes a whole image, so the temporary is sized for the full level.
            VG(glGetTexImage(target, level, g.format, g.type, wide.data()));
            NarrowRows(d.format, wide, lw, lh, data, rowLength);
        } else {
            VG(glPixelStorei(GL_PACK_ROW_LENGTH, rowLength));
            CountReadBack();
            VG(glGetTexImage(target, level, g.format, g.type, data));
            VG(glPixelStorei(GL_PACK_ROW_LENGTH, 0));
        }
    } else {
        // One layer or slice: through a framebuffer, so nothing but that layer is copied.
        if (!c->scratchFramebuffer) VG(glGenFramebuffers(1, &c->scratchFramebuffer));
        // The scratch framebuffer is created on first use and kept on the context for later reads.
        VG(glBindFramebuffer(GL_FRAMEBUFFER, c->scratchFramebuffer));
        const bool depth = DescribeFormat(d.format).depth;
        // The attachment point follows the format: depth-stencil, depth only, or colour attachment
        // 0.
        const GLenum point = depth ? (DescribeFormat(d.format).stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                   : GL_COLOR_ATTACHMENT0;
        VG(glFramebufferTextureLayer(GL_FRAMEBUFFER, point, t->name, level, layer));
        // Depth reads need no colour read buffer; colour reads use attachment 0.
        VG(glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0));
        Status r = Status::Ok;
        // If GL reports the framebuffer incomplete, the result is Unsupported and nothing is read.
        if (VG(glCheckFramebufferStatus(GL_FRAMEBUFFER)) == GL_FRAMEBUFFER_COMPLETE)
            ReadPixels(d.format, 0, 0, lw, lh, data, rowLength);
        else
            r = Status::Unsupported;
        // On both outcomes the layer is detached and the tracked framebuffer is rebound, so the
        // scratch object keeps no reference to the texture and the shadow binding stays true.
        VG(glFramebufferTextureLayer(GL_FRAMEBUFFER, point, 0, 0, 0));
        VG(glBindFramebuffer(GL_FRAMEBUFFER, c->shadow.framebuffer));
        if (r != Status::Ok) return r;
    }
    DrainErrors("ReadTexture");
    // A loss detected while draining errors turns the result into Lost, even after a successful
    // read.
    return c->lost ? Status::Lost : Status::Ok;
}

Status GenerateMipmaps(Handle texture) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Texture* t = FindTexture(texture);
    if (!t || t->desc.kind == TextureKind::Tex2DMultisample) return Status::BadParameter;
    BindTextureUnit(0, t->target, t->name);
    // Fills the levels after level 0 from level 0, up to the max level fixed at creation; a
    // single-level texture has nothing to generate.
    VG(glGenerateMipmap(t->target));
    DrainErrors("GenerateMipmaps");
    return Current()->lost ? Status::Lost : Status::Ok;
}

void DestroyTexture(Handle texture) {
    // On a lost context the record is dropped without any GL call; when Enter fails for another
    // reason the handle stays.
    if (Enter() != Status::Ok) {
        if (Current() && Current()->lost) Current()->textures.erase(texture);
        return;
    }
    Context* c = Current();
    Texture* t = FindTexture(texture);
    if (!t) return;
    // Shadow bindings that name this texture are cleared first, so a GL name reused by a later
    // texture is not taken as already bound.
    for (int unit = 0; unit < kMaxTextureSlots; ++unit)
        if (c->shadow.textures[unit] == t->name) c->shadow.textures[unit] = 0;
    VG(glDeleteTextures(1, &t->name));
    c->textures.erase(texture);
}

bool DescribeTexture(Handle texture, TextureDesc* desc) {
    const Status s = Enter();
    // Descriptions are held on the host, so they stay readable after the context is lost.
    if (s != Status::Ok && s != Status::Lost) return false;
    const auto& m = Current()->textures;
    const auto it = m.find(texture);
    if (it == m.end()) return false;
    if (desc) *desc = it->second.desc;
    return true;
}

Status CreateRenderbuffer(Format format, int width, int height, int samples, Handle* renderbuffer) {
    if (renderbuffer) *renderbuffer = 0;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    // Renderbuffers share the 2-D texture size limit, and samples must be at least 1.
    if (!renderbuffer || !ValidFormat(format) || width < 1 || height < 1 || width > c->info.maxTextureSize ||
        height > c->info.maxTextureSize || samples < 1)
        return Status::BadParameter;
    FormatCaps caps;
    const Status probe = ProbeFormat(format, &caps);
    if (probe == Status::Lost) return probe;
    // Renderbuffers must be renderable, and the sample count is checked against the mask for every
    // count, 1 included.
    if (!caps.renderable || !(caps.sampleCounts & (1u << std::min(samples, 31)))) return Status::Unsupported;
    Renderbuffer r;
    r.format = format;
    r.width = width;
    r.height = height;
    r.samples = samples;
    VG(glGenRenderbuffers(1, &r.name));
    VG(glBindRenderbuffer(GL_RENDERBUFFER, r.name));
    // A sample count of 1 is passed to GL as 0, which requests ordinary single-sample storage.
    VG(glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, FormatToGl(format).internal, width,
                                        height));
    const Status alloc = CheckAllocation();
    if (alloc != Status::Ok) {
        VG(glDeleteRenderbuffers(1, &r.name));
        return alloc;
    }
    const Handle h = NewHandle();
    c->renderbuffers.emplace(h, r);
    *renderbuffer = h;
    return Status::Ok;
}

void DestroyRenderbuffer(Handle renderbuffer) {
    Context* c = Current();
    // Current() is captured before Enter so that the lost-context branch can still erase the
    // record.
    if (Enter() != Status::Ok) {
        if (c && c->lost) c->renderbuffers.erase(renderbuffer);
        return;
    }
    const auto it = c->renderbuffers.find(renderbuffer);
    if (it == c->renderbuffers.end()) return;
    VG(glDeleteRenderbuffers(1, &it->second.name));
    c->renderbuffers.erase(it);
}

Status CreateBuffer(BufferKind kind, std::size_t size, bool dynamic, const void* initial, Handle* buffer) {
    if (buffer) *buffer = 0;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    // The size must fit the signed 32-bit range before the casts to GLsizeiptr below.
    if (!buffer || size == 0 || size > 0x7FFFFFFF) return Status::BadParameter;
    Buffer b;
    b.size = size;
    b.dynamic = dynamic;
    // The target is only recorded here: Index maps to the element array, and every kind other than
    // Vertex and Index maps to the uniform buffer.
    b.target = kind == BufferKind::Vertex ? GL_ARRAY_BUFFER
               : kind == BufferKind::Index ? GL_ELEMENT_ARRAY_BUFFER
                                           : GL_UNIFORM_BUFFER;
    VG(glGenBuffers(1, &b.name));
    // Data goes through the copy target, which no draw state depends on.
    VG(glBindBuffer(GL_COPY_WRITE_BUFFER, b.name));
    // A null initial pointer leaves the new store's contents undefined.
    VG(glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), initial, Usage(dynamic)));
    const Status alloc = CheckAllocation();
    if (alloc != Status::Ok) {
        VG(glDeleteBuffers(1, &b.name));
        return alloc;
    }
    const Handle h = NewHandle();
    Current()->buffers.emplace(h, b);
    *buffer = h;
    return Status::Ok;
}

Status UploadBuffer(Handle buffer, std::size_t offset, std::size_t size, const void* data, bool discard) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Buffer* b = FindBuffer(buffer);
    // A mapped buffer cannot be uploaded to. The range test checks size > b->size - offset only
    // after offset <= b->size, so no sum overflows; a zero size is refused.
    if (!b || !data || b->mapped || offset > b->size || size > b->size - offset || size == 0)
        return Status::BadParameter;
    VG(glBindBuffer(GL_COPY_WRITE_BUFFER, b->name));
    ++Work().bufferUploads;
    Work().bufferBytes += size;
    // A discarding upload of the whole buffer replaces the store and fills it in one call.
    if (discard && offset == 0 && size == b->size) {
        VG(glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), data, Usage(b->dynamic)));
    } else {
        // A partial discarding upload orphans the whole store before writing, so every byte
        // outside the written range becomes undefined: writing 256 bytes at offset 256 of a
        // 1024-byte buffer leaves the other 768 undefined.
        if (discard) Orphan(*b);
        VG(glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data));
    }
    const Status alloc = CheckAllocation();
    // Any non-Ok allocation status is returned as it is, including statuses that UploadTexture
    // would map to Ok.
    return alloc;
}

Status MapBuffer(Handle buffer, std::size_t offset, std::size_t size, bool write, bool discard, void** pointer) {
    if (pointer) *pointer = nullptr;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Buffer* b = FindBuffer(buffer);
    if (!b || !pointer || b->mapped || offset > b->size || size > b->size - offset || size == 0)
        return Status::BadParameter;
    // Access is either read or write, never both.
    GLbitfield access = write ? GL_MAP_WRITE_BIT : GL_MAP_READ_BIT;
    VG(glBindBuffer(GL_COPY_WRITE_BUFFER, b->name));
    // discard has no effect on a read mapping.
    if (write && discard) {
        // A discarding write gets a fresh store (the old one lives on for
        // the draws still reading it), which no draw can be using: mapped
        // without waiting. Invalidating the mapped range instead makes a
        // software rasteriser finish every queued draw of the buffer first,
        // a whole pass over the target for each refill of a vertex batch.
        Orphan(*b);
        access |= GL_MAP_UNSYNCHRONIZED_BIT;
    }
    void* p = VG(glMapBufferRange(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                  access));
    const Status alloc = CheckAllocation();
    // A pointer obtained despite a failed allocation is unmapped again; a null pointer with no GL
    // error is reported as OutOfMemory.
    if (alloc != Status::Ok || !p) {
        if (p) VG(glUnmapBuffer(GL_COPY_WRITE_BUFFER));
        return alloc != Status::Ok ? alloc : Status::OutOfMemory;
    }
    // The mapped flag refuses a second map and any upload until UnmapBuffer clears it.
    b->mapped = true;
    *pointer = p;
    if (write) {
        // Only write mappings count toward upload statistics, with the mapped range as their size.
        ++Work().bufferUploads;
        Work().bufferBytes += size;
    }
    return Status::Ok;
}

Status UnmapBuffer(Handle buffer) {
    Context* c = Current();
    // The buffer is looked up before Enter so that, on a lost context, its mapped flag can still
    // be cleared.
    Buffer* b = c ? FindBuffer(buffer) : nullptr;
    const Status s = Enter();
    if (s != Status::Ok) {
        if (b && s == Status::Lost) b->mapped = false;
        return s;
    }
    if (!b || !b->mapped) return Status::BadParameter;
    VG(glBindBuffer(GL_COPY_WRITE_BUFFER, b->name));
    // glUnmapBuffer returns GL_FALSE when the store's contents were lost while mapped; the flag is
    // cleared either way.
    const GLboolean intact = VG(glUnmapBuffer(GL_COPY_WRITE_BUFFER));
    b->mapped = false;
    DrainErrors("UnmapBuffer");
    // A store lost while mapped (a mode change) is a lost context for us.
    if (!intact) MarkLost();
    return c->lost ? Status::Lost : Status::Ok;
}

void DestroyBuffer(Handle buffer) {
    Context* c = Current();
    if (Enter() != Status::Ok) {
        if (c && c->lost) c->buffers.erase(buffer);
        return;
    }
    Buffer* b = FindBuffer(buffer);
    if (!b) return;
    // Vertex-array records that refer to this GL name are forgotten before the name is deleted.
    ForgetVertexArraysOf(b->name);
    // A buffer that is still mapped is unmapped before deletion.
    if (b->mapped) {
        VG(glBindBuffer(GL_COPY_WRITE_BUFFER, b->name));
        VG(glUnmapBuffer(GL_COPY_WRITE_BUFFER));
    }
    VG(glDeleteBuffers(1, &b->name));
    c->buffers.erase(buffer);
}

Status CreateFramebuffer(const Attachment* colors, int colorCount, const Attachment* depth, Handle* framebuffer) {
    if (framebuffer) *framebuffer = 0;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    // Up to kMaxColorTargets colour attachments are allowed, and a framebuffer needs at least one
    // colour target or a depth target.
    if (!framebuffer || colorCount < 0 || colorCount > kMaxColorTargets || (colorCount > 0 && !colors) ||
        (colorCount == 0 && !depth))
        return Status::BadParameter;
    Framebuffer f;
    VG(glGenFramebuffers(1, &f.name));
    VG(glBindFramebuffer(GL_FRAMEBUFFER, f.name));
    bool ok = true;
    // Width and height start huge and shrink to the smallest attachment: a 256x256 colour target
    // with a 512x128 depth target gives 256x128.
    int width = 1 << 30, height = 1 << 30;
    GLenum drawBuffers[kMaxColorTargets];
    // The loop stops at the first failing attachment; a colour slot given a depth format also
    // fails.
    for (int i = 0; i < colorCount && ok; ++i) {
        int w = 0, h = 0;
        Format format{};
        ok = Attach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), colors[i], &w, &h, &format) &&
             !DescribeFormat(format).depth;
        width = std::min(width, w);
        height = std::min(height, h);
        f.colors[i] = colors[i];
        // Draw buffers route fragment outputs 0..n-1 to the colour attachments in the same order.
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    }
    if (ok && depth) {
        int w = 0, h = 0;
        Format format{};
        ok = false;
        Context* cc = Current();
        // Find the format first to choose the attachment point.
        Format df{};
        // The depth object's format is found first, renderbuffers before textures, because it
        // decides between the depth and depth-stencil attachment points.
        if (const auto rt = cc->renderbuffers.find(depth->object); rt != cc->renderbuffers.end()) df = rt->second.format;
        else if (Texture* t = FindTexture(depth->object)) df = t->desc.format;
        // A non-depth format or an unknown handle leaves ok false.
        if (DescribeFormat(df).depth) {
            ok = Attach(DescribeFormat(df).stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth, &w, &h,
                        &format);
        }
        width = std::min(width, w);
        height = std::min(height, h);
        f.depth = *depth;
        f.hasDepth = true;
    }
    Status result = Status::Ok;
    if (!ok) {
        result = Status::BadParameter;
    } else {
        if (colorCount > 0) {
            VG(glDrawBuffers(colorCount, drawBuffers));
            VG(glReadBuffer(GL_COLOR_ATTACHMENT0));
        } else {
            // With no colour targets, draw and read buffers are set to none so that the
            // framebuffer can be complete with depth alone.
            VG(glDrawBuffer(GL_NONE));
            VG(glReadBuffer(GL_NONE));
        }
        // An incomplete framebuffer gives Unsupported, which is kept apart from bad parameters.
        if (VG(glCheckFramebufferStatus(GL_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) result = Status::Unsupported;
    }
    // The tracked framebuffer is rebound on every path before the result is decided.
    VG(glBindFramebuffer(GL_FRAMEBUFFER, c->shadow.framebuffer));
    DrainErrors("CreateFramebuffer");
    if (c->lost) result = Status::Lost;
    // On any failure, including a loss found while draining errors, the GL object is deleted and
    // no handle is issued.
    if (result != Status::Ok) {
        VG(glDeleteFramebuffers(1, &f.name));
        return result;
    }
    f.colorCount = colorCount;
    // The stored size bounds the rectangles that ReadFramebuffer accepts.
    f.width = width;
    f.height = height;
    const Handle h = NewHandle();
    c->framebuffers.emplace(h, f);
    *framebuffer = h;
    return Status::Ok;
}

void DestroyFramebuffer(Handle framebuffer) {
    Context* c = Current();
    if (Enter() != Status::Ok) {
        if (c && c->lost) c->framebuffers.erase(framebuffer);
        return;
    }
    const auto it = c->framebuffers.find(framebuffer);
    if (it == c->framebuffers.end()) return;
    // Rebinding to 0 through BindFramebuffer first keeps the shadow state from naming a deleted
    // framebuffer.
    if (c->shadow.framebuffer == it->second.name) BindFramebuffer(0);
    VG(glDeleteFramebuffers(1, &it->second.name));
    c->framebuffers.erase(it);
}

Status BlitFramebuffer(Handle source, const RECT& from, Handle destination, const RECT& to, bool color, bool depth,
                       bool stencil, bool linear) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    const auto src = c->framebuffers.find(source);
    const auto dst = c->framebuffers.find(destination);
    if (src == c->framebuffers.end() || dst == c->framebuffers.end()) return Status::BadParameter;
    // GL only allows nearest filtering for depth and stencil blits, so linear with either of them
    // is rejected.
    if ((depth || stencil) && linear) return Status::BadParameter;
    // Inverted rectangles are refused, while empty ones pass.
    if (from.left > from.right || from.top > from.bottom || to.left > to.right || to.top > to.bottom)
        return Status::BadParameter;
    const GLbitfield mask = (color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u) |
                            (stencil ? GL_STENCIL_BUFFER_BIT : 0u);
    // At least one of colour, depth and stencil must be chosen.
    if (!mask) return Status::BadParameter;
    VG(glBindFramebuffer(GL_READ_FRAMEBUFFER, src->second.name));
    VG(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->second.name));
    // The scissor test also clips blits, so it is turned off around the blit when the shadow state
    // has it on, then turned back on.
    if (c->shadow.raster.scissor) VG(glDisable(GL_SCISSOR_TEST));
    VG(glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                         linear ? GL_LINEAR : GL_NEAREST));
    ++Work().blits;
    // Blit statistics count destination pixels.
    Work().blitPixels += static_cast<std::uint64_t>(to.right - to.left) * static_cast<std::uint64_t>(to.bottom - to.top);
    if (c->shadow.raster.scissor) VG(glEnable(GL_SCISSOR_TEST));
    // Binding GL_FRAMEBUFFER resets both the read and the draw binding to the tracked framebuffer.
    VG(glBindFramebuffer(GL_FRAMEBUFFER, c->shadow.framebuffer));
    DrainErrors("BlitFramebuffer");
    return c->lost ? Status::Lost : Status::Ok;
}

Status ReadFramebuffer(Handle framebuffer, int index, const RECT& rect, void* data, std::size_t pitch) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    const auto it = c->framebuffers.find(framebuffer);
    if (it == c->framebuffers.end() || !data) return Status::BadParameter;
    const Framebuffer& f = it->second;
    // Index -1 selects the depth attachment, and 0 and up select a colour attachment below
    // colorCount.
    if (index < -1 || index >= f.colorCount || (index == -1 && !f.hasDepth)) return Status::BadParameter;
    // The rectangle must be non-empty and lie within the framebuffer's smallest-attachment size.
    if (rect.left < 0 || rect.top < 0 || rect.right > f.width || rect.bottom > f.height || rect.left >= rect.right ||
        rect.top >= rect.bottom)
        return Status::BadParameter;
    const Attachment& a = index < 0 ? f.depth : f.colors[index];
    Format format{};
    if (const auto rb = c->renderbuffers.find(a.object); rb != c->renderbuffers.end()) {
        // Multisample sources are refused because glReadPixels cannot read them directly.
        if (rb->second.samples > 1) return Status::BadParameter;
        format = rb->second.format;
    } else if (Texture* t = FindTexture(a.object)) {
        if (t->desc.kind == TextureKind::Tex2DMultisample) return Status::BadParameter;
        format = t->desc.format;
    } else {
        return Status::BadParameter;
    }
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    GLint rowLength = 0;
    // The pitch is checked against the rectangle width, in the attachment format's bytes per
    // pixel.
    if (!RowLength(pitch, w, DescribeFormat(format).bytesPerPixel, &rowLength)) return Status::BadParameter;
    VG(glBindFramebuffer(GL_FRAMEBUFFER, f.name));
    // Only colour reads select a read buffer; a depth read leaves it unchanged.
    if (index >= 0) VG(glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index)));
    ReadPixels(format, rect.left, rect.top, w, h, data, rowLength);
    VG(glBindFramebuffer(GL_FRAMEBUFFER, c->shadow.framebuffer));
    DrainErrors("ReadFramebuffer");
    return c->lost ? Status::Lost : Status::Ok;
}

}  // namespace host::gl

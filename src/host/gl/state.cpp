// The shadow of GL state (only changes are sent), sampler objects, clears
// and draws.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/gl/gl_internal.h"

namespace host::gl {
namespace internal {
namespace {

// Translates a blend factor for glBlendFuncSeparate; the two BlendFactor values take the constant
// colour that SendBlend loads with glBlendColor from `factor`, and a value outside the enum falls
// back to GL_ONE.
GLenum ToGl(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha: return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor: return GL_DST_COLOR;
        case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::BlendFactor: return GL_CONSTANT_COLOR;
        case BlendFactor::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}
// Same mapping for the blend equation; an unknown value becomes plain addition.
GLenum ToGl(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}
// Shared by depth, stencil and sampler comparisons; an unknown value passes every test.
GLenum ToGl(Compare c) {
    switch (c) {
        case Compare::Never: return GL_NEVER;
        case Compare::Less: return GL_LESS;
        case Compare::Equal: return GL_EQUAL;
        case Compare::LessEqual: return GL_LEQUAL;
        case Compare::Greater: return GL_GREATER;
        case Compare::NotEqual: return GL_NOTEQUAL;
        case Compare::GreaterEqual: return GL_GEQUAL;
        case Compare::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}
// MirrorOnce needs the context's mirror-clamp support; without it the sampler mirrors once and
// then keeps repeating instead of clamping, so far-out coordinates differ from the intended
// result.
GLenum ToGl(Address a, bool mirrorOnce) {
    switch (a) {
        case Address::Wrap: return GL_REPEAT;
        case Address::Mirror: return GL_MIRRORED_REPEAT;
        case Address::Clamp: return GL_CLAMP_TO_EDGE;
        case Address::Border: return GL_CLAMP_TO_BORDER;
        case Address::MirrorOnce: return mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}
// Only the six shown topologies reach GL; anything else is drawn as a triangle list.
GLenum ToGl(Topology t) {
    switch (t) {
        case Topology::Points: return GL_POINTS;
        case Topology::Lines: return GL_LINES;
        case Topology::LineStrip: return GL_LINE_STRIP;
        case Topology::Triangles: return GL_TRIANGLES;
        case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
        case Topology::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Whole-state equality so SetBlend can skip every GL call; the constant colour is compared
// bytewise, so 0.0 and -0.0 count as different and resend the colour.
bool SameBlend(const BlendState& a, const BlendState& b) {
    return a.enable == b.enable && a.src == b.src && a.dst == b.dst && a.op == b.op && a.srcAlpha == b.srcAlpha &&
           a.dstAlpha == b.dstAlpha && a.opAlpha == b.opAlpha && a.writeMask == b.writeMask &&
           std::memcmp(a.factor, b.factor, sizeof a.factor) == 0;
}

// Sends only the GL groups whose fields differ from `old`, or all of them with `force`. The four
// factors share one call because glBlendFuncSeparate sets them together. Write-mask bits are R=1,
// G=2, B=4, A=8, so 0x5 writes red and blue only.
void SendBlend(const BlendState& b, const BlendState& old, bool force) {
    if (force || b.enable != old.enable) b.enable ? VG(glEnable(GL_BLEND)) : VG(glDisable(GL_BLEND));
    if (force || b.src != old.src || b.dst != old.dst || b.srcAlpha != old.srcAlpha || b.dstAlpha != old.dstAlpha)
        VG(glBlendFuncSeparate(ToGl(b.src), ToGl(b.dst), ToGl(b.srcAlpha), ToGl(b.dstAlpha)));
    if (force || b.op != old.op || b.opAlpha != old.opAlpha) VG(glBlendEquationSeparate(ToGl(b.op), ToGl(b.opAlpha)));
    if (force || b.writeMask != old.writeMask)
        VG(glColorMask((b.writeMask & 1) != 0, (b.writeMask & 2) != 0, (b.writeMask & 4) != 0, (b.writeMask & 8) != 0));
    if (force || std::memcmp(b.factor, old.factor, sizeof b.factor) != 0)
        VG(glBlendColor(b.factor[0], b.factor[1], b.factor[2], b.factor[3]));
}

// Stencil compare and reference go out together in one glStencilFunc with a full 0xFF read mask;
// stencil operations are not part of this state and stay at KEEP from ResetShadow.
void SendDepth(const DepthState& d, const DepthState& old, bool force) {
    if (force || d.test != old.test) d.test ? VG(glEnable(GL_DEPTH_TEST)) : VG(glDisable(GL_DEPTH_TEST));
    if (force || d.write != old.write) VG(glDepthMask(d.write ? GL_TRUE : GL_FALSE));
    if (force || d.compare != old.compare) VG(glDepthFunc(ToGl(d.compare)));
    if (force || d.stencil != old.stencil) d.stencil ? VG(glEnable(GL_STENCIL_TEST)) : VG(glDisable(GL_STENCIL_TEST));
    if (force || d.stencilCompare != old.stencilCompare || d.stencilRef != old.stencilRef)
        VG(glStencilFunc(ToGl(d.stencilCompare), d.stencilRef, 0xFF));
}

// The front face is the one clockwise on screen; triangles reach GL with y
// flipped, so GL sees it counter-clockwise.
constexpr GLenum kFrontFace = GL_CCW;

// Cull mode None disables culling; Front and Back pick the GL face, relative to kFrontFace set
// once in ResetShadow.
void SendRaster(const RasterState& r, const RasterState& old, bool force) {
    if (force || r.cull != old.cull) {
        if (r.cull == CullMode::None) {
            VG(glDisable(GL_CULL_FACE));
        } else {
            VG(glEnable(GL_CULL_FACE));
            VG(glCullFace(r.cull == CullMode::Front ? GL_FRONT : GL_BACK));
        }
    }
    if (force || r.fill != old.fill) VG(glPolygonMode(GL_FRONT_AND_BACK, r.fill == FillMode::Wireframe ? GL_LINE : GL_FILL));
    if (force || r.scissor != old.scissor) r.scissor ? VG(glEnable(GL_SCISSOR_TEST)) : VG(glDisable(GL_SCISSOR_TEST));
    // GL's depth clamp is the inverse of depth clipping, so clipping on means clamp off.
    if (force || r.depthClip != old.depthClip) r.depthClip ? VG(glDisable(GL_DEPTH_CLAMP)) : VG(glEnable(GL_DEPTH_CLAMP));
}

}  // namespace

// Returns a cached sampler object for a description, creating it on first use; the cache key is
// the description's raw bytes, so every field takes part.
GLuint SamplerFor(const SamplerDesc& s) {
    Context* c = Current();
    // One word more than the struct's whole words, zero-filled, so a size that is not a multiple
    // of four still fits; for 62 bytes that is 16 words, 64 bytes, the last two zero.
    std::vector<std::uint32_t> key(sizeof(SamplerDesc) / 4 + 1, 0);
    std::memcpy(key.data(), &s, sizeof s);
    const auto it = c->samplers.find(key);
    if (it != c->samplers.end()) return it->second;
    GLuint name = 0;
    VG(glGenSamplers(1, &name));
    // Without mipmaps the min filter is plain; with them the min and mip filters combine, e.g.
    // Linear min and Nearest mip give GL_LINEAR_MIPMAP_NEAREST.
    GLenum min = s.min == Filter::Linear ? GL_LINEAR : GL_NEAREST;
    if (s.mipmaps) {
        if (s.min == Filter::Linear) min = s.mip == Filter::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        else min = s.mip == Filter::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    const bool mirrorOnce = c->info.mirrorClampToEdge;
    VG(glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min)));
    VG(glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, s.mag == Filter::Linear ? GL_LINEAR : GL_NEAREST));
    VG(glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToGl(s.u, mirrorOnce))));
    VG(glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToGl(s.v, mirrorOnce))));
    VG(glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(ToGl(s.w, mirrorOnce))));
    VG(glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, s.lodBias));
    VG(glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, s.minLod));
    VG(glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, s.maxLod));
    VG(glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, s.border));
    // A new sampler compares nothing by default, so the compare mode is set only for comparison
    // samplers.
    if (s.compare) {
        VG(glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE));
        VG(glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(ToGl(s.compareFunc))));
    }
    // Anisotropy is set only when the context supports it and more than 1 is asked, and is capped
    // at the device maximum.
    if (c->info.anisotropic && s.maxAnisotropy > 1.0f)
        VG(glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, std::min(s.maxAnisotropy, c->info.maxAnisotropy)));
    // The sampler stays in the cache for the context's life; later equal descriptions reuse it.
    c->samplers.emplace(std::move(key), name);
    return name;
}

namespace {

// Gives the GL component type plus its byte size and whether GL normalises it or passes it as an
// integer; an unknown type reads as a 4-byte float. The BGRA swizzle is not expressed here;
// VertexArrayFor passes GL_BGRA as the size.
GLenum AttribGlType(AttribType t, bool* normalized, bool* integer, int* size) {
    *normalized = false;
    *integer = false;
    switch (t) {
        case AttribType::Float: *size = 4; return GL_FLOAT;
        case AttribType::Half: *size = 2; return GL_HALF_FLOAT;
        case AttribType::UByteNorm:
        case AttribType::UByteNormBgra: *normalized = true; *size = 1; return GL_UNSIGNED_BYTE;
        case AttribType::UByte: *integer = true; *size = 1; return GL_UNSIGNED_BYTE;
        case AttribType::Short: *integer = true; *size = 2; return GL_SHORT;
        case AttribType::ShortNorm: *normalized = true; *size = 2; return GL_SHORT;
        case AttribType::UShortNorm: *normalized = true; *size = 2; return GL_UNSIGNED_SHORT;
        case AttribType::Int: *integer = true; *size = 4; return GL_INT;
        case AttribType::UInt: *integer = true; *size = 4; return GL_UNSIGNED_INT;
    }
    *size = 4;
    return GL_FLOAT;
}

// Null for an unknown handle; the pointer refers into the context's map and lasts only while that
// map is unchanged.
const Buffer* FindBuffer(Handle h) {
    const auto& m = Current()->buffers;
    const auto it = m.find(h);
    return it == m.end() ? nullptr : &it->second;
}

// The vertex array for a layout over its buffers, made once and kept.
// Status BadParameter when a stream or attribute is out of range.
Status VertexArrayFor(const DrawCall& call, GLuint* out) {
    Context* c = Current();
    // Key: five words an attribute, then three for every stream, used or not, then the index
    // buffer's name; ForgetVertexArraysOf relies on this shape.
    std::vector<std::uint32_t> key;
    const VertexLayout* layout = call.layout;
    const int count = layout ? layout->count : 0;
    if (count < 0 || count > kMaxVertexAttribs) return Status::BadParameter;
    // Streams no attribute uses keep name 0, which still enters the key.
    GLuint names[kMaxVertexStreams] = {};
    for (int i = 0; i < count; ++i) {
        const VertexAttrib& a = layout->attribs[i];
        // BGRA packing exists in GL only with four components, so any other count is rejected.
        if (a.stream >= kMaxVertexStreams || a.location >= kMaxVertexAttribs || a.components < 1 || a.components > 4 ||
            (a.type == AttribType::UByteNormBgra && a.components != 4))
            return Status::BadParameter;
        const Buffer* b = FindBuffer(call.vertexBuffers[a.stream]);
        if (!b || b->target != GL_ARRAY_BUFFER) return Status::BadParameter;
        names[a.stream] = b->name;
        key.insert(key.end(), {a.location, a.components, static_cast<std::uint32_t>(a.type), a.stream, a.offset});
    }
    // Strides and offsets are in the key because GL stores them in the vertex array; a draw with
    // another stride needs another array.
    for (int s = 0; s < kMaxVertexStreams; ++s) key.insert(key.end(), {names[s], call.strides[s], call.offsets[s]});
    GLuint indexName = 0;
    if (call.indexBuffer) {
        const Buffer* ib = FindBuffer(call.indexBuffer);
        if (!ib || ib->target != GL_ELEMENT_ARRAY_BUFFER) return Status::BadParameter;
        indexName = ib->name;
    }
    key.push_back(indexName);
    if (const auto it = c->vertexArrays.find(key); it != c->vertexArrays.end()) {
        *out = it->second;
        return Status::Ok;
    }
    // Streamed buffers keep their names, so the cache stays small; a cap
    // keeps a program that makes buffers per frame from growing it forever.
    if (c->vertexArrays.size() >= 512) {
        BindVertexArray(0);
        for (auto& [k, v] : c->vertexArrays) VG(glDeleteVertexArrays(1, &v));
        c->vertexArrays.clear();
    }
    GLuint vao = 0;
    VG(glGenVertexArrays(1, &vao));
    // Attribute pointers and the element buffer binding are recorded into whichever array is
    // bound, so it is bound before any of them are set.
    BindVertexArray(vao);
    for (int i = 0; i < count; ++i) {
        const VertexAttrib& a = layout->attribs[i];
        bool normalized = false, integer = false;
        int size = 0;
        const GLenum type = AttribGlType(a.type, &normalized, &integer, &size);
        // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, which
        // links each attribute to its stream's buffer.
        VG(glBindBuffer(GL_ARRAY_BUFFER, names[a.stream]));
        // The pointer is a byte offset into that buffer: stream offset plus attribute offset, e.g.
        // 16 + 12 reads from byte 28.
        const auto* pointer =
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(call.offsets[a.stream]) + a.offset);
        VG(glEnableVertexAttribArray(a.location));
        if (integer)
            VG(glVertexAttribIPointer(a.location, a.components, type, static_cast<GLsizei>(call.strides[a.stream]), pointer));
        else
            VG(glVertexAttribPointer(a.location, a.type == AttribType::UByteNormBgra ? GL_BGRA : a.components, type,
                                     normalized ? GL_TRUE : GL_FALSE,
                                     static_cast<GLsizei>(call.strides[a.stream]), pointer));
    }
    // The element buffer binding belongs to the vertex array, so it must be bound while the new
    // array is.
    if (indexName) VG(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName));
    c->vertexArrays.emplace(std::move(key), vao);
    *out = vao;
    return Status::Ok;
}

// Vertices a non-indexed draw reads must lie inside each stream's buffer.
bool StreamsCover(const DrawCall& call) {
    // Without a layout no vertex data is read, so nothing can overrun.
    if (!call.layout) return true;
    for (int i = 0; i < call.layout->count; ++i) {
        const VertexAttrib& a = call.layout->attribs[i];
        const Buffer* b = FindBuffer(call.vertexBuffers[a.stream]);
        bool normalized = false, integer = false;
        int size = 0;
        AttribGlType(a.type, &normalized, &integer, &size);
        // Index of the last vertex read; Draw has already returned on a zero count, so first +
        // count - 1 never goes below zero.
        const std::uint64_t last = static_cast<std::uint64_t>(call.first) + static_cast<std::uint64_t>(call.count) - 1;
        // One past the last attribute byte. With first 0, count 3, stride 20, attribute offset 12
        // and two floats: 12 + 2 * 20 + 8 = 60, so the buffer needs 60 bytes.
        const std::uint64_t end = static_cast<std::uint64_t>(call.offsets[a.stream]) + a.offset +
                                  last * call.strides[a.stream] + static_cast<std::uint64_t>(size) * a.components;
        if (!b || end > b->size) return false;
    }
    return true;
}

}  // namespace

// Deletes every cached vertex array that names `buffer` as a stream or index buffer, so none keeps
// a buffer GL may have deleted.
void ForgetVertexArraysOf(GLuint buffer) {
    Context* c = Current();
    for (auto it = c->vertexArrays.begin(); it != c->vertexArrays.end();) {
        // The key: five words an attribute, three a stream (name first), then
        // the index buffer's name.
        const auto& key = it->first;
        // Start of the stream triples: total length minus the index word and all triples; with two
        // attributes this is 10.
        const std::size_t streams = key.size() - 1 - 3 * kMaxVertexStreams;
        bool uses = key.back() == buffer;
        for (int s = 0; s < kMaxVertexStreams && !uses; ++s) uses = key[streams + 3 * static_cast<std::size_t>(s)] == buffer;
        if (uses) {
            // GL unbinds a deleted bound array itself; unbinding first keeps the shadow in step
            // with it.
            if (c->shadow.vertexArray == it->second) BindVertexArray(0);
            VG(glDeleteVertexArrays(1, &it->second));
            // erase returns the next element, so the loop continues without skipping one.
            it = c->vertexArrays.erase(it);
        } else {
            ++it;
        }
    }
}

// The bind functions below call GL only when the shadow differs. Framebuffer changes are also
// counted in the work statistics.
void BindFramebuffer(GLuint framebuffer) {
    Shadow& s = Current()->shadow;
    if (s.framebuffer == framebuffer) return;
    VG(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    s.framebuffer = framebuffer;
    ++Work().targetSwitches;
}
void UseProgram(GLuint program) {
    Shadow& s = Current()->shadow;
    if (s.program == program) return;
    VG(glUseProgram(program));
    s.program = program;
}
void BindVertexArray(GLuint vertexArray) {
    Shadow& s = Current()->shadow;
    if (s.vertexArray == vertexArray) return;
    VG(glBindVertexArray(vertexArray));
    s.vertexArray = vertexArray;
}
// The active unit is switched only when it differs, and the shadow records it so later binds can
// skip it.
void BindTextureUnit(int unit, GLenum target, GLuint texture) {
    Shadow& s = Current()->shadow;
    if (s.textures[unit] == texture && s.textureTargets[unit] == target) return;
    if (s.activeUnit != unit) {
        VG(glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)));
        s.activeUnit = unit;
    }
    // Another target may still hold the unit's old texture; that does no harm
    // since a program samples one target per unit.
    VG(glBindTexture(target, texture));
    s.textures[unit] = texture;
    s.textureTargets[unit] = target;
}
// Sampler 0 leaves the unit using the texture's own parameters.
void BindSampler(int unit, GLuint sampler) {
    Shadow& s = Current()->shadow;
    if (s.samplers[unit] == sampler) return;
    VG(glBindSampler(static_cast<GLuint>(unit), sampler));
    s.samplers[unit] = sampler;
}
void ApplyViewport(int x, int y, int width, int height) {
    Shadow& s = Current()->shadow;
    if (s.viewport[0] == x && s.viewport[1] == y && s.viewport[2] == width && s.viewport[3] == height) return;
    VG(glViewport(x, y, width, height));
    s.viewport[0] = x, s.viewport[1] = y, s.viewport[2] = width, s.viewport[3] = height;
}
// Clears the shadow to its defaults and then forces GL to the same values, so later diffs compare
// against real GL state. Passing the same state as new and old with `force` sends every group.
void ResetShadow() {
    Context* c = Current();
    Shadow& s = c->shadow;
    s = Shadow{};
    VG(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    SendBlend(s.blend, s.blend, true);
    SendDepth(s.depth, s.depth, true);
    SendRaster(s.raster, s.raster, true);
    VG(glFrontFace(kFrontFace));
    VG(glViewport(0, 0, 0, 0));
    VG(glDepthRange(0.0, 1.0));
    VG(glScissor(0, 0, 0, 0));
    VG(glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP));
    VG(glUseProgram(0));
    VG(glBindVertexArray(0));
    VG(glActiveTexture(GL_TEXTURE0));
    // Marked valid only once GL matches.
    s.valid = true;
}

}  // namespace internal

using namespace internal;

// An unknown handle fails before any GL call; a bind that loses the context reports Lost.
Status SetRenderTarget(Handle framebuffer) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    const auto it = c->framebuffers.find(framebuffer);
    if (it == c->framebuffers.end()) return Status::BadParameter;
    BindFramebuffer(it->second.name);
    return c->lost ? Status::Lost : Status::Ok;
}

// Depth bounds must lie in [0, 1]; the negated form also rejects NaN. Negative offsets pass,
// negative sizes do not.
Status SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    if (width < 0 || height < 0 || !(minDepth >= 0.0f && minDepth <= 1.0f) || !(maxDepth >= 0.0f && maxDepth <= 1.0f))
        return Status::BadParameter;
    ApplyViewport(x, y, width, height);
    Shadow& sh = Current()->shadow;
    if (sh.depthRange[0] != minDepth || sh.depthRange[1] != maxDepth) {
        VG(glDepthRange(minDepth, maxDepth));
        sh.depthRange[0] = minDepth;
        sh.depthRange[1] = maxDepth;
    }
    return Current()->lost ? Status::Lost : Status::Ok;
}

// The rectangle becomes x, y, width, height: left 10, top 20, right 110, bottom 70 gives 10, 20,
// 100, 50. Zero width or height is allowed.
Status SetScissor(const RECT& rect) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    if (rect.right < rect.left || rect.bottom < rect.top) return Status::BadParameter;
    Shadow& sh = Current()->shadow;
    const int v[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    if (std::memcmp(v, sh.scissor, sizeof v) != 0) {
        VG(glScissor(v[0], v[1], v[2], v[3]));
        std::memcpy(sh.scissor, v, sizeof v);
    }
    return Current()->lost ? Status::Lost : Status::Ok;
}

// Whole-state check first so an unchanged blend makes no GL call at all.
Status SetBlend(const BlendState& blend) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Shadow& sh = Current()->shadow;
    if (!SameBlend(blend, sh.blend)) {
        SendBlend(blend, sh.blend, false);
        sh.blend = blend;
    }
    return Current()->lost ? Status::Lost : Status::Ok;
}

// No whole-state check here; SendDepth already skips each unchanged field.
Status SetDepth(const DepthState& depth) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Shadow& sh = Current()->shadow;
    SendDepth(depth, sh.depth, false);
    sh.depth = depth;
    return Current()->lost ? Status::Lost : Status::Ok;
}

Status SetRaster(const RasterState& raster) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Shadow& sh = Current()->shadow;
    SendRaster(raster, sh.raster, false);
    sh.raster = raster;
    return Current()->lost ? Status::Lost : Status::Ok;
}

// Clears need a bound target other than the default framebuffer. Colour and depth masks and the
// scissor test are opened only for the clear and restored from the shadow afterwards, which itself
// is never changed.
Status Clear(const float* color, const float* depth, const int* stencil) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    if (c->shadow.framebuffer == 0) return Status::BadParameter;
    // A clear fills the whole target whatever the masks and the scissor say.
    Shadow& sh = c->shadow;
    GLbitfield mask = 0;
    if (color) {
        if (sh.blend.writeMask != 0xF) VG(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
        VG(glClearColor(color[0], color[1], color[2], color[3]));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        if (!sh.depth.write) VG(glDepthMask(GL_TRUE));
        VG(glClearDepth(*depth));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        VG(glClearStencil(*stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The scissor test is disabled even when nothing is cleared, and re-enabled afterwards.
    if (sh.raster.scissor) VG(glDisable(GL_SCISSOR_TEST));
    if (mask) {
        VG(glClear(mask));
        ++Work().clears;
    }
    if (sh.raster.scissor) VG(glEnable(GL_SCISSOR_TEST));
    if (color && sh.blend.writeMask != 0xF) {
        const auto m = sh.blend.writeMask;
        VG(glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0));
    }
    if (depth && !sh.depth.write) VG(glDepthMask(GL_FALSE));
    DrainErrors("Clear");
    return c->lost ? Status::Lost : Status::Ok;
}

// Order: validate, link, return early on zero vertices, check bounds, then bind vertex array,
// program, textures and constants before drawing. Link errors are reported even for an empty draw.
Status Draw(const DrawCall& call) {
    const Status s = Enter();
    if (s != Status::Ok) return s;
    Context* c = Current();
    if (c->shadow.framebuffer == 0 || call.count < 0 || call.first < 0) return Status::BadParameter;
    if (call.indexBuffer && call.indexSize != 2 && call.indexSize != 4) return Status::BadParameter;
    // Points count as lines here: both get the line treatment below.
    const bool lines = call.topology == Topology::Points || call.topology == Topology::Lines ||
                       call.topology == Topology::LineStrip;
    // The test hook's shift rides on the flipped programs' nudge.
    const float shift = DrawShiftByHook();
    // The upper-left clip origin is used only for lines and points with clip control and no test
    // shift; every other draw uses the flipped programs.
    const Variant variant = lines && c->info.clipControl && shift == 0 ? kUpperLeft : kFlipped;
    Program* program = nullptr;
    const Status linked = LinkedProgram(call.vertexShader, call.pixelShader, variant, &program);
    if (linked != Status::Ok) return linked;
    if (call.count == 0) return Status::Ok;
    if (!call.indexBuffer && !StreamsCover(call)) return Status::BadParameter;
    if (call.indexBuffer) {
        const Buffer* ib = FindBuffer(call.indexBuffer);
        // Bytes of index data read: with offset 0, first 6, count 3 and 2-byte indices, the buffer
        // needs 18 bytes.
        const std::uint64_t end = call.indexOffset + (static_cast<std::uint64_t>(call.first) + call.count) *
                                                         static_cast<std::uint64_t>(call.indexSize);
        if (!ib || end > ib->size) return Status::BadParameter;
    }
    GLuint vao = 0;
    // Built after the bounds checks so a rejected draw changes no binding.
    const Status arrays = VertexArrayFor(call, &vao);
    if (arrays != Status::Ok) return arrays;
    UseProgram(program->name);
    SetClipOrigin(variant == kUpperLeft);
    // Flipped lines are moved a 256th of a pixel right and down, off the
    // corners of the pixel diamonds, where GL's rule would be mirrored.
    if (variant == kFlipped) {
        const Shadow& sh = c->shadow;
        // One pixel spans 2/width in clip space, so a 256th of one is 2/(256*width); at width 800
        // that is about 9.8e-6. The y term is negative because of the flip.
        const float nx = lines && sh.viewport[2] > 0 ? 2.0f / (256.0f * static_cast<float>(sh.viewport[2])) : 0.0f;
        const float ny = lines && sh.viewport[3] > 0 ? -2.0f / (256.0f * static_cast<float>(sh.viewport[3])) : 0.0f;
        // The hook's shift, in pixels, is converted to clip space the same way.
        const float sx = sh.viewport[2] > 0 ? 2.0f * shift / static_cast<float>(sh.viewport[2]) : 0.0f;
        const float sy = sh.viewport[3] > 0 ? -2.0f * shift / static_cast<float>(sh.viewport[3]) : 0.0f;
        SetNudge(*program, nx + sx, ny + sy);
    }
    BindVertexArray(vao);
    // Units with handle 0 are skipped and keep what they had; an unknown handle stops the draw
    // with units before it already bound.
    for (int unit = 0; unit < kMaxTextureSlots; ++unit) {
        if (!call.textures[unit]) continue;
        const auto it = c->textures.find(call.textures[unit]);
        if (it == c->textures.end()) return Status::BadParameter;
        BindTextureUnit(unit, it->second.target, it->second.name);
        BindSampler(unit, call.samplers[unit] ? SamplerFor(*call.samplers[unit]) : 0);
    }
    for (int slot = 0; slot < kMaxConstantSlots; ++slot) {
        const Handle vertex = call.constants[slot];
        // Without a pixel-stage buffer for a slot, the pixel stage reads the vertex stage's
        // buffer.
        const Handle pixel = call.pixelConstants[slot] ? call.pixelConstants[slot] : vertex;
        const std::pair<ShaderStage, Handle> bound[2] = {{ShaderStage::Vertex, vertex}, {ShaderStage::Pixel, pixel}};
        for (const auto& [stage, handle] : bound) {
            if (!handle) continue;
            const Buffer* b = FindBuffer(handle);
            if (!b) return Status::BadParameter;
            // Each stage has its own binding point for a slot, so both stages may share a slot
            // number with different buffers.
            VG(glBindBufferBase(GL_UNIFORM_BUFFER, ConstantBinding(stage, slot), b->name));
        }
    }
    const GLenum mode = ToGl(call.topology);
    ++Work().draws;
    if (call.indexBuffer) {
        const auto* offset = reinterpret_cast<const void*>(
            static_cast<std::uintptr_t>(call.indexOffset + static_cast<std::size_t>(call.first) * call.indexSize));
        // baseVertex is added to every index before vertices are fetched.
        VG(glDrawElementsBaseVertex(mode, call.count, call.indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, offset,
                                    call.baseVertex));
    } else {
        VG(glDrawArrays(mode, call.first, call.count));
    }
    DrainErrors("Draw");
    return c->lost ? Status::Lost : Status::Ok;
}

}  // namespace host::gl

// The one format table both facades map onto, and the probe that finds what
// this context does with each format. GL 3.3 has no format query, so the
// probe makes objects and checks their completeness.
#include <epoxy/gl.h>

#include "host/gl/gl_internal.h"

namespace host::gl {
namespace internal {
namespace {

// Short names for the swizzle sources used in the kGl rows.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE;

//                         name         bpp ch depth stencil integer floating
const FormatDescription kDescriptions[kFormatCount] = {
    {"BGRA8", 4, 4, false, false, false, false},      {"BGRX8", 4, 4, false, false, false, false},
    {"RGBA8", 4, 4, false, false, false, false},      {"R5G6B5", 2, 3, false, false, false, false},
    {"X1R5G5B5", 2, 4, false, false, false, false},   {"A1R5G5B5", 2, 4, false, false, false, false},
    {"A4R4G4B4", 2, 4, false, false, false, false},   {"R8", 1, 1, false, false, false, false},
    {"RG8", 2, 2, false, false, false, false},        {"L8", 1, 1, false, false, false, false},
    {"A8L8", 2, 2, false, false, false, false},       {"L16", 2, 1, false, false, false, false},
    {"R16", 2, 1, false, false, false, false},        {"RG16", 4, 2, false, false, false, false},
    {"RGBA16", 8, 4, false, false, false, false},     {"R16F", 2, 1, false, false, false, true},
    {"RG16F", 4, 2, false, false, false, true},       {"RGBA16F", 8, 4, false, false, false, true},
    {"R32F", 4, 1, false, false, false, true},        {"RG32F", 8, 2, false, false, false, true},
    {"RGBA32F", 16, 4, false, false, false, true},    {"R32_UINT", 4, 1, false, false, true, false},
    {"RGBA8_UINT", 4, 4, false, false, true, false},  {"D16", 2, 1, true, false, false, false},
    {"D24S8", 4, 2, true, true, false, false},        {"D24X8", 4, 1, true, true, false, false},
    {"D32F", 4, 1, true, false, false, true},
};

// The X forms keep their X bits in storage (so read-back gives the uploaded
// bytes) and sample 1 for alpha; L and A forms sample through swizzles.
const FormatGl kGl[kFormatCount] = {
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, ONE}},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}},
    // The packed 16-bit forms are kept as 16 bits a channel: implementations
    // that keep them in 8 bits (llvmpipe) widen by bit replication, which
    // samples c/31 a little off; from 16 bits every value samples within
    // 1/131070 of c/31 and reads back exactly.
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, ONE}},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, ONE}},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, GL_ZERO, GL_ZERO, ONE}},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, G, GL_ZERO, ONE}},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, R, R, ONE}},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, GL_ZERO, GL_ZERO, ONE}},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {R, G, GL_ZERO, ONE}},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, {R, GL_ZERO, GL_ZERO, ONE}},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, GL_ZERO, ONE}},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}},
    {GL_R32F, GL_RED, GL_FLOAT, {R, GL_ZERO, GL_ZERO, ONE}},
    {GL_RG32F, GL_RG, GL_FLOAT, {R, G, GL_ZERO, ONE}},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, {R, G, B, A}},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, {R, GL_ZERO, GL_ZERO, ONE}},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, {R, G, B, A}},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, ONE}},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R, R, R, ONE}},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R, R, R, ONE}},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {R, R, R, ONE}},
};

// D24S8 and D24X8 have the stencil flag set, so both attach at the combined depth-stencil point.
// D16 and D32F attach at the depth point only.
GLenum DepthAttachmentPoint(Format format) {
    return DescribeFormat(format).stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Checks whichever framebuffer is bound to GL_FRAMEBUFFER at the time of the call.
bool Complete() { return VG(glCheckFramebufferStatus(GL_FRAMEBUFFER)) == GL_FRAMEBUFFER_COMPLETE; }

// Fills one format's caps by trial on a 4×4 texture. The format is sampleable if storage allocates
// without a GL error. It is renderable if a framebuffer with the texture attached is complete.
// Each multisample count from 2 to 16 counts only if a renderbuffer allocates, completes and
// reports exactly that count. Every object made is deleted before return.
void ProbeOne(Format format, FormatCaps* caps) {
    *caps = {};
    const FormatDescription& d = DescribeFormat(format);
    const FormatGl& g = FormatToGl(format);
    // Errors left over from earlier calls are drained first. Otherwise the glGetError after
    // glTexImage2D would blame this format for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    VG(glGenTextures(1, &texture));
    BindTextureUnit(0, GL_TEXTURE_2D, texture);
    // A null data pointer asks only for storage, so no pixels are uploaded.
    VG(glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internal), 4, 4, 0, g.format, g.type, nullptr));
    caps->sampleable = glGetError() == GL_NO_ERROR;
    if (caps->sampleable) {
        VG(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
        VG(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
        GLuint fb = 0;
        VG(glGenFramebuffers(1, &fb));
        VG(glBindFramebuffer(GL_FRAMEBUFFER, fb));
        if (d.depth) {
            VG(glFramebufferTexture2D(GL_FRAMEBUFFER, DepthAttachmentPoint(format), GL_TEXTURE_2D, texture, 0));
            // A framebuffer whose only attachment is depth must set draw and read buffers to none.
            // Otherwise GL 3.3 reports it incomplete, and every depth format would look
            // unrenderable.
            VG(glDrawBuffer(GL_NONE));
            VG(glReadBuffer(GL_NONE));
        } else {
            VG(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0));
        }
        caps->renderable = Complete();
        if (caps->renderable) {
            // Bit n stands for n samples, so this marks single sampling. For example, 0b10110
            // means 1, 2 and 4 samples work.
            caps->sampleCounts = 1u << 1;
            const Context* c = Current();
            // Each kind of format is held to its own context limit: depth formats to the depth
            // limit, integer formats to the integer limit, and all others to the colour limit.
            const int limit = d.depth ? c->info.maxDepthSamples
                                      : d.integer ? c->info.maxIntegerSamples : c->info.maxColorSamples;
            for (int n = 2; n <= 16 && n <= limit; n *= 2) {
                GLuint rb = 0;
                VG(glGenRenderbuffers(1, &rb));
                VG(glBindRenderbuffer(GL_RENDERBUFFER, rb));
                VG(glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, g.internal, 4, 4));
                bool ok = glGetError() == GL_NO_ERROR;
                if (ok) {
                    // Attaching the renderbuffer replaces the texture at the same attachment
                    // point. The completeness check then tests only the multisample storage.
                    VG(glFramebufferRenderbuffer(GL_FRAMEBUFFER, d.depth ? DepthAttachmentPoint(format) : GL_COLOR_ATTACHMENT0,
                                                 GL_RENDERBUFFER, rb));
                    ok = Complete();
                    GLint got = 0;
                    // The count is compared with the one requested because an implementation may
                    // grant more samples than asked for. For example, a request for 2 that yields
                    // 4 leaves bit 2 clear.
                    VG(glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got));
                    ok = ok && got == n;
                }
                if (ok) caps->sampleCounts |= 1u << n;
                VG(glDeleteRenderbuffers(1, &rb));
            }
        }
        VG(glDeleteFramebuffers(1, &fb));
        // The framebuffer was bound directly, not through BindFramebuffer. Rebinding the shadow's
        // recorded framebuffer keeps GL in step with the shadow, which the change-only helpers
        // rely on.
        VG(glBindFramebuffer(GL_FRAMEBUFFER, Current()->shadow.framebuffer));
    }
    // Unbinding through the helper keeps the shadow's unit 0 in step before the texture name is
    // freed.
    BindTextureUnit(0, GL_TEXTURE_2D, 0);
    VG(glDeleteTextures(1, &texture));
    // Integer formats are never filterable. Blending needs a renderable colour format that is not
    // integer.
    caps->filterable = caps->sampleable && !d.integer;
    caps->blendable = caps->renderable && !d.integer && !d.depth;
    // Errors from refused trials are drained so they do not surface in a later caller's error
    // check.
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

// Indexes by the enum value, so the rows of kGl must follow the order of Format.
const FormatGl& FormatToGl(Format format) { return kGl[static_cast<int>(format)]; }

// The four packed 16-bit forms whose kGl rows store GL_RGBA16.
bool Widened(Format format) {
    return format == Format::R5G6B5 || format == Format::X1R5G5B5 || format == Format::A1R5G5B5 ||
           format == Format::A4R4G4B4;
}

namespace {
// Scales c from 0..max up to 0..65535, rounded to nearest. For example, with max 31: c 31 gives
// 65535, and c 1 gives (65535+15)/31 = 2114.
std::uint16_t Widen(std::uint32_t c, std::uint32_t max) { return static_cast<std::uint16_t>((c * 65535 + max / 2) / max); }
// Inverse of Widen, rounding to nearest. For example, Narrow(2114, 31) = (65534+32767)/65535 = 1,
// so every widened value narrows back to itself.
std::uint32_t Narrow(std::uint16_t v, std::uint32_t max) { return (v * max + 32767) / 65535; }
}  // namespace

// Reads count 2-byte pixels from `from` and writes four 16-bit channels per pixel, in R, G, B, A
// order, to `to`.
void WidenPixels(Format format, const std::uint8_t* from, std::uint16_t* to, int count) {
    for (int i = 0; i < count; ++i, to += 4) {
        // Each pixel is assembled low byte first, whatever the host's byte order.
        const std::uint32_t v = static_cast<std::uint32_t>(from[i * 2] | (from[i * 2 + 1] << 8));
        switch (format) {
            case Format::R5G6B5:
                // Red is taken from bits 11–15, green from bits 5–10 and blue from bits 0–4. Alpha
                // is always opaque.
                to[0] = Widen(v >> 11, 31), to[1] = Widen((v >> 5) & 63, 63), to[2] = Widen(v & 31, 31), to[3] = 65535;
                break;
            case Format::A4R4G4B4:
                to[0] = Widen((v >> 8) & 15, 15), to[1] = Widen((v >> 4) & 15, 15), to[2] = Widen(v & 15, 15);
                // Alpha is taken from the top nibble.
                to[3] = Widen(v >> 12, 15);
                break;
            default:  // X1R5G5B5, A1R5G5B5: the X bit is kept as alpha too
                to[0] = Widen((v >> 10) & 31, 31), to[1] = Widen((v >> 5) & 31, 31), to[2] = Widen(v & 31, 31);
                // The single top bit becomes fully on or fully off.
                to[3] = (v >> 15) ? 65535 : 0;
                break;
        }
    }
}

// Packs four 16-bit channels per pixel back into 2 bytes, mirroring the bit layout WidenPixels
// reads.
void NarrowPixels(Format format, const std::uint16_t* from, std::uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, from += 4) {
        std::uint32_t v = 0;
        switch (format) {
            case Format::R5G6B5: v = Narrow(from[0], 31) << 11 | Narrow(from[1], 63) << 5 | Narrow(from[2], 31); break;
            case Format::A4R4G4B4:
                v = Narrow(from[3], 15) << 12 | Narrow(from[0], 15) << 8 | Narrow(from[1], 15) << 4 | Narrow(from[2], 15);
                break;
            default:
                // Alpha at or above half sets the top bit. For example, 32767 clears it and 32768
                // sets it.
                v = (from[3] >= 32768 ? 1u : 0u) << 15 | Narrow(from[0], 31) << 10 | Narrow(from[1], 31) << 5 |
                    Narrow(from[2], 31);
                break;
        }
        // Written low byte first, matching the byte order WidenPixels reads.
        to[i * 2] = static_cast<std::uint8_t>(v);
        to[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace internal

using namespace internal;

// An out-of-range value falls back to entry 0 rather than reading past the table.
const FormatDescription& DescribeFormat(Format format) {
    const int i = static_cast<int>(format);
    return kDescriptions[i < kFormatCount ? i : 0];
}

Status ProbeFormat(Format format, FormatCaps* caps) {
    // Clearing caps first means every early return leaves all-false caps.
    if (caps) *caps = {};
    // Context problems (no context, lost context, wrong thread) are answered before parameter
    // errors.
    const Status s = Enter();
    if (s != Status::Ok) return s;
    if (static_cast<int>(format) >= kFormatCount || !caps) return Status::BadParameter;
    Context* c = Current();
    // The first call probes every format at once and caches the results in the context. Later
    // calls only read the cache.
    if (!c->probed) {
        for (int i = 0; i < kFormatCount; ++i) ProbeOne(static_cast<Format>(i), &c->caps[i]);
        c->probed = true;
    }
    *caps = FormatRefusedByHook(format) ? FormatCaps{} : c->caps[static_cast<int>(format)];
    // Checked after the probe, because a lost context may be marked during the probe's own GL
    // calls.
    if (c->lost) return Status::Lost;
    // Support means sampleable: a format that can only be rendered would still answer Unsupported.
    return caps->sampleable ? Status::Ok : Status::Unsupported;
}

}  // namespace host::gl

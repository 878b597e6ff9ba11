// A GL context per test, and small programs and targets to draw with.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "host/testing.h"

namespace gl_test {

namespace gl = host::gl;

// Drains the host log, so each call returns only the lines logged since the last one.
inline std::string LogText() {
    std::string all;
    for (const auto& line : host::TakeGlLogForTesting()) all += line + "\n";
    return all;
}

// The packages a headless context needs, named when one cannot be made: a
// GL test never skips in silence.
constexpr const char* kPackages = "libegl1, libegl-mesa0 and libgl1-mesa-dri (scripts/setup installs them)";

// Builds a shader descriptor of one stage with its signatures and resources and returns it
// serialised, the form CreateShader takes.
inline std::vector<std::uint8_t> Descriptor(gl::ShaderStage stage, const std::string& name, const std::string& body,
                                            std::vector<gl::ShaderSignatureEntry> inputs = {},
                                            std::vector<gl::ShaderSignatureEntry> outputs = {},
                                            std::vector<gl::ShaderResource> resources = {}) {
    gl::ShaderDescriptor d;
    d.stage = stage;
    d.name = name;
    d.body = body;
    d.inputs = std::move(inputs);
    d.outputs = std::move(outputs);
    d.resources = std::move(resources);
    return gl::SerializeShaderDescriptor(d);
}

// One signature entry; the semantic is empty when not given.
inline gl::ShaderSignatureEntry Sig(std::uint8_t location, std::uint8_t components, const char* name,
                                    const char* semantic = "") {
    gl::ShaderSignatureEntry e;
    e.location = location;
    e.components = components;
    e.name = name;
    e.semantic = semantic;
    return e;
}

// Vertices in pixel coordinates of the target with a texture coordinate;
// the vertex stage turns them into clip space with the target size and a
// depth from a constant buffer.
struct Vertex {
    // 16 bytes a vertex: position at offset 0, texture coordinate at offset 8, the offsets
    // DrawBuffer's layout uses.
    float x, y, u, v;
};

// Maps pixel x from 0..width to -1..1 and flips y so pixel row 0 is +1, the top; for width 8, x 0
// gives -1 and x 8 gives 1. z is taken from size_depth.z as given.
constexpr const char* kQuadVertex = R"(
in vec2 position;
in vec2 texcoord;
layout(std140) uniform Frame { vec4 size_depth; };
out vec2 uv;
void main() {
    uv = texcoord;
    gl_Position = vec4(position.x / size_depth.x * 2.0 - 1.0, 1.0 - position.y / size_depth.y * 2.0, size_depth.z, 1.0);
}
)";
constexpr const char* kSampleFragment = R"(
in vec2 uv;
uniform sampler2D image;
out vec4 color;
void main() { color = texture(image, uv); }
)";
// Unsigned texels become floats without normalising, so the raw integer values reach the target.
constexpr const char* kSampleUIntFragment = R"(
in vec2 uv;
uniform usampler2D image;
out vec4 color;
void main() { color = vec4(texture(image, uv)); }
)";
// The colour comes from the constant buffer bound at slot 1.
constexpr const char* kSolidFragment = R"(
layout(std140) uniform Solid { vec4 solid; };
out vec4 color;
void main() { color = solid; }
)";

class GlTest : public ::testing::Test {
protected:
    // Hooks and log are reset before the context is made, so settings or lines from an earlier
    // test cannot leak into this one.
    void SetUp() override {
        host::ResetGlHooksForTesting();
        host::TakeGlLogForTesting();
        MakeContext();
    }
    // The context is destroyed before the hooks are reset.
    void TearDown() override {
        gl::DestroyContext();
        host::ResetGlHooksForTesting();
    }

    // A null argument asks for a context with no window; the failure message names the status, the
    // packages to install and the log.
    void MakeContext() {
        const gl::Status s = gl::CreateContext(nullptr);
        ASSERT_EQ(s, gl::Status::Ok) << "no headless OpenGL 3.3 core context (" << gl::StatusText(s)
                                     << "); install " << kPackages << "\n"
                                     << LogText();
    }

    // Expects Ok, except while a test loses the context on purpose.
    void Ok(gl::Status s) {
        // lenient_ is false unless a test sets it, so by default every status passed here must be
        // Ok.
        if (!lenient_) {
            EXPECT_EQ(s, gl::Status::Ok) << LogText();
        }
    }

    gl::Handle Shader(const std::vector<std::uint8_t>& bytes) {
        gl::Handle h = 0;
        Ok(gl::CreateShader(bytes.data(), bytes.size(), &h));
        return h;
    }

    // Declares position and texcoord at locations 0 and 1, two floats each, and the Frame block at
    // constant slot 0, the slot DrawBuffer fills.
    gl::Handle QuadVertexShader() {
        return Shader(Descriptor(gl::ShaderStage::Vertex, "quad_vs", kQuadVertex,
                                 {Sig(0, 2, "position", "POSITION"), Sig(1, 2, "texcoord", "TEXCOORD")}, {},
                                 {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}}));
    }
    // The texture is declared at slot 0, where DrawBuffer binds its texture argument.
    gl::Handle SampleShader(bool integer = false) {
        return Shader(Descriptor(gl::ShaderStage::Pixel, integer ? "sample_uint_ps" : "sample_ps",
                                 integer ? kSampleUIntFragment : kSampleFragment, {}, {Sig(0, 4, "color")},
                                 {{gl::ShaderResourceKind::Texture, 0, 1, "image"}}));
    }
    // Solid is declared at constant slot 1, where DrawBuffer binds the solid colour.
    gl::Handle SolidShader() {
        return Shader(Descriptor(gl::ShaderStage::Pixel, "solid_ps", kSolidFragment, {}, {Sig(0, 4, "color")},
                                 {{gl::ShaderResourceKind::ConstantBuffer, 1, 1, "Solid"}}));
    }

    // A colour target (and optionally a depth target) of a format, bound.
    struct Target {
        // depth stays 0 when the target has no depth texture.
        gl::Handle color = 0, depth = 0, framebuffer = 0;
        int width = 0, height = 0;
    };
    // Format::Count for depthFormat means no depth texture.
    Target MakeTarget(int width, int height, gl::Format format = gl::Format::RGBA8,
                      gl::Format depthFormat = gl::Format::Count) {
        Target t;
        t.width = width;
        t.height = height;
        gl::TextureDesc d;
        d.format = format;
        d.width = width;
        d.height = height;
        Ok(gl::CreateTexture(d, &t.color));
        gl::Attachment color{t.color, 0, 0};
        gl::Attachment depth;
        if (depthFormat != gl::Format::Count) {
            d.format = depthFormat;
            Ok(gl::CreateTexture(d, &t.depth));
            depth.object = t.depth;
        }
        // A depth attachment is passed only when a depth texture was created.
        Ok(gl::CreateFramebuffer(&color, 1, t.depth ? &depth : nullptr, &t.framebuffer));
        Ok(gl::SetRenderTarget(t.framebuffer));
        // The viewport covers the whole target with depth range 0..1, so a draw depth of z stores
        // z.
        Ok(gl::SetViewport(0, 0, width, height, 0.0f, 1.0f));
        return t;
    }

    // Draws vertices into the bound target of `target`'s size with a pixel
    // shader; a texture on slot 0 and a solid colour on constant slot 1.
    gl::Status DrawVertices(const Target& target, const std::vector<Vertex>& vertices, gl::Topology topology,
                            gl::Handle pixelShader, gl::Handle texture = 0, const float* solid = nullptr,
                            float depth = 0.0f, const gl::SamplerDesc* sampler = nullptr) {
        // Each call creates its own vertex buffer and destroys it after the draw.
        gl::Handle vb = 0;
        Ok(gl::CreateBuffer(gl::BufferKind::Vertex, vertices.size() * sizeof(Vertex), true, vertices.data(), &vb));
        const gl::Status s = DrawBuffer(target, vb, static_cast<int>(vertices.size()), topology, pixelShader, texture,
                                        solid, depth, sampler);
        gl::DestroyBuffer(vb);
        return s;
    }

    // The same from the first `count` vertices of a vertex buffer the caller keeps.
    gl::Status DrawBuffer(const Target& target, gl::Handle vb, int count, gl::Topology topology, gl::Handle pixelShader,
                          gl::Handle texture = 0, const float* solid = nullptr, float depth = 0.0f,
                          const gl::SamplerDesc* sampler = nullptr) {
        // The vertex shader is created on first use and reused for every later draw of this
        // fixture.
        if (!vertexShader_) vertexShader_ = QuadVertexShader();
        gl::Handle frame = 0, color = 0;
        // Width and height let the vertex stage turn pixels into clip space; the third value is
        // the depth every vertex gets; four floats fill one std140 vec4.
        const float frameData[4] = {static_cast<float>(target.width), static_cast<float>(target.height), depth, 0};
        Ok(gl::CreateBuffer(gl::BufferKind::Constant, sizeof frameData, true, frameData, &frame));
        if (solid) {
            // solid must point to four floats; without it slot 1 stays 0.
            Ok(gl::CreateBuffer(gl::BufferKind::Constant, 16, true, solid, &color));
        }
        gl::VertexLayout layout;
        layout.count = 2;
        layout.attribs[0] = {0, 2, gl::AttribType::Float, 0, 0};
        layout.attribs[1] = {1, 2, gl::AttribType::Float, 0, 8};
        gl::DrawCall call;
        call.vertexShader = vertexShader_;
        call.pixelShader = pixelShader;
        call.layout = &layout;
        call.vertexBuffers[0] = vb;
        call.strides[0] = sizeof(Vertex);
        call.topology = topology;
        call.count = count;
        call.constants[0] = frame;
        call.constants[1] = color;
        // The default sampler is nearest without mipmaps, so a texel-aligned quad copies texels
        // exactly.
        gl::SamplerDesc nearest;
        nearest.min = nearest.mag = gl::Filter::Nearest;
        nearest.mipmaps = false;
        call.textures[0] = texture;
        call.samplers[0] = sampler ? sampler : &nearest;
        const gl::Status s = gl::Draw(call);
        // Both constant buffers are destroyed after Draw returns, since they are created anew on
        // every call.
        gl::DestroyBuffer(frame);
        if (color) gl::DestroyBuffer(color);
        return s;
    }

    // Two triangles, top-left, top-right, bottom-left and top-right, bottom-right, bottom-left,
    // both clockwise on screen so back-face culling keeps them; texture coordinates run 0..1
    // across the rectangle.
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1) {
        return {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    }

    // Reads level 0 as one 32-bit word a pixel at a pitch of width * 4, so it fits only 4-byte
    // colour formats.
    std::vector<std::uint32_t> ReadRGBA8(const Target& t) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(t.width) * t.height);
        Ok(gl::ReadTexture(t.color, 0, 0, pixels.data(), static_cast<std::size_t>(t.width) * 4));
        return pixels;
    }

    // Cached by DrawBuffer; 0 until the first draw.
    gl::Handle vertexShader_ = 0;
    // Set by a test to stop Ok from failing on statuses other than Ok.
    bool lenient_ = false;
};

}  // namespace gl_test

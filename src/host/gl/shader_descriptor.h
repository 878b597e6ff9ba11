// The shader descriptor both device facades hand to the drawing service: a
// GLSL 3.30 body of ours with its signature and resource map. Parsing needs
// no GL, so packers, tests and the fuzz target use it directly.
//
// Layout, little-endian:
//   0  "VDSH"
//   4  version (1); never 0xFE, so bytes 4-5 are never FE FF, the mark of a
//      constant table a facade would try to read
//   5  stage: 0 vertex, 1 pixel
//   6  uint16 0
//   8  uint32 size of the whole descriptor
//   12 name: uint8 length, bytes
//      inputs, outputs: uint8 count, then each: uint8 location, components,
//        type (0 float, 1 int, 2 uint), semantic index, then the semantic and
//        the GLSL name as uint8 length + bytes
//      resources: uint8 count, then each: uint8 kind, uint8 slot, uint16 count,
//        GLSL name as uint8 length + bytes
//      body: uint32 length, bytes (no #version line; the service adds it)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::gl {

constexpr char kShaderMagic[4] = {'V', 'D', 'S', 'H'};
constexpr std::uint8_t kShaderVersion = 1;
constexpr std::size_t kShaderHeaderSize = 12;
constexpr std::size_t kMaxShaderBody = 256 * 1024;
constexpr int kMaxShaderSignature = 16;
constexpr int kMaxShaderResources = 64;

enum class ShaderStage : std::uint8_t { Vertex = 0, Pixel = 1 };
enum class ShaderValueType : std::uint8_t { Float = 0, Int = 1, UInt = 2 };
// Constant buffers bind a uniform block to a constant slot (0-13); register
// ranges, the older form, are a block of `count` vec4 registers bound the
// same way; textures and samplers are one combined GLSL sampler (an array
// when `count` > 1) at texture slots from `slot` (0-15).
enum class ShaderResourceKind : std::uint8_t { ConstantBuffer = 0, RegisterRange = 1, Texture = 2 };

struct ShaderSignatureEntry {
    std::uint8_t location = 0;
    std::uint8_t components = 4;
    ShaderValueType type = ShaderValueType::Float;
    std::uint8_t semanticIndex = 0;
    std::string semantic;
    std::string name;
};
struct ShaderResource {
    ShaderResourceKind kind = ShaderResourceKind::ConstantBuffer;
    std::uint8_t slot = 0;
    std::uint16_t count = 1;
    std::string name;
};
struct ShaderDescriptor {
    std::string name;
    ShaderStage stage = ShaderStage::Vertex;
    std::vector<ShaderSignatureEntry> inputs;
    std::vector<ShaderSignatureEntry> outputs;
    std::vector<ShaderResource> resources;
    std::string body;
};

// False with a reason for anything out of bounds, truncated, oversized or
// malformed; never reads past `size`.
bool ParseShaderDescriptor(const void* data, std::size_t size, ShaderDescriptor* out, std::string* error);
// The bytes of a descriptor; empty when it cannot be written (a name or
// count beyond the limits).
std::vector<std::uint8_t> SerializeShaderDescriptor(const ShaderDescriptor& descriptor);

}  // namespace host::gl

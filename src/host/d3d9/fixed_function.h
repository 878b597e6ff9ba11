// The fixed-function stages as generated GLSL: a key of the states that
// shape the program (vertex inputs, the texture stages, specular, alpha test,
// fog) and the pair of shader descriptors made from it. The values that do
// not change the program's shape (matrices, texture factor, fog range, alpha
// reference) live in one uniform block the device fills per draw.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"

namespace host::d3d9 {

// The constant slot of the block; the programmable stages' register files
// take slots 0-5.
inline constexpr int kFixedFunctionSlot = 6;
inline constexpr int kFixedStages = 8;

// Vertex attribute locations of the generated vertex stage; shader
// descriptors name the same semantics, so one layout builder serves both.
enum FixedLocation : std::uint8_t {
    kLocPosition = 0, kLocNormal = 1, kLocColor0 = 2, kLocColor1 = 3, kLocTexCoord0 = 4,  // .. 11
};

struct FixedStage {
    std::uint8_t colorOp = 1, colorArg0 = 1, colorArg1 = 2, colorArg2 = 1;
    std::uint8_t alphaOp = 1, alphaArg0 = 1, alphaArg1 = 2, alphaArg2 = 1;
    std::uint8_t resultTemp = 0;
    std::uint8_t texCoord = 0;       // the vertex's coordinate set
    std::uint8_t transform = 0;      // components kept by the texture matrix (0: none)
    std::uint8_t projected = 0;
    std::uint8_t textureKind = 0;    // 0 none, 1 2-D, 2 cube, 3 volume
};

struct FixedFunctionKey {
    std::uint8_t pretransformed = 0;
    std::uint8_t hasDiffuse = 0, hasSpecular = 0;
    std::uint8_t texCoordSizes[8] = {};  // 0: absent
    std::uint8_t stageCount = 0;         // stages before the first disabled one
    FixedStage stages[kFixedStages];
    std::uint8_t specularAdd = 0;
    std::uint8_t alphaFunc = 0;          // 0: no test, else Direct3D 9's compare 1-8
    std::uint8_t fogMode = 0;            // 0 none, 1 exp, 2 exp2, 3 linear
    std::uint8_t fogFromSpecular = 0;    // pretransformed vertex fog: the factor is specular alpha
    // The inputs of a caller's pixel shader drawn behind the generated vertex
    // stage: the stage writes each by its semantic (COLOR n, TEXCOORD n) under
    // the shader's own name. Float inputs only; others are left out.
    std::vector<gl::ShaderSignatureEntry> pixelInputs;

    // The bytes the program cache is keyed by.
    std::string Bytes() const;
};

// The block's layout (std140), filled by the device.
struct FixedFunctionConstants {
    float worldViewProjection[16];  // row-vector matrices as Direct3D 9 keeps them
    float worldView[16];
    float texture[8][16];
    float viewport[4];     // x, y, 2 / width, 2 / height
    float pixelNudge[4];   // the half-pixel move into the drawing service's pixel centres, in clip units
    float textureFactor[4];
    float fogColor[4];
    float fogParameters[4];  // start, end, density, 1 / (end - start)
    float alphaReference[4];
};

// The descriptors of the generated pair (host/gl/shader_descriptor.h's bytes).
void GenerateFixedFunction(const FixedFunctionKey& key, std::vector<std::uint8_t>* vertex,
                           std::vector<std::uint8_t>* pixel);

// A caller's pixel descriptor wrapped so its first output is alpha-tested
// by Direct3D 9's compare `alphaFunc` (1-8) against the block's reference.
std::vector<std::uint8_t> AlphaTestedPixelShader(const gl::ShaderDescriptor& descriptor, int alphaFunc);

// A caller's vertex descriptor wrapped so its position moves by the block's
// pixel nudge: Direct3D 9 puts pixel centres on whole positions for shaders
// too, as the generated stage does for the fixed-function pipeline.
std::vector<std::uint8_t> PixelCentredVertexShader(const gl::ShaderDescriptor& descriptor);

}  // namespace host::d3d9

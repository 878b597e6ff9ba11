// The fixed-function stages as generated GLSL: a key of the states that
// shape the program (vertex inputs, per-vertex lighting, the texture stages,
// specular, alpha test, fog) and the pair of shader descriptors made from it. The values that do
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
// Lights the generated vertex stage evaluates: the first enabled ones by index.
inline constexpr int kFixedLights = 8;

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
    std::uint8_t hasDiffuse = 0, hasSpecular = 0, hasNormal = 0;
    // Per-vertex lighting of untransformed vertices: the types of the lights
    // in use (1 point, 2 spot, 3 directional), the specular term, the viewer
    // model, normal renormalising and where each material colour comes from
    // (0 the material, 1 the vertex's diffuse, 2 its specular).
    std::uint8_t lighting = 0;
    std::uint8_t lightCount = 0;
    std::uint8_t lightTypes[kFixedLights] = {};
    std::uint8_t specularLighting = 0, localViewer = 0, normalizeNormals = 0;
    std::uint8_t diffuseSource = 0, ambientSource = 0, specularSource = 0, emissiveSource = 0;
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

// One light as the vertex stage reads it, in view space.
struct FixedFunctionLight {
    float diffuse[4], specular[4], ambient[4];
    float position[4];     // x, y, z, range
    float direction[4];    // unit x, y, z, spot falloff
    float attenuation[4];  // constant, linear, quadratic
    float spot[4];         // cosines of half the inner and of half the outer cone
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
    float normalMatrix[16];  // the inverse transpose of the world-view matrix's 3 x 3 part
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float globalAmbient[4];
    FixedFunctionLight lights[kFixedLights];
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

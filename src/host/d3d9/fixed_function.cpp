// The generated fixed-function program: the vertex stage places
// pretransformed or untransformed positions, lights untransformed vertices
// per vertex (or passes their colours) and passes texture
// coordinates through the texture matrices and works out the fog factor; the
// pixel stage runs the texture stages' combiner, adds specular, tests alpha
// and fogs.
#include "host/d3d9/fixed_function.h"

#include <cstring>

#include "host/gl/shader_descriptor.h"

namespace host::d3d9 {
namespace {

// The uniform block that both generated stages and both wrappers declare; its member order and
// sizes must match FixedFunctionConstants under std140. vd_material holds diffuse, ambient,
// specular, emissive and power; vd_light holds seven rows for each of the eight lights.
constexpr const char* kBlock =
    "layout(std140) uniform VdFixed {\n"
    "    mat4 vd_wvp;\n    mat4 vd_wv;\n    mat4 vd_texm[8];\n    vec4 vd_viewport;\n    vec4 vd_nudge2;\n"
    "    vec4 vd_tfactor;\n    vec4 vd_fogColor;\n    vec4 vd_fog;\n    vec4 vd_alphaRef;\n"
    "    mat4 vd_normalMatrix;\n    vec4 vd_material[5];\n    vec4 vd_globalAmbient;\n    vec4 vd_light[56];\n};\n";

// Changing FixedFunctionLight's fields or kFixedLights means changing vd_light's row count and the
// row indices Lighting uses as well.
static_assert(sizeof(FixedFunctionLight) == 7 * 16 && kFixedLights * 7 == 56, "the block's light rows");

std::string N(int i) { return std::to_string(i); }

// Alpha is compared as the 8-bit value the reference is given in.
std::string AlphaTest(const std::string& color, int func) {
    // Indexed by (func - 1) & 7, so compare 1 never passes, 8 always passes, and 5 selects "a >
    // ref".
    static const char* const kCompare[] = {"false", "a < ref", "a == ref", "a <= ref", "a > ref", "a != ref",
                                           "a >= ref", "true"};
    // The colour's alpha is clamped and rounded onto 0-255, so 0.5 becomes 128. The reference is
    // truncated to an int, and the fragment is discarded when the compare is false.
    return "    int a = int(floor(clamp(" + color + ".a, 0.0, 1.0) * 255.0 + 0.5));\n"
           "    int ref = int(vd_alphaRef.x);\n"
           "    if (!(" + kCompare[(func - 1) & 7] + ")) discard;\n";
}

// An argument as a vec4: the register, alpha-replicated, then complemented.
std::string Arg(int code) {
    // The low three bits pick a variable that PixelStage's main declares; codes 3 and 6 both give
    // the texture factor, and 1 and 7 both give current. Alpha replication happens before
    // complementing, so 0x32 gives "(vec4(1.0) - vec4(tex.a))".
    static const char* const kRegisters[] = {"diffuse", "current", "tex", "vd_tfactor", "specular", "temp",
                                             "vd_tfactor", "current"};
    std::string e = kRegisters[code & 7];
    if (code & 0x20) e = "vec4(" + e + ".a)";
    if (code & 0x10) e = "(vec4(1.0) - " + e + ")";
    return e;
}

// One operation on vec4 arguments.
std::string Operation(int op, int arg0, int arg1, int arg2) {
    const std::string a0 = Arg(arg0), a1 = Arg(arg1), a2 = Arg(arg2);
    // Returns a vec4 expression whose .rgb or .a the caller keeps. mix(a2, a1, x) is a1 * x + a2 *
    // (1 - x), so cases 12-16 and 26 weight argument 1 by the chosen alpha or by argument 0.
    switch (op) {
        case 3: return a2;
        case 4: return a1 + " * " + a2;
        case 5: return "2.0 * " + a1 + " * " + a2;
        case 6: return "4.0 * " + a1 + " * " + a2;
        case 7: return a1 + " + " + a2;
        case 8: return a1 + " + " + a2 + " - vec4(0.5)";
        case 9: return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
        case 10: return a1 + " - " + a2;
        case 11: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        case 12: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case 13: return "mix(" + a2 + ", " + a1 + ", tex.a)";
        case 14: return "mix(" + a2 + ", " + a1 + ", vd_tfactor.a)";
        case 15: return a1 + " + " + a2 + " * (1.0 - tex.a)";
        case 16: return "mix(" + a2 + ", " + a1 + ", current.a)";
        case 18: return a1 + " + " + a1 + ".a * " + a2;
        case 19: return a1 + " * " + a2 + " + vec4(" + a1 + ".a)";
        case 20: return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
        case 21: return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a)";
        // The dot product of the signed colours is scaled by 4, clamped and written to all four
        // channels, so it can feed both the colour and the alpha of a stage.
        case 24: return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)), 0.0, 1.0))";
        case 25: return a0 + " + " + a1 + " * " + a2;
        case 26: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default: return a1;  // select argument 1, and the operations the facade does not offer
    }
}

// Location, component count and semantic index are narrowed to 8 bits.
gl::ShaderSignatureEntry Entry(int location, int components, const char* semantic, int index, std::string name) {
    gl::ShaderSignatureEntry e;
    e.location = static_cast<std::uint8_t>(location);
    e.components = static_cast<std::uint8_t>(components);
    e.semantic = semantic;
    e.semanticIndex = static_cast<std::uint8_t>(index);
    e.name = std::move(name);
    return e;
}

// d is the fog distance, and vd_fog holds start, end, density and 1 / (end - start). In linear
// mode, start 10, end 110 and d 60 give 50 * 0.01 = 0.5. A factor of 1 leaves the colour unfogged.
std::string FogFactor(int mode) {
    switch (mode) {
        case 1: return "exp(-d * vd_fog.z)";
        case 2: return "exp(-(d * vd_fog.z) * (d * vd_fog.z))";
        default: return "(vd_fog.y - d) * vd_fog.w";
    }
}

// A material colour from its source: the material, or the vertex's
// diffuse or specular colour when the vertex carries it.
std::string MaterialColor(const FixedFunctionKey& k, int source, int row) {
    // A vertex source that the vertex does not carry falls back to the material row (0 diffuse, 1
    // ambient, 2 specular, 3 emissive).
    if (source == 1 && k.hasDiffuse) return "vd_inColor0";
    if (source == 2 && k.hasSpecular) return "vd_inColor1";
    return "vd_material[" + N(row) + "]";
}

// Per-vertex lighting in view space: every light adds its ambient share
// and, on the lit side, its diffuse share and its specular highlight, all
// scaled by attenuation and the spot factor; the sums meet the material's
// colours (or the vertex's) and the global ambient. A NaN anywhere gives 0,
// so a degenerate light or normal cannot poison the picture.
std::string Lighting(const FixedFunctionKey& k) {
    std::string b;
    // Uses the p that main declares before this text is appended.
    b += "    vec3 vd_P = (vd_wv * p).xyz;\n";
    // Without a normal, N is zero, so every N·L is 0 and only the ambient shares add up.
    b += k.hasNormal ? "    vec3 vd_N = mat3(vd_normalMatrix) * vd_inNormal.xyz;\n" : "    vec3 vd_N = vec3(0.0);\n";
    // The length test keeps normalize away from a zero vector.
    if (k.normalizeNormals) b += "    if (dot(vd_N, vd_N) > 0.0) vd_N = normalize(vd_N);\n";
    b += k.localViewer ? "    vec3 vd_E = length(vd_P) > 0.0 ? -normalize(vd_P) : vec3(0.0, 0.0, -1.0);\n"
                       : "    vec3 vd_E = vec3(0.0, 0.0, -1.0);\n";
    b += "    vec3 vd_amb = vec3(0.0), vd_dif = vec3(0.0), vd_spe = vec3(0.0);\n";
    for (int i = 0; i < k.lightCount && i < kFixedLights; ++i) {
        const int type = k.lightTypes[i];
        // Rows follow FixedFunctionLight: 0 diffuse, 1 specular, 2 ambient, 3 position and range,
        // 4 direction and falloff, 5 attenuation, 6 spot. Light 2's position is row 17.
        const auto row = [&](int n) { return "vd_light[" + N(i * 7 + n) + "]"; };
        // Each light gets its own GLSL block, so L, f, v and d can be redeclared for every light.
        b += "    {\n        vec3 L;\n        float f = 1.0;\n";
        // A directional light shines along its direction from everywhere, so f stays 1.
        if (type == 3) {
            b += "        L = -" + row(4) + ".xyz;\n";
        } else {
            // With constant attenuation 1 and the others 0, f is 1 inside the range, and it is 0
            // past position.w. A vertex exactly at the light gets a zero L.
            b += "        vec3 v = " + row(3) + ".xyz - vd_P;\n        float d = length(v);\n"
                 "        L = d > 0.0 ? v / d : vec3(0.0);\n"
                 "        vec3 at = " + row(5) + ".xyz;\n"
                 "        f = d <= " + row(3) + ".w ? 1.0 / (at.x + at.y * d + at.z * d * d) : 0.0;\n";
            // rho is the cosine between the spot direction and the ray from the light to the
            // vertex. With inner 0.9, outer 0.7, rho 0.8 and falloff 1, f is scaled by 0.5.
            if (type == 2)
                b += "        float rho = dot(-L, " + row(4) + ".xyz);\n        vec4 sp = " + row(6) + ";\n"
                     "        f *= rho > sp.x ? 1.0 : rho <= sp.y ? 0.0 : pow((rho - sp.y) / (sp.x - sp.y), " + row(4) +
                     ".w);\n";
        }
        // Ambient counts whichever side the light is on; diffuse and specular need N·L > 0.
        b += "        vd_amb += f * " + row(2) + ".rgb;\n        float k = dot(vd_N, L);\n        if (k > 0.0) {\n"
             "            vd_dif += f * k * " + row(0) + ".rgb;\n";
        // The highlight uses the half vector between eye and light, raised to the material power
        // in vd_material[4].x.
        if (k.specularLighting)
            b += "            float s = dot(vd_N, normalize(vd_E + L));\n"
                 "            if (s > 0.0) vd_spe += f * pow(s, vd_material[4].x) * " + row(1) + ".rgb;\n";
        b += "        }\n    }\n";
    }
    const std::string md = MaterialColor(k, k.diffuseSource, 0), ma = MaterialColor(k, k.ambientSource, 1),
                      ms = MaterialColor(k, k.specularSource, 2), me = MaterialColor(k, k.emissiveSource, 3);
    // The result is emissive + ambient * (global ambient + summed ambient) + diffuse * summed
    // diffuse, with alpha from the diffuse source; vd_saturate turns NaN into 0 and clamps.
    b += "    vd_Color0 = vd_saturate(vec4(" + me + ".rgb + " + ma + ".rgb * (vd_globalAmbient.rgb + vd_amb) + " + md +
         ".rgb * vd_dif, " + md + ".a));\n";
    b += k.specularLighting ? "    vd_Color1 = vd_saturate(vec4(" + ms + ".rgb * vd_spe, " + ms + ".a));\n"
                            : "    vd_Color1 = vec4(0.0);\n";
    return b;
}

void VertexStage(const FixedFunctionKey& k, gl::ShaderDescriptor* d) {
    d->name = "fixed_function_vertex";
    d->stage = gl::ShaderStage::Vertex;
    d->resources.push_back({gl::ShaderResourceKind::ConstantBuffer, kFixedFunctionSlot, 1, "VdFixed"});
    std::string b = kBlock;
    // Position is always four components; pretransformed vertices use the POSITIONT semantic.
    d->inputs.push_back(Entry(kLocPosition, 4, k.pretransformed ? "POSITIONT" : "POSITION", 0, "vd_inPosition"));
    b += "in vec4 vd_inPosition;\n";
    // The normal is declared only when lighting will read it.
    if (k.hasNormal && k.lighting) {
        d->inputs.push_back(Entry(kLocNormal, 3, "NORMAL", 0, "vd_inNormal"));
        b += "in vec4 vd_inNormal;\n";
    }
    if (k.hasDiffuse) {
        d->inputs.push_back(Entry(kLocColor0, 4, "COLOR", 0, "vd_inColor0"));
        b += "in vec4 vd_inColor0;\n";
    }
    if (k.hasSpecular) {
        d->inputs.push_back(Entry(kLocColor1, 4, "COLOR", 1, "vd_inColor1"));
        b += "in vec4 vd_inColor1;\n";
    }
    for (int i = 0; i < 8; ++i) {
        if (!k.texCoordSizes[i]) continue;
        d->inputs.push_back(Entry(kLocTexCoord0 + i, k.texCoordSizes[i], "TEXCOORD", i, "vd_inTex" + N(i)));
        // Every set is declared vec4 whatever its size; OpenGL fills the components a vertex lacks
        // from (0, 0, 0, 1).
        b += "in vec4 vd_inTex" + N(i) + ";\n";
    }
    b += "out vec4 vd_Color0;\nout vec4 vd_Color1;\nout float vd_Fog;\n";
    // One output per stage, not per coordinate set, since stages may share or reorder sets.
    for (int s = 0; s < k.stageCount; ++s) b += "out vec4 vd_TexCoord" + N(s) + ";\n";
    // A caller's pixel shader reads its inputs under its own names.
    static const char* const kVec[] = {"", "float", "vec2", "vec3", "vec4"};
    // Both tables are indexed by component count, and four components take the value whole.
    static const char* const kSwizzle[] = {"", ".x", ".xy", ".xyz", ""};
    std::string feed;
    for (const gl::ShaderSignatureEntry& e : k.pixelInputs) {
        // Names the stage writes anyway already meet their reader.
        if (e.name == "vd_Color0" || e.name == "vd_Color1" || e.name == "vd_Fog" || e.name.rfind("vd_TexCoord", 0) == 0 ||
            e.name.rfind("vd_in", 0) == 0)
            continue;
        // A count outside 1-4 is treated as 4.
        const int n = e.components >= 1 && e.components <= 4 ? e.components : 4;
        std::string from;
        // The caller's colour inputs get the raw vertex colours, not the lit ones, with white or
        // black when the vertex lacks them. Unrecognised semantics read zero.
        if (e.semantic == "COLOR" && e.semanticIndex <= 1) {
            from = e.semanticIndex == 0 ? (k.hasDiffuse ? "vd_inColor0" : "vec4(1.0)")
                                        : (k.hasSpecular ? "vd_inColor1" : "vec4(0.0)");
        } else if (e.semantic == "TEXCOORD" && e.semanticIndex < 8) {
            // Texture coordinates are passed untransformed, and an absent set reads (0, 0, 0, 1).
            from = k.texCoordSizes[e.semanticIndex] ? "vd_inTex" + N(e.semanticIndex) : "vec4(0.0, 0.0, 0.0, 1.0)";
        } else {
            from = "vec4(0.0)";
        }
        b += std::string("out ") + kVec[n] + " " + e.name + ";\n";
        // The assignments are gathered here and emitted inside main once the colours are set.
        feed += "    " + e.name + " = (" + from + ")" + kSwizzle[n] + ";\n";
    }
    b += "vec4 vd_saturate(vec4 c) { return clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0); }\n";
    b += "void main() {\n";
    // viewport.z is 2 / width, so with x 0 and width 640, p.x 320 lands at 0. Multiplying by 1 /
    // rhw lets the hardware divide restore these values while interpolating perspective-correctly.
    if (k.pretransformed) {
        // Screen positions relative to the viewport, perspective from the
        // reciprocal w.
        b += "    vec4 p = vd_inPosition;\n"
             "    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
             "    gl_Position = vec4((p.x - vd_viewport.x) * vd_viewport.z - 1.0,\n"
             "                       1.0 - (p.y - vd_viewport.y) * vd_viewport.w, p.z, 1.0) * w;\n";
    } else {
        // W is forced to 1 for untransformed positions.
        b += "    vec4 p = vec4(vd_inPosition.xyz, 1.0);\n    gl_Position = vd_wvp * p;\n";
    }
    // Scaling by w makes the move exactly nudge.xy after the divide, on both paths.
    b += "    gl_Position.xy += vd_nudge2.xy * gl_Position.w;\n";
    // Pretransformed vertices are never lit; unlit ones pass their colours or default to white
    // diffuse and black specular.
    if (k.lighting && !k.pretransformed) {
        b += Lighting(k);
    } else {
        b += k.hasDiffuse ? "    vd_Color0 = vd_inColor0;\n" : "    vd_Color0 = vec4(1.0);\n";
        b += k.hasSpecular ? "    vd_Color1 = vd_inColor1;\n" : "    vd_Color1 = vec4(0.0);\n";
    }
    b += feed;
    // Fog mode 0 writes 1, which the pixel stage's mix leaves unfogged.
    if (k.fogMode == 0) {
        b += "    vd_Fog = 1.0;\n";
    } else if (k.fogFromSpecular) {
        b += k.hasSpecular ? "    vd_Fog = vd_inColor1.a;\n" : "    vd_Fog = 1.0;\n";
    } else {
        // Pretransformed vertices use their screen z as distance; the others use absolute
        // view-space depth.
        b += k.pretransformed ? "    float d = p.z;\n" : "    float d = abs((vd_wv * p).z);\n";
        b += "    vd_Fog = clamp(" + FogFactor(k.fogMode) + ", 0.0, 1.0);\n";
    }
    for (int s = 0; s < k.stageCount; ++s) {
        const FixedStage& st = k.stages[s];
        // The set number is masked into 0-7 before texCoordSizes is indexed.
        const int set = st.texCoord & 7;
        const int n = k.texCoordSizes[set];
        std::string t = "vd_TexCoord" + N(s);
        if (n == 0) {
            b += "    " + t + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            continue;
        }
        const std::string in = "vd_inTex" + N(set);
        if (!st.transform) {
            b += "    " + t + " = " + in + ";\n";
            continue;
        }
        // The coordinate as the texture matrix takes it: a 1 follows the
        // last component, so the row after it translates.
        static const char* const kPadded[] = {"", "vec4(%.x, 1.0, 0.0, 0.0)", "vec4(%.xy, 1.0, 0.0)",
                                              "vec4(%.xyz, 1.0)", "%"};
        // A two-component coordinate becomes vec4(uv, 1.0, 0.0), so the matrix's third row adds a
        // translation. Four components pass as they are, and '%' is replaced by the input name.
        std::string padded = kPadded[n];
        padded.replace(padded.find('%'), 1, in);
        // The matrix is picked by stage, not by coordinate set.
        b += "    " + t + " = vd_texm[" + N(s) + "] * " + padded + ";\n";
    }
    b += "}\n";
    d->outputs.push_back(Entry(0, 4, "COLOR", 0, "vd_Color0"));
    d->outputs.push_back(Entry(1, 4, "COLOR", 1, "vd_Color1"));
    d->body = std::move(b);
}

void PixelStage(const FixedFunctionKey& k, gl::ShaderDescriptor* d) {
    d->name = "fixed_function_pixel";
    d->stage = gl::ShaderStage::Pixel;
    d->resources.push_back({gl::ShaderResourceKind::ConstantBuffer, kFixedFunctionSlot, 1, "VdFixed"});
    std::string b = kBlock;
    b += "in vec4 vd_Color0;\nin vec4 vd_Color1;\nin float vd_Fog;\n";
    // Samplers are declared only for kinds 1-3, each bound at the resource slot equal to its stage
    // number.
    for (int s = 0; s < k.stageCount; ++s) {
        b += "in vec4 vd_TexCoord" + N(s) + ";\n";
        static const char* const kSamplers[] = {"", "sampler2D", "samplerCube", "sampler3D"};
        const int kind = k.stages[s].textureKind;
        if (kind < 1 || kind > 3) continue;
        b += std::string("uniform ") + kSamplers[kind] + " vd_Stage" + N(s) + ";\n";
        d->resources.push_back({gl::ShaderResourceKind::Texture, static_cast<std::uint8_t>(s), 1, "vd_Stage" + N(s)});
    }
    b += "out vec4 vd_Target0;\n";
    // Current starts as the diffuse colour, temp as zero and tex as white, so the arguments are
    // defined before any stage writes them.
    b += "void main() {\n"
         "    vec4 diffuse = vd_Color0;\n    vec4 specular = vd_Color1;\n"
         "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex = vec4(1.0);\n";
    for (int s = 0; s < k.stageCount; ++s) {
        const FixedStage& st = k.stages[s];
        const std::string t = "vd_TexCoord" + N(s);
        // Cube and volume lookups need three components; 2-D needs two.
        std::string coord = st.textureKind == 1 ? t + ".xy" : t + ".xyz";
        // A projected stage divides by the last component the matrix kept; transform 3 on a 2-D
        // texture gives t.xy / t[2].
        if (st.transform && st.projected) coord = "(" + coord + " / " + t + "[" + N(st.transform - 1) + "])";
        b += "    // stage " + N(s) + "\n";
        if (st.textureKind >= 1 && st.textureKind <= 3)
            b += "    tex = texture(vd_Stage" + N(s) + ", " + coord + ");\n";
        else
            b += "    tex = vec4(1.0);\n";  // a stage without a texture reads white, so modulating keeps the colour
        b += "    {\n        vec4 r = current;\n";
        b += "        r.rgb = (" + Operation(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2) + ").rgb;\n";
        // alphaOp 1 leaves r.a as current's alpha.
        if (st.alphaOp != 1)
            b += "        r.a = (" + Operation(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2) + ").a;\n";
        // Each stage clamps its result. Writing it to temp leaves current unchanged for the next
        // stage.
        b += std::string("        ") + (st.resultTemp ? "temp" : "current") + " = clamp(r, 0.0, 1.0);\n    }\n";
    }
    b += "    vec4 c = current;\n";
    // Specular is added after all the stages and before the alpha test and fog.
    if (k.specularAdd) b += "    c.rgb = clamp(c.rgb + specular.rgb, 0.0, 1.0);\n";
    if (k.alphaFunc) {
        b += AlphaTest("c", k.alphaFunc);
    }
    if (k.fogMode) b += "    c.rgb = mix(vd_fogColor.rgb, c.rgb, vd_Fog);\n";
    b += "    vd_Target0 = c;\n}\n";
    d->outputs.push_back(Entry(0, 4, "COLOR", 0, "vd_Target0"));
    d->body = std::move(b);
}

}  // namespace

// Each count is written before its entries, and strings end in a zero byte, so different keys
// cannot run together. Lighting fields are written only when lighting is on, so keys that differ
// only in unused lighting state share a program.
std::string FixedFunctionKey::Bytes() const {
    std::string out;
    const auto put = [&out](std::uint8_t v) { out.push_back(static_cast<char>(v)); };
    put(pretransformed);
    put(hasDiffuse);
    put(hasSpecular);
    put(hasNormal);
    put(lighting);
    if (lighting) {
        put(lightCount);
        for (int i = 0; i < lightCount && i < kFixedLights; ++i) put(lightTypes[i]);
        for (std::uint8_t v : {specularLighting, localViewer, normalizeNormals, diffuseSource, ambientSource,
                               specularSource, emissiveSource})
            put(v);
    }
    // All eight sizes are written, because any stage may name any set.
    for (std::uint8_t s : texCoordSizes) put(s);
    put(stageCount);
    for (int s = 0; s < stageCount && s < kFixedStages; ++s) {
        const FixedStage& st = stages[s];
        for (std::uint8_t v : {st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2, st.alphaOp, st.alphaArg0,
                               st.alphaArg1, st.alphaArg2, st.resultTemp, st.texCoord, st.transform, st.projected,
                               st.textureKind})
            put(v);
    }
    put(specularAdd);
    put(alphaFunc);
    put(fogMode);
    put(fogFromSpecular);
    for (const gl::ShaderSignatureEntry& e : pixelInputs) {
        put(e.components);
        put(e.semanticIndex);
        out += e.semantic;
        put(0);
        out += e.name;
        put(0);
    }
    return out;
}

// Both stages come from the same key, so the vertex outputs and pixel inputs match by name.
void GenerateFixedFunction(const FixedFunctionKey& key, std::vector<std::uint8_t>* vertex,
                           std::vector<std::uint8_t>* pixel) {
    gl::ShaderDescriptor v, p;
    VertexStage(key, &v);
    PixelStage(key, &p);
    *vertex = gl::SerializeShaderDescriptor(v);
    *pixel = gl::SerializeShaderDescriptor(p);
}

// Needs at least one output, since front() names the value to test. The caller's main is renamed
// by macro, and the new main runs it and then tests that output. The name keeps at most 40
// characters of the original.
std::vector<std::uint8_t> AlphaTestedPixelShader(const gl::ShaderDescriptor& descriptor, int alphaFunc) {
    gl::ShaderDescriptor d = descriptor;
    d.name = "alpha_tested_" + d.name.substr(0, 40);
    d.resources.push_back({gl::ShaderResourceKind::ConstantBuffer, kFixedFunctionSlot, 1, "VdFixed"});
    d.body = "#define main vd_user_main\n" + descriptor.body + "\n#undef main\n" + kBlock + "void main() {\n" +
             "    vd_user_main();\n" + AlphaTest(descriptor.outputs.front().name, alphaFunc) + "}\n";
    return gl::SerializeShaderDescriptor(d);
}

// Adds the same clip-space nudge as the generated vertex stage, after the caller's main has set
// gl_Position.
std::vector<std::uint8_t> PixelCentredVertexShader(const gl::ShaderDescriptor& descriptor) {
    gl::ShaderDescriptor d = descriptor;
    d.name = "pixel_centred_" + d.name.substr(0, 40);
    d.resources.push_back({gl::ShaderResourceKind::ConstantBuffer, kFixedFunctionSlot, 1, "VdFixed"});
    // The drawing service may wrap the stage's main in its own (main then
    // names the wrapped one): the caller's main is renamed either way, and
    // ours takes the name the service expects.
    d.body = "#ifdef main\n#define VD_SERVICE_WRAPS 1\n#endif\n#undef main\n#define main vd_user_main\n" +
             descriptor.body + "\n#undef main\n#ifdef VD_SERVICE_WRAPS\n#define main vd_body_main\n#endif\n" + kBlock +
             "void main() {\n    vd_user_main();\n    gl_Position.xy += vd_nudge2.xy * gl_Position.w;\n}\n";
    return gl::SerializeShaderDescriptor(d);
}

}  // namespace host::d3d9

// What the model renderer's choice of programs asks of the model pack,
// written forward from the choice's arithmetic: every (vertex entry, pixel
// entry) pair a draw can take, with the switches each program must have.
// The pack is made by working the indices backwards; the tests compare.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "vudav/d3d11/d3d11_shader.h"

namespace test_support {

using ModelSwitches = std::map<std::string, int>;

// One draw the renderer can make: the pack entry indices it picks for the vertex and pixel
// programs, and the switches each of those bodies must define.
struct ModelProgramChoice {
    int vertex, pixel;
    ModelSwitches vertexSwitches, pixelSwitches;
};

// The table's first entries, in pack order.
inline constexpr int kModelLightCountVS = 2, kModelLightCountPS1 = 50, kModelLightCountPS2 = 242,
                     kModelLightCountPS0 = 314, kModelSpecialPS = 554, kModelOutlineShadowVS = 572,
                     kModelOutlineVS = 578, kModelShadowVS = 602, kModelUnlitVS = 608, kModelLightTypeVS = 632,
                     kModelShadowToonPS = 1592, kModelShadowPS = 1616, kModelUnlitToon1PS = 1618,
                     kModelUnlitToon2PS = 1622, kModelUnlitPS = 1626, kModelLightTypePS1 = 1636,
                     kModelLightTypePS2 = 1956, kModelLightTypePS0 = 2076;

// Loops over every SKIN value s (0 to 2), NMAP value b and ACH value a, and below them FOG f,
// SHADOW h, light counts and light-type tuples. Each push works out both indices from the kModel*
// bases. The index ranges fit together: each family's last index falls one below the next base in
// the table.
inline std::vector<ModelProgramChoice> ModelProgramChoices() {
    // ThreeLights and ThreeClasses are read further down, so the tables are built before the
    // reference to them is used.
    VuDav::D3D11_BuildLightCombinationTables();
    const VuDav::D3D11_LIGHT_COMBINATION_TABLES& tables = VuDav::D3D11LightCombinations;
    std::vector<ModelProgramChoice> out;
    // Every vertex program carries these five switches. Where a role has no fog or shadow variant,
    // the caller passes 0.
    auto vs = [](int role, int s, int b, int f, int h) {
        return ModelSwitches{{"ROLE", role}, {"SKIN", s}, {"NMAP", b}, {"FOG", f}, {"SHADOW", h}};
    };
    // The outline-shadow vertex index is b + 2s. At s=2, b=1 it is 572+5=577, the last entry
    // before kModelOutlineVS.
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                // Outlines and shadow maps.
                out.push_back({kModelOutlineShadowVS + b + 2 * s, kModelShadowPS + a, vs(6, s, b, 0, 0),
                               {{"ROLE", 4}, {"MTYPE", 0}, {"ACH", a}}});
                // The index is f + 4*(b + 2s), so f varies fastest. The largest value is 3+4*5=23,
                // which gives 601, just below kModelShadowVS.
                for (int f = 0; f < 4; ++f)
                    out.push_back({kModelOutlineVS + f + 4 * (b + 2 * s), kModelUnlitPS + a, vs(5, s, b, f, 0),
                                   {{"ROLE", 3}, {"MTYPE", 0}, {"ACH", a}, {"X", 0}}});
                // The toon, sphere and plain shadow pixel programs below all share this one vertex
                // program.
                const ModelSwitches shadowVS = vs(4, s, b, 0, 0);
                for (int d2 = 0; d2 < 2; ++d2)
                    out.push_back({kModelShadowVS + b + 2 * s, kModelShadowToonPS + a + 2 * d2, shadowVS,
                                   {{"ROLE", 4}, {"MTYPE", 1}, {"ACH", a}, {"D2", d2}}});
                // These sit 12 past the toon base with a stride of 4 per SPH value. At a=1, sph=2
                // the index is 1592+12+1+8=1613.
                for (int sph = 0; sph < 3; ++sph)
                    out.push_back({kModelShadowVS + b + 2 * s, kModelShadowToonPS + 12 + a + 4 * sph, shadowVS,
                                   {{"ROLE", 4}, {"MTYPE", 2}, {"ACH", a}, {"SPH", sph}}});
                // This uses the same pixel entry as the outline-shadow draw above, but a different
                // vertex entry.
                out.push_back({kModelShadowVS + b + 2 * s, kModelShadowPS + a, shadowVS,
                               {{"ROLE", 4}, {"MTYPE", 0}, {"ACH", a}}});
                // The special material types, drawn unlit.
                for (int type = 3; type <= 8; ++type)
                    out.push_back({kModelUnlitVS + 4 * (b + 2 * s), kModelSpecialPS + a + 2 * type, vs(3, s, b, 0, 0),
                                   {{"ROLE", 7}, {"SPECIAL", type}, {"ACH", a}}});
                // The special types above reuse the f=0 entry of this unlit vertex block with fog
                // switched off.
                for (int f = 0; f < 4; ++f) {
                    // Lighting off.
                    const ModelSwitches unlitVS = vs(3, s, b, f, 0);
                    // For example, s=1, b=0, f=2 gives 608+2+8=618. The top is 608+23=631, just
                    // before kModelLightTypeVS.
                    const int unlit = kModelUnlitVS + f + 4 * (b + 2 * s);
                    // The unlit pixel index is a + 2x, covering 1626 to 1635, which ends just
                    // before kModelLightTypePS1.
                    for (int x = 0; x < 5; ++x)
                        out.push_back({unlit, kModelUnlitPS + a + 2 * x, unlitVS,
                                       {{"ROLE", 3}, {"MTYPE", 0}, {"ACH", a}, {"X", x}}});
                    for (int d2 = 0; d2 < 2; ++d2)
                        out.push_back({unlit, kModelUnlitToon1PS + a + 2 * d2, unlitVS,
                                       {{"ROLE", 3}, {"MTYPE", 1}, {"ACH", a}, {"D2", d2}}});
                    out.push_back({unlit, kModelUnlitToon2PS + a, unlitVS, {{"ROLE", 3}, {"MTYPE", 2}, {"ACH", a}}});
                    for (int h = 0; h < 2; ++h) {
                        // n packs f, b, s and h, with f fastest and h slowest, into the range 0 to
                        // 47. For example, f=1, b=1, s=2, h=1 gives 1+4*(1+2*5)=45. The
                        // light-count vertex index 2+n therefore runs from 2 to 49.
                        const int n = f + 4 * (b + 2 * (s + 3 * h));
                        // Lit per pixel by the light count M.
                        for (int m = 1; m <= 6; ++m) {
                            const ModelSwitches countVS = vs(1, s, b, f, h);
                            // At its largest, the offset is 1+2*(5+6*(1+2*(4+5)))=239.
                            // 314+239=553, just below kModelSpecialPS.
                            for (int x = 0; x < 5; ++x)
                                out.push_back({kModelLightCountVS + n,
                                               kModelLightCountPS0 + a + 2 * ((m - 1) + 6 * (b + 2 * (x + 5 * h))),
                                               countVS,
                                               {{"ROLE", 1}, {"MTYPE", 0}, {"ACH", a}, {"LIGHTS", m}, {"NMAP", b},
                                                {"X", x}, {"SHADOW", h}}});
                            // At its largest, the offset is 1+2*(5+6*15)=191. 50+191=241, just
                            // below kModelLightCountPS2.
                            for (int p1 = 0; p1 < 2; ++p1)
                                for (int d2 = 0; d2 < 2; ++d2)
                                    out.push_back(
                                        {kModelLightCountVS + n,
                                         kModelLightCountPS1 + a + 2 * ((m - 1) + 6 * (b + 2 * (p1 + 2 * (d2 + 2 * h)))),
                                         countVS,
                                         {{"ROLE", 1}, {"MTYPE", 1}, {"ACH", a}, {"LIGHTS", m}, {"NMAP", b},
                                          {"P1", p1}, {"D2", d2}, {"SHADOW", h}}});
                            // At its largest, the offset is 1+2*(5+6*5)=71. 242+71=313, just below
                            // kModelLightCountPS0.
                            for (int sph = 0; sph < 3; ++sph)
                                out.push_back({kModelLightCountVS + n,
                                               kModelLightCountPS2 + a + 2 * ((m - 1) + 6 * (sph + 3 * h)), countVS,
                                               {{"ROLE", 1}, {"MTYPE", 2}, {"ACH", a}, {"LIGHTS", m}, {"SPH", sph},
                                                {"SHADOW", h}}});
                        }
                        // Lit per vertex by the types of lights 0-2 (an
                        // increasing tuple reads entry 0 of both tables).
                        for (int t = 0; t < 64; ++t) {
                            // t is read as three base-4 digits. For example, t=36 gives t0=2,
                            // t1=1, t2=0.
                            const int t0 = t / 16, t1 = t / 4 % 4, t2 = t % 4;
                            // Only tuples that do not increase pass their types on as T0-T2. For
                            // t=27 (digits 1,2,3) this is false, so T0-T2 are all 0.
                            const bool counted = t0 >= t1 && t1 >= t2;
                            auto kind = [](int type) { return type == 0 ? 0 : type == 3 ? 2 : 1; };
                            // The same ordering test, applied to the kinds: 0 maps to 0, 3 maps to
                            // 2, and 1 or 2 map to 1. For t=27 the kinds are 1,1,2, so the test
                            // fails.
                            const bool classed = kind(t0) >= kind(t1) && kind(t1) >= kind(t2);
                            // The vertex block for each n holds 20 entries. Its top,
                            // 632+20*47+19=1591, sits just below kModelShadowToonPS.
                            const int k = tables.ThreeLights[t];
                            // The kinds, read as base-3 digits, index 27 slots. The result l takes
                            // a block of 10 pixel entries in each family below.
                            const int l = tables.ThreeClasses[9 * kind(t0) + 3 * kind(t1) + kind(t2)];
                            // When the tuple is not classed, C0-C2 are all 0. Otherwise type 0
                            // stays 0, type 3 stays 3, and types 1 and 2 both become 1.
                            auto classType = [&](int type) { return classed ? (type == 0 ? 0 : type == 3 ? 3 : 1) : 0; };
                            ModelSwitches typeVS = vs(2, s, b, f, h);
                            typeVS["T0"] = counted ? t0 : 0;
                            typeVS["T1"] = counted ? t1 : 0;
                            typeVS["T2"] = counted ? t2 : 0;
                            const ModelSwitches classes{{"C0", classType(t0)}, {"C1", classType(t1)}, {"C2", classType(t2)}};
                            // Takes m by value and adds C0-C2. insert does not overwrite a key
                            // that is already present.
                            auto with = [&](ModelSwitches m) {
                                m.insert(classes.begin(), classes.end());
                                return m;
                            };
                            const int vertex = kModelLightTypeVS + k + 20 * n;
                            // With l=9, the largest offset is 1+2*(9+10*19)=399, which gives 2475.
                            for (int x = 0; x < 5; ++x)
                                out.push_back({vertex, kModelLightTypePS0 + a + 2 * (l + 10 * (b + 2 * (x + 5 * h))),
                                               typeVS,
                                               with({{"ROLE", 2}, {"MTYPE", 0}, {"ACH", a}, {"NMAP", b}, {"X", x},
                                                     {"SHADOW", h}})});
                            // The largest offset is 1+2*(9+10*15)=319. 1636+319=1955, just below
                            // kModelLightTypePS2.
                            for (int p1 = 0; p1 < 2; ++p1)
                                for (int d2 = 0; d2 < 2; ++d2)
                                    out.push_back(
                                        {vertex, kModelLightTypePS1 + a + 2 * (l + 10 * (b + 2 * (p1 + 2 * (d2 + 2 * h)))),
                                         typeVS,
                                         with({{"ROLE", 2}, {"MTYPE", 1}, {"ACH", a}, {"NMAP", b}, {"P1", p1},
                                               {"D2", d2}, {"SHADOW", h}})});
                            // The largest offset is 1+2*(9+10*5)=119. 1956+119=2075, just below
                            // kModelLightTypePS0.
                            for (int sph = 0; sph < 3; ++sph)
                                out.push_back({vertex, kModelLightTypePS2 + a + 2 * (l + 10 * (sph + 3 * h)), typeVS,
                                               with({{"ROLE", 2}, {"MTYPE", 2}, {"ACH", a}, {"SPH", sph},
                                                     {"SHADOW", h}})});
                        }
                    }
                }
            }
    return out;
}

// The switches an entry of a pack carries: the NAME VALUE pairs of the
// "#define" lines its body starts with.
inline ModelSwitches SwitchesOfBody(const std::string& body) {
    ModelSwitches out;
    std::size_t at = 0;
    // Stops at the first line that does not start with "#define ". An empty body, or one that
    // starts with anything else, yields an empty map.
    while (body.compare(at, 8, "#define ") == 0) {
        const std::size_t end = body.find('\n', at);
        // When no newline follows, end - at - 8 wraps to a huge count, so substr takes the rest of
        // the body.
        const std::string line = body.substr(at + 8, end - at - 8);
        const std::size_t space = line.find(' ');
        // For example, "#define LIGHTS 3" stores LIGHTS=3. A name that is defined again overwrites
        // the earlier value.
        out[line.substr(0, space)] = std::stoi(line.substr(space + 1));
        // A last line with no trailing newline ends the loop here, before at would be set from
        // npos.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

}  // namespace test_support

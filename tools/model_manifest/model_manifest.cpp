#include "model_manifest.h"

#include <array>
#include <vector>

namespace model_manifest {
namespace {

// Light types 0 off, 1 point, 2 spot, 3 directional, never increasing from
// one light to the next, numbered with the first light counting outermost.
std::vector<std::array<int, 3>> LightTuples(int top) {
    std::vector<std::array<int, 3>> out;
    for (int a = 0; a <= top; ++a)
        for (int b = 0; b <= a; ++b)
            for (int c = 0; c <= b; ++c) out.push_back({a, b, c});
    return out;
}

// A class tuple (0 none, 1 point or spot, 2 directional) as light types.
int ClassType(int c) { return c == 2 ? 3 : c; }

std::string Word(const char* name, int value) { return std::string(" ") + name + "=" + std::to_string(value); }

// Splits i into digits of the given radices, least significant first; false
// when i is beyond them.
template <std::size_t N>
bool Digits(int i, const std::array<int, N>& radix, std::array<int, N>* out) {
    for (std::size_t k = 0; k < N; ++k) {
        (*out)[k] = i % radix[k];
        i /= radix[k];
    }
    return i == 0;
}

constexpr const char* kVertex = "model/model_vertex.glsl";
constexpr const char* kPixel = "model/model_pixel.glsl";

// Vertex roles: 1 lit per pixel (light-count pair), 2 lit per vertex
// (light-type pair), 3 unlit, 4 into a shadow map, 5 outline, 6 outline
// into a shadow map. Pixel roles: 1, 2, 3 and 4 as those, 7 the special
// material types.
std::string VertexWords(int role, int fog, int b, int s, int h) {
    return Word("ROLE", role) + Word("SKIN", s) + Word("NMAP", b) + Word("FOG", fog) + Word("SHADOW", h);
}

}  // namespace

bool EntrySwitches(int index, std::string* source, std::string* switches) {
    static const auto types = LightTuples(3);
    static const auto classes = LightTuples(2);
    std::string w;
    const char* src = kPixel;
    auto in = [&](int first, int count) { return index >= first && index < first + count; };
    std::array<int, 2> d2{};
    std::array<int, 3> d3{};
    std::array<int, 5> d5{};
    std::array<int, 6> d6{};
    if (in(2, 48)) {  // light-count vertex: f + 4(b + 2(s + 3h))
        src = kVertex;
        std::array<int, 4> d{};
        if (!Digits<4>(index - 2, {4, 2, 3, 2}, &d)) return false;
        w = VertexWords(1, d[0], d[1], d[2], d[3]);
    } else if (in(50, 192)) {  // light-count toon 1: a + 2((M-1) + 6(b + 2(p1 + 2(d2 + 2h))))
        if (!Digits<6>(index - 50, {2, 6, 2, 2, 2, 2}, &d6)) return false;
        w = Word("ROLE", 1) + Word("MTYPE", 1) + Word("ACH", d6[0]) + Word("LIGHTS", d6[1] + 1) + Word("NMAP", d6[2]) +
            Word("P1", d6[3]) + Word("D2", d6[4]) + Word("SHADOW", d6[5]);
    } else if (in(242, 72)) {  // light-count toon 2: a + 2((M-1) + 6(sph + 3h))
        std::array<int, 4> d{};
        if (!Digits<4>(index - 242, {2, 6, 3, 2}, &d)) return false;
        w = Word("ROLE", 1) + Word("MTYPE", 2) + Word("ACH", d[0]) + Word("LIGHTS", d[1] + 1) + Word("SPH", d[2]) +
            Word("SHADOW", d[3]);
    } else if (in(314, 240)) {  // light-count plain: a + 2((M-1) + 6(b + 2(x + 5h)))
        if (!Digits<5>(index - 314, {2, 6, 2, 5, 2}, &d5)) return false;
        w = Word("ROLE", 1) + Word("MTYPE", 0) + Word("ACH", d5[0]) + Word("LIGHTS", d5[1] + 1) + Word("NMAP", d5[2]) +
            Word("X", d5[3]) + Word("SHADOW", d5[4]);
    } else if (in(554, 18)) {  // special types 3-8: a + 2 type
        if (!Digits<2>(index - 554, {2, 9}, &d2) || d2[1] < 3) return false;
        w = Word("ROLE", 7) + Word("SPECIAL", d2[1]) + Word("ACH", d2[0]);
    } else if (in(572, 6) || in(602, 6)) {  // outline / plain into a shadow map: b + 2s
        src = kVertex;
        const int first = in(572, 6) ? 572 : 602;
        if (!Digits<2>(index - first, {2, 3}, &d2)) return false;
        w = VertexWords(first == 572 ? 6 : 4, 0, d2[0], d2[1], 0);
    } else if (in(578, 24) || in(608, 24)) {  // outline / unlit: f + 4(b + 2s)
        src = kVertex;
        const int first = in(578, 24) ? 578 : 608;
        if (!Digits<3>(index - first, {4, 2, 3}, &d3)) return false;
        w = VertexWords(first == 578 ? 5 : 3, d3[0], d3[1], d3[2], 0);
    } else if (in(632, 960)) {  // light-type vertex: K + 20(f + 4(b + 2(s + 3h)))
        src = kVertex;
        if (!Digits<5>(index - 632, {20, 4, 2, 3, 2}, &d5)) return false;
        const auto& t = types[static_cast<std::size_t>(d5[0])];
        w = VertexWords(2, d5[1], d5[2], d5[3], d5[4]) + Word("T0", t[0]) + Word("T1", t[1]) + Word("T2", t[2]);
    } else if (in(1592, 24)) {  // shadow-map toon: type 1 a + 2 d2; type 2 12 + a + 4 sph
        const int i = index - 1592;
        if (i < 4) {
            w = Word("ROLE", 4) + Word("MTYPE", 1) + Word("ACH", i % 2) + Word("D2", i / 2);
        } else if (i >= 12 && (i - 12) % 4 < 2) {
            w = Word("ROLE", 4) + Word("MTYPE", 2) + Word("ACH", (i - 12) % 2) + Word("SPH", (i - 12) / 4);
        } else {
            return false;
        }
    } else if (in(1616, 2)) {  // shadow map: a
        w = Word("ROLE", 4) + Word("MTYPE", 0) + Word("ACH", index - 1616);
    } else if (in(1618, 4)) {  // unlit toon 1: a + 2 d2
        w = Word("ROLE", 3) + Word("MTYPE", 1) + Word("ACH", (index - 1618) % 2) + Word("D2", (index - 1618) / 2);
    } else if (in(1622, 4)) {  // unlit toon 2: a
        if (index - 1622 >= 2) return false;
        w = Word("ROLE", 3) + Word("MTYPE", 2) + Word("ACH", index - 1622);
    } else if (in(1626, 10)) {  // unlit plain: a + 2x
        w = Word("ROLE", 3) + Word("MTYPE", 0) + Word("ACH", (index - 1626) % 2) + Word("X", (index - 1626) / 2);
    } else if (in(1636, 320) || in(1956, 120) || in(2076, 400)) {  // light-type pixel: a + 2(L + 10(...))
        const int first = in(1636, 320) ? 1636 : in(1956, 120) ? 1956 : 2076;
        const int i = index - first;
        const int a = i % 2, l = (i / 2) % 10, rest = i / 20;
        const auto& c = classes[static_cast<std::size_t>(l)];
        w = Word("ROLE", 2);
        if (first == 1636) {  // b + 2(p1 + 2(d2 + 2h))
            std::array<int, 4> d{};
            if (!Digits<4>(rest, {2, 2, 2, 2}, &d)) return false;
            w += Word("MTYPE", 1) + Word("ACH", a) + Word("NMAP", d[0]) + Word("P1", d[1]) + Word("D2", d[2]) +
                 Word("SHADOW", d[3]);
        } else if (first == 1956) {  // sph + 3h
            if (!Digits<2>(rest, {3, 2}, &d2)) return false;
            w += Word("MTYPE", 2) + Word("ACH", a) + Word("SPH", d2[0]) + Word("SHADOW", d2[1]);
        } else {  // b + 2(x + 5h)
            if (!Digits<3>(rest, {2, 5, 2}, &d3)) return false;
            w += Word("MTYPE", 0) + Word("ACH", a) + Word("NMAP", d3[0]) + Word("X", d3[1]) + Word("SHADOW", d3[2]);
        }
        w += Word("C0", ClassType(c[0])) + Word("C1", ClassType(c[1])) + Word("C2", ClassType(c[2]));
    } else {
        return false;  // the two single entries and anything beyond the table
    }
    *source = src;
    *switches = w.substr(1);
    return true;
}

std::string Manifest() {
    std::string out =
        "# The model pack: 2,476 entries from one vertex and one pixel source in model/, each entry's\n"
        "# switches worked back from its index by the model renderer's choice (model/README.md).\n"
        "# Written by tools/model_manifest; regenerate d3d11_shader_pack_model.cpp after a change\n"
        "# (the writers link the library, so the library cannot wait for the packer at build time):\n"
        "#   model_manifest src/vudav/d3d11/shaders/model.manifest\n"
        "#   shader_pack src/vudav/d3d11/shaders/<this manifest> src/vudav/d3d11/d3d11_shader_pack_model.cpp \\\n"
        "#       D3D11ModelShaderPackText VuDav vudav/d3d11/d3d11_shader.h\n"
        "# (tests of the tools compare the committed files with both tools' output).\n"
        "table 2476\n"
        "compact\n";
    for (int i = 0; i < kEntries; ++i) {
        std::string source, switches;
        if (EntrySwitches(i, &source, &switches))
            out += "entry " + std::to_string(i) + " " + source + " " + switches + "\n";
        else
            out += "absent " + std::to_string(i) + "\n";
    }
    return out;
}

}  // namespace model_manifest

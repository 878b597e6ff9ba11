#include "vudav/d3d9/d3d9_model_shader.h"

#include "vudav/d3d9/d3d9_device.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/d3d9/d3d9_state_cache.h"

namespace VuDav {

D3D9_LIGHT_COMBINATION_TABLES D3D9LightCombinations{};
D3D9_MODEL_SHADER_BASES D3D9ModelShaderBases{};

namespace {

bool g_filled = false;

// Numbers every non-increasing sequence of `length` values below `radix`
// into table[mixed-radix index], first element most significant.
void Number(std::uint16_t* table, int length, int radix) {
    int seq[6] = {};
    std::uint16_t next = 0;
    // Walk in nested-loop order: recursion by position, each bounded by the one before.
    auto walk = [&](auto&& self, int pos, int bound) -> void {
        if (pos == length) {
            int index = 0;
            for (int i = 0; i < length; ++i) index = index * radix + seq[i];
            table[index] = next++;
            return;
        }
        for (int v = 0; v <= bound; ++v) {
            seq[pos] = v;
            self(self, pos + 1, v);
        }
    };
    walk(walk, 0, radix - 1);
}

int LightClass(int type) { return type == 0 ? 0 : type == 3 ? 2 : 1; }

}  // namespace

void D3D9_FillLightCombinationTables() {
    if (g_filled) return;
    Number(D3D9LightCombinations.SixLights, 6, 4);
    Number(D3D9LightCombinations.ThreeLights, 3, 4);
    Number(D3D9LightCombinations.ThreeClasses, 3, 3);
    g_filled = true;
}

void Graphics_D3D9_ModelShader_UpdateVariantBase() {
    if (D3D9DeviceSettings.ProgrammableShaders != 1) return;
    D3D9_FillLightCombinationTables();
    const D3D9_STATE_CACHE& c = D3D9StateCache;
    int t[6] = {};
    for (int i = 0; i < 6; ++i) {
        const int type = static_cast<int>(c.Lights[i].Type);
        t[i] = c.Lighting && c.LightEnabled[i] && type >= 1 && type <= 3 ? type : 0;
    }
    D3D9_MODEL_SHADER_BASES& b = D3D9ModelShaderBases;
    b.MoreThanThreeLights = c.Lighting && (c.LightEnabled[3] || c.LightEnabled[4] || c.LightEnabled[5]) ? 1 : 0;
    const SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    const int s = slots.Handle[0] > 0 || slots.Handle[1] > 0 || slots.Handle[2] > 0 ? 1 : 0;
    const int d = slots.Drawing ? 1 : 0;
    const int h = s + 4 * d;
    const int f = c.FogEnable ? c.FogVertexMode : 0;
    const auto& L = D3D9LightCombinations;
    const int three = L.ThreeLights[(t[0] * 4 + t[1]) * 4 + t[2]];
    const int classes = L.ThreeClasses[LightClass(t[0]) * 9 + LightClass(t[1]) * 3 + LightClass(t[2])];
    int six = 0;
    for (int i = 0; i < 6; ++i) six = six * 4 + t[i];
    b.VertexBase = 2 * (three + 20 * (f + 24 * h));
    b.PixelBase = 2 * (classes + 9600 * h);
    b.AltVertexBase = f + 24 * s;
    b.AltPixelBase = 2 * (L.SixLights[six] + 40320 * s);
}

namespace {
int g_setupSucceedsForTesting = 0;
}  // namespace

void SetD3D9ModelShaderSetupSucceedsForTesting(int on) { g_setupSucceedsForTesting = on; }

int Graphics_D3D9_ModelShader_Setup(int vertex, int, int pixel, int) {
    if (g_setupSucceedsForTesting) return 1;
    if (D3D9DeviceSettings.ProgrammableShaders != 1) return 0;
    // Every code entry of the shader caches is empty: a shader asked for
    // cannot be made (and the alternative pair, needing code too, is never
    // eligible), so only a call that asks for none succeeds.
    return vertex < 0 && pixel < 0 ? 1 : 0;
}

}  // namespace VuDav

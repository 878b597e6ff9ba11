// The Direct3D 9 mesh resources on the null back end: their device calls
// go to a recording table instead of the state cache, the substitutes and
// toon textures are stand-in handles, and the back end's records they read
// (state cache, device data, lights, shadow-map slots, user-shader slots)
// are kept and put back around each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_renderer_fixture.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/system/model_d3d9_calls.h"

namespace model_d3d9_test {

// The results the white, black and toon lookups in the recording table hand back, for tests to
// compare against. The toon lookup gives kToonBands for index -1, kToonSteps for -2 and -1 for any
// other index.
inline constexpr int kWhite = 9001, kBlack = 9002, kToonBands = 9101, kToonSteps = 9102;

// One call the resources made, with its integer or float arguments widened to double. Blend is
// filled only for SetUserBlend and is value-initialised for every other call.
struct RecordedCall {
    std::string Name;
    std::vector<double> Args;
    VuDav::D3D9_BLEND_INFO Blend;  // SetUserBlend: the record handed over
};

// A function-local static, so it lives across tests; SetUp clears it, and tests clear it again
// before each step they check.
inline std::vector<RecordedCall>& Calls() {
    static std::vector<RecordedCall> calls;
    return calls;
}

// Every recorded setter reports 0 through this, except SetLighting, which reports 7.
inline int Record(const char* name, std::vector<double> args) {
    Calls().push_back({name, std::move(args), {}});
    return 0;
}

inline const VuDav::MODEL_D3D9_CALLS& RecordingCalls() {
    using namespace VuDav;
    // Aggregate initialisation is positional, so these entries must stay in the member order of
    // MODEL_D3D9_CALLS.
    static const MODEL_D3D9_CALLS calls = {
        [](const host::D3DMATERIAL9* m) {
            // D3DMATERIAL9 holds four colours of four floats followed by Power, so the 17 floats
            // from Diffuse.r are diffuse, ambient, specular and emissive RGBA, then power.
            const float* f = &m->Diffuse.r;
            return Record("SetMaterial", std::vector<double>(f, f + 17));
        },
        [](int mode) { return Record("SetCullMode", {double(mode)}); },
        [](int on) { return Record("SetSpecularEnable", {double(on)}); },
        [](int on) { return Record("SetUseVertexDiffuseColor", {double(on)}); },
        [](int on) { return Record("SetUseVertexSpecularColor", {double(on)}); },
        [](int on) {
            Record("SetLighting", {double(on)});
            return 7;  // a result the outline material passes on
        },
        [](int u, int v, int w, int s) { return Record("SetTextureAddressUVW", {double(u), double(v), double(w), double(s)}); },
        [](int s, int kind, int f) { return Record("SetSamplerFilter", {double(s), double(kind), double(f)}); },
        [](const D3D9_BLEND_INFO* info, int a, int b, int c) {
            // Copies the whole blend record, so a test can still inspect it after the caller's
            // record has gone.
            Calls().push_back({"SetUserBlend", {double(a), double(b), double(c)}, *info});
            return 0;
        },
        [] { return Record("ResetTexCoordIndex", {}); },
        [](int kind, int area, int first, const float* values, int count, int update) {
            // Arguments are kept as kind, area, first register, count and update flag, then 4 *
            // count values. The outline test reads them in exactly that order.
            std::vector<double> a = {double(kind), double(area), double(first), double(count), double(update)};
            for (int i = 0; i < 4 * count; ++i) a.push_back(values[i]);
            Record("SetShaderConstant", std::move(a));
        },
        [](int stage) { return Record("BindMaxBrightnessVolume", {double(stage)}); },
        [](int use, const FLOAT4X4* m, int stage) {
            std::vector<double> a = {double(use), double(stage)};
            // Flattens the matrix row by row: element i is m[i / 4][i % 4].
            for (int i = 0; i < 16; ++i) a.push_back(m->m[i / 4][i % 4]);
            return Record("SetTransformDirect", std::move(a));
        },
        [](int r, int g, int b) { return Record("SetDrawAdditiveColor", {double(r), double(g), double(b)}); },
        [](int flag) { return Record("SetUseLighting", {double(flag)}); },
        [] { return kWhite; },
        [] { return kBlack; },
        [](int index) { return index == -1 ? kToonBands : index == -2 ? kToonSteps : -1; },
        // The device state is read where the back end keeps it.
        [] { return VuDav::D3D9DeviceSettings.ProgrammableShaders; },
        [] { return VuDav::D3D9DeviceData.StageTemporaryRegister; },
        VuDav::ModelD3D9DeviceCallTable().AppliedBlendFactors,
        VuDav::ModelD3D9DeviceCallTable().MarkStateChanged,
        VuDav::ModelD3D9DeviceCallTable().Lighting,
        [](std::uint32_t argb) { return Record("SetAmbient", {double(argb)}); },
    };
    return calls;
}

// The calls of that name, in order.
inline std::vector<RecordedCall> CallsNamed(const std::string& name) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : Calls())
        if (c.Name == name) out.push_back(c);
    return out;
}

class ModelD3D9 : public model_renderer_test::ModelRenderer {
protected:
    // The base set-up and the device choice come first. The globals are then saved, with the large
    // records copied to the heap, before they are reset. The recording table is installed last,
    // after the call list is cleared, so nothing recorded comes from earlier set-up.
    void SetUp() override {
        ModelRenderer::SetUp();
        UseDevice(VuDav::GRAPHICS_API_TYPE_D3D9);
        keptCache_ = new VuDav::D3D9_STATE_CACHE(VuDav::D3D9StateCache);
        keptDevice_ = VuDav::D3D9DeviceData;
        keptSettings_ = VuDav::D3D9DeviceSettings;
        keptLights_ = new VuDav::LIGHT_SYSTEM_STATE(VuDav::LightSystemState);
        keptSlots_ = VuDav::ShadowMapSlotState;
        keptSelection_ = VuDav::ShaderSelection;
        keptTransform_ = new VuDav::TRANSFORM_STATE(VuDav::TransformState);
        keptUser_ = VuDav::ModelSystemState.UseUserShaders;
        keptDraw_ = new VuDav::GRAPHICS_DRAW_STATE(VuDav::GraphicsDrawState);
        // No shadow-map slot is in use and no shadow map is being drawn; the material test flips
        // Drawing on for its own cases.
        VuDav::ShadowMapSlotState = {{-1, -1, -1}, 0, 0, -1};
        VuDav::ShaderSelection = {};
        VuDav::D3D9DeviceSettings.ProgrammableShaders = 0;
        VuDav::D3D9DeviceData.StageTemporaryRegister = 0;
        Calls().clear();
        VuDav::SetModelD3D9CallsForTesting(&RecordingCalls());
    }
    void TearDown() override {
        // The recording table is removed before anything else is torn down.
        VuDav::SetModelD3D9CallsForTesting(nullptr);
        VuDav::SetModelUseUserShadersForTesting(keptUser_);
        // Detaches the texture arrays this fixture owns from every model they were given to, so no
        // model points into textures_ or baseTextures_ when the base teardown runs.
        for (test_support::MadeModel* m : textured_) {
            if (VuDav::MODEL* model = m->Model()) model->Textures = nullptr;
            if (VuDav::MODEL_BASE* base = m->Base()) {
                base->Textures = nullptr;
                base->TextureCount = 0;
            }
        }
        for (VuDav::MODEL_TRIANGLE_LIST_BASE* l : lists_) {
            VuDav::Model_ReleaseTriangleListWork(l);
        }
        // Each global is put back from its saved copy, and the heap copies are freed before the
        // base teardown runs last.
        VuDav::D3D9StateCache = *keptCache_;
        VuDav::D3D9DeviceData = keptDevice_;
        VuDav::D3D9DeviceSettings = keptSettings_;
        VuDav::LightSystemState = *keptLights_;
        VuDav::ShadowMapSlotState = keptSlots_;
        VuDav::ShaderSelection = keptSelection_;
        VuDav::TransformState = *keptTransform_;
        VuDav::GraphicsDrawState = *keptDraw_;
        delete keptCache_;
        delete keptLights_;
        delete keptTransform_;
        delete keptDraw_;
        ModelRenderer::TearDown();
    }

    // Gives the model `count` textures the test owns: texture i uses graph
    // 100 + i, addresses wrap (1), scale 1, filter mode 1.
    void GiveTextures(test_support::MadeModel& made, int count) {
        // The vectors are reassigned on each call, and the model and its base point straight at
        // their data.
        textures_.assign(static_cast<std::size_t>(count), VuDav::MODEL_TEXTURE{});
        baseTextures_.assign(static_cast<std::size_t>(count), VuDav::MODEL_TEXTURE_BASE{});
        for (int i = 0; i < count; ++i) {
            VuDav::MODEL_TEXTURE& t = textures_[static_cast<std::size_t>(i)];
            // The model textures start with Graph and SetGraph at -1, while the graph number
            // itself lives on the base texture.
            t.Graph = -1;
            t.SetGraph = -1;
            t.AddressU = t.AddressV = 1;
            t.ScaleU = t.ScaleV = 1.0f;
            t.FilterMode = 1;
            baseTextures_[static_cast<std::size_t>(i)].Graph = 100 + i;
        }
        made.Model()->Textures = textures_.data();
        made.Base()->Textures = baseTextures_.data();
        made.Base()->TextureCount = count;
        // Remembered so TearDown can detach these arrays from the model.
        textured_.push_back(&made);
    }
    // A list whose work arrays the test makes (released at the end).
    VuDav::MODEL_TRIANGLE_LIST_BASE* Keep(VuDav::MODEL_TRIANGLE_LIST_BASE* l) {
        lists_.push_back(l);
        return l;
    }

    // Protected so a test can edit the textures in place after they are given, as the extreme
    // test's texture-mode row does.
    std::vector<VuDav::MODEL_TEXTURE> textures_;
    std::vector<VuDav::MODEL_TEXTURE_BASE> baseTextures_;

private:
    // Models given textures by GiveTextures, detached in TearDown.
    std::vector<test_support::MadeModel*> textured_;
    // Lists whose work arrays TearDown releases.
    std::vector<VuDav::MODEL_TRIANGLE_LIST_BASE*> lists_;
    // The four largest saved records are held by pointer, allocated in SetUp and deleted in
    // TearDown; the rest are held by value.
    VuDav::D3D9_STATE_CACHE* keptCache_ = nullptr;
    VuDav::D3D9_DEVICE_DATA keptDevice_{};
    VuDav::D3D9_DEVICE_SETTINGS keptSettings_{};
    VuDav::LIGHT_SYSTEM_STATE* keptLights_ = nullptr;
    VuDav::SHADOW_MAP_SLOT_STATE keptSlots_{};
    VuDav::SHADER_SELECTION keptSelection_{};
    VuDav::TRANSFORM_STATE* keptTransform_ = nullptr;
    VuDav::GRAPHICS_DRAW_STATE* keptDraw_ = nullptr;
    int keptUser_ = 0;
};

}  // namespace model_d3d9_test

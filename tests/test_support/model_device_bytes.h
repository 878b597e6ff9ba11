// What the model renderer's vertex-buffer set-up writes, taken on the null
// device (whose model buffers are memory): the facade tests of each device
// compare what their buffers hold with it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "test_support/model_factory.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace test_support {

// Every vertex type with and without normal maps, one and three texture-
// coordinate sets, outlines; and an instancing base with four copies.
inline std::vector<ModelDesc> ModelsOfEveryKind() {
    ModelDesc plain;
    plain.materials = {{}, {.normalMap = true}};
    plain.meshes = {{.material = 0, .texCoords = 1, .vertices = 6}, {.material = 1, .texCoords = 3, .vertices = 5}};
    plain.lists = {{.mesh = 0, .vertices = 6, .indices = {0, 1, 2, 3, 4, 5}, .outline = {2, 1, 0}},
                   {.mesh = 0, .type = VuDav::MODEL_VERTEX_SKIN_4BONE, .vertices = 5, .usedBones = {2, 0, 1}},
                   {.mesh = 1, .type = VuDav::MODEL_VERTEX_SKIN_8BONE, .vertices = 4, .usedBones = {3, 1}},
                   {.mesh = 1, .type = VuDav::MODEL_VERTEX_SKIN_FREEBONE, .vertices = 3, .maxWeights = 2},
                   {.mesh = 1, .vertices = 5}};
    ModelDesc instanced = plain;
    instanced.instancing = true;
    instanced.matricesPerCopy = 8;
    for (ModelListDesc& l : instanced.lists) l.copies = 4;
    return {plain, instanced};
}

// The bytes of every record's vertex and index buffer, kind by kind.
using ModelBufferBytes = std::vector<std::vector<std::uint8_t>>;

template <typename Read>
ModelBufferBytes ReadModelBuffers(const VuDav::MODEL_BASE& b, int device, Read read) {
    ModelBufferBytes out;
    for (int kind = 0; kind < VuDav::kModelLayoutKinds; ++kind)
        for (const VuDav::MODEL_VERTEX_BUFFER* r = b.KindFirst[kind]; r; r = r->Next) {
            out.push_back(read(r->Objects[device == 1 ? 1 : 0], r->VertexCount * r->Stride));
            out.push_back(read(r->Objects[device == 1 ? 2 : 1], r->IndexCount * 2));
        }
    return out;
}

// Makes the models on the null device standing in for `device` (the model
// services must be running), sets their buffers up and takes their bytes,
// then releases the buffers and leaves no back end chosen; the models stay
// for the caller's device.
inline std::vector<ModelBufferBytes> ModelBytesOnNullDevice(int device, std::vector<MadeModel>* made) {
    std::vector<ModelBufferBytes> all;
    VuDav::SetGraphicsBackend(nullptr);
    VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend());
    VuDav::NullGraphicsBackend_SetModelBuffers(1);
    VuDav::GRAPHICS_API_TYPE = device;
    for (const ModelDesc& d : ModelsOfEveryKind()) {
        made->emplace_back();
        if (!MakeModel(d, &made->back())) return {};
        VuDav::Model_SetupVertexBuffer(made->back().base, 0);
        all.push_back(ReadModelBuffers(*made->back().Base(), device, [](void* object, int bytes) {
            const std::uint8_t* p = VuDav::NullGraphicsBackend_ModelBufferBytes(object, nullptr);
            return p ? std::vector<std::uint8_t>(p, p + bytes) : std::vector<std::uint8_t>{};
        }));
        VuDav::Model_TerminateVertexBuffer(made->back().base);
    }
    VuDav::NullGraphicsBackend_SetModelBuffers(0);
    VuDav::SetGraphicsBackend(nullptr);
    return all;
}

// The model services as a device test needs them: started as with graphics
// not yet started and hardware asked for, the models made kept for
// deletion, and the graphics state given back at the end.
class ModelServicesForDevice {
public:
    void Start() {
        kept_ = VuDav::GraphicsSystemState;
        VuDav::GraphicsSystemState.Started = 0;
        VuDav::GraphicsSystemState.NoHardwareRequest = 0;
        VuDav::GraphicsSystemState.GraphicsShadersAvailable = 1;
        ASSERT_EQ(VuDav::InitializeModelSystem(), 0);
        ASSERT_EQ(VuDav::ModelSystemState.Initialized, 1);
    }
    void Stop() {
        for (MadeModel& m : made) DeleteMadeModel(&m);
        made.clear();
        VuDav::TerminateModelSystem();
        VuDav::GraphicsSystemState = kept_;
    }
    std::vector<MadeModel> made;

private:
    VuDav::GRAPHICS_SYSTEM_STATE kept_{};
};

// What the two devices' mesh-draw tests set up alike: every front-end
// matrix the identity (a world unit along x is a pixel on screen), kept
// and given back; and device buffers the draw only hands on, hung on
// triangle lists and taken off again.
class ModelMeshDrawStage {
public:
    void Start() {
        kept_ = std::make_unique<VuDav::TRANSFORM_STATE>(VuDav::TransformState);
        VuDav::DOUBLE4X4 identity{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0;
        VuDav::TRANSFORM_STATE& t = VuDav::TransformState;
        t.World = t.View = t.Projection = t.Viewport = identity;
        t.CombinedValid = 0;
    }
    void Stop() {
        for (VuDav::MODEL_TRIANGLE_LIST_BASE* l : faked_) l->VertexBuffer = nullptr;
        faked_.clear();
        if (kept_) VuDav::TransformState = *kept_;
        kept_.reset();
    }
    // The list's record holds stand-in objects where the device's draw
    // reads its vertex and index buffers (Direct3D 9: slots 1 and 2,
    // Direct3D 11: 0 and 1).
    void FakeBuffers(VuDav::MODEL_TRIANGLE_LIST_BASE* l, int device) {
        const int first = device == VuDav::GRAPHICS_API_TYPE_D3D9 ? 1 : 0;
        record_.Objects[first] = &record_;
        record_.Objects[first + 1] = &record_.Stride;
        record_.Stride = device == VuDav::GRAPHICS_API_TYPE_D3D9 ? 36 : 48;
        l->VertexBuffer = &record_;
        faked_.push_back(l);
    }

private:
    std::unique_ptr<VuDav::TRANSFORM_STATE> kept_;
    VuDav::MODEL_VERTEX_BUFFER record_{};
    std::vector<VuDav::MODEL_TRIANGLE_LIST_BASE*> faked_;
};

// On the device now in use: each model's buffers set up, read back with
// `read` (device object, bytes) and compared with what the null device
// was handed, then released.
template <typename Read>
void ExpectDeviceHoldsModelBytes(std::vector<MadeModel>& made, const std::vector<ModelBufferBytes>& expected,
                                 int device, Read read) {
    ASSERT_EQ(expected.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        VuDav::Model_SetupVertexBuffer(made[i].base, 0);
        ASSERT_EQ(made[i].Base()->VertexBuffersReady, 1);
        EXPECT_EQ(ReadModelBuffers(*made[i].Base(), device, read), expected[i]);
        EXPECT_EQ(VuDav::Model_TerminateVertexBuffer(made[i].base), 0);
    }
}

}  // namespace test_support

// The model renderer on the null back end standing in for either device:
// model buffers there hold real bytes, so what the renderer writes can be
// read back, and its device calls are recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "test_support/model_factory.h"
#include "vudav/base/log.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace model_renderer_test {

class ModelRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        VuDav::SetLogOutput(0);
        VuDav::NullGraphicsBackend_Reset();
        VuDav::NullGraphicsBackend_SetModelBuffers(1);
        keptType_ = VuDav::GRAPHICS_API_TYPE;
        keptShaders_ = VuDav::GraphicsSystemState.GraphicsShadersAvailable;
        ASSERT_EQ(VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend()), 0);
        UseDevice(VuDav::GRAPHICS_API_TYPE_D3D11);
        VuDav::GraphicsSystemState.GraphicsShadersAvailable = 1;
        ASSERT_EQ(VuDav::InitializeModelSystem(), 0);
    }
    void TearDown() override {
        for (test_support::MadeModel& m : made_) test_support::DeleteMadeModel(&m);
        // The shared work buffer goes with the Direct3D 11 end.
        UseDevice(VuDav::GRAPHICS_API_TYPE_D3D11);
        VuDav::TerminateModelSystem();
        EXPECT_EQ(VuDav::NullGraphicsBackend_ModelBuffersLive(), 0);
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = keptType_;
        VuDav::GraphicsSystemState.GraphicsShadersAvailable = keptShaders_;
        VuDav::NullGraphicsBackend_Reset();
        VuDav::SetLogOutput(1);
    }
    static void UseDevice(int type) { VuDav::GRAPHICS_API_TYPE = type; }

    // Makes a model (kept for deletion at the end); fails the test when
    // the factory refuses.
    test_support::MadeModel& Make(const test_support::ModelDesc& d) {
        made_.emplace_back();
        EXPECT_TRUE(test_support::MakeModel(d, &made_.back()));
        return made_.back();
    }
    void Delete(test_support::MadeModel& m) { test_support::DeleteMadeModel(&m); }

private:
    std::deque<test_support::MadeModel> made_;  // references stay valid
    int keptType_ = 0;
    int keptShaders_ = 0;
};

// The bytes a record's vertex or index buffer holds on the null device.
inline const std::uint8_t* RecordVertices(const VuDav::MODEL_VERTEX_BUFFER* r, int device) {
    return r ? VuDav::NullGraphicsBackend_ModelBufferBytes(r->Objects[device == 1 ? 1 : 0], nullptr) : nullptr;
}
inline const std::uint16_t* RecordIndices(const VuDav::MODEL_VERTEX_BUFFER* r, int device) {
    return r ? reinterpret_cast<const std::uint16_t*>(
                   VuDav::NullGraphicsBackend_ModelBufferBytes(r->Objects[device == 1 ? 2 : 1], nullptr))
             : nullptr;
}

template <typename T>
T ReadAt(const std::uint8_t* p, int offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

}  // namespace model_renderer_test

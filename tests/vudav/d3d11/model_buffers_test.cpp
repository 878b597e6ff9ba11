// The model renderer's vertex and index buffers on the Direct3D 11 facade:
// what the drawing service's buffers hold is what the null device was
// handed for the same models.
#include <gtest/gtest.h>

#include <vector>

#include "d3d11_fixture.h"
#include "test_support/model_device_bytes.h"
#include "vudav/d3d11/d3d11_backend.h"

namespace d3d11_model_buffers_test {

using namespace VuDav;

class D3D11ModelBuffers : public d3d11_backend_test::D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        kept_ = GraphicsSystemState;
        // Graphics not started with hardware asked for: the model services start.
        GraphicsSystemState.Started = 0;
        GraphicsSystemState.NoHardwareRequest = 0;
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        ASSERT_EQ(InitializeModelSystem(), 0);
        ASSERT_EQ(ModelSystemState.Initialized, 1);
    }
    void TearDown() override {
        for (test_support::MadeModel& m : made_) test_support::DeleteMadeModel(&m);
        TerminateModelSystem();
        GraphicsSystemState = kept_;
        D3D11BackendTest::TearDown();
        // The record is let go once its device is gone.
        SetGraphicsBackend(nullptr);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    }
    std::vector<test_support::MadeModel> made_;
    GRAPHICS_SYSTEM_STATE kept_{};
};

TEST_F(D3D11ModelBuffers, TheFacadesBuffersHoldTheLayoutsWritten) {
    const auto expected = test_support::ModelBytesOnNullDevice(GRAPHICS_API_TYPE_D3D11, &made_);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    ASSERT_EQ(SetGraphicsBackend(GetDirect3D11GraphicsBackendAsBuilt()), 0);
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D11;
    for (std::size_t i = 0; i < made_.size(); ++i) {
        SCOPED_TRACE(i);
        Model_SetupVertexBuffer(made_[i].base, 0);
        ASSERT_EQ(made_[i].Base()->VertexBuffersReady, 1);
        const auto read = test_support::ReadModelBuffers(*made_[i].Base(), 2, [](void* object, int bytes) {
            const std::uint32_t gl = host::D3D11GlTextureForTesting(static_cast<host::ID3D11Buffer*>(object));
            void* p = nullptr;
            std::vector<std::uint8_t> out;
            if (gl && host::gl::MapBuffer(gl, 0, static_cast<std::size_t>(bytes), false, false, &p) ==
                          host::gl::Status::Ok) {
                const auto* bytesAt = static_cast<const std::uint8_t*>(p);
                out.assign(bytesAt, bytesAt + bytes);
                host::gl::UnmapBuffer(gl);
            }
            return out;
        });
        EXPECT_EQ(read, expected[i]);
        EXPECT_EQ(Model_TerminateVertexBuffer(made_[i].base), 0);
    }
}

}  // namespace d3d11_model_buffers_test

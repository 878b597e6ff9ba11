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
        models_.Start();
    }
    void TearDown() override {
        models_.Stop();
        D3D11BackendTest::TearDown();
        // The record is let go once its device is gone.
        SetGraphicsBackend(nullptr);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    }
    test_support::ModelServicesForDevice models_;
};

TEST_F(D3D11ModelBuffers, TheFacadesBuffersHoldTheLayoutsWritten) {
    const auto expected = test_support::ModelBytesOnNullDevice(GRAPHICS_API_TYPE_D3D11, &models_.made);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    ASSERT_EQ(SetGraphicsBackend(GetDirect3D11GraphicsBackendAsBuilt()), 0);
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D11;
    test_support::ExpectDeviceHoldsModelBytes(models_.made, expected, 2, [](void* object, int bytes) {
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
}

}  // namespace d3d11_model_buffers_test

// The model renderer's vertex and index buffers on the Direct3D 9 facade:
// what they hold, read back through a read-only lock, is what the null
// device was handed for the same models.
#include <gtest/gtest.h>

#include <vector>

#include "d3d9_fixture.h"
#include "test_support/model_device_bytes.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace d3d9_model_buffers_test {

using namespace VuDav;

class D3d9ModelBuffers : public d3d9_backend_test::D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        models_.Start();
    }
    void TearDown() override {
        models_.Stop();
        D3d9BackendTest::TearDown();
        // The record is let go once its device is gone.
        SetGraphicsBackend(nullptr);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    }
    test_support::ModelServicesForDevice models_;
};

TEST_F(D3d9ModelBuffers, TheFacadesBuffersHoldTheLayoutsWritten) {
    const auto expected = test_support::ModelBytesOnNullDevice(GRAPHICS_API_TYPE_D3D9, &models_.made);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(SetGraphicsBackend(GetDirect3D9GraphicsBackend()), 0);
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D9;
    test_support::ExpectDeviceHoldsModelBytes(models_.made, expected, 1, [](void* object, int bytes) {
        auto* buffer = static_cast<host::IDirect3DResource9*>(object);
        void* p = nullptr;
        std::vector<std::uint8_t> out;
        if (D3D9_LockBuffer(buffer, 0, 0, &p, host::D3DLOCK_READONLY) == 0 && p) {
            const auto* bytesAt = static_cast<const std::uint8_t*>(p);
            out.assign(bytesAt, bytesAt + bytes);
            D3D9_UnlockBuffer(buffer);
        }
        return out;
    });
}

}  // namespace d3d9_model_buffers_test

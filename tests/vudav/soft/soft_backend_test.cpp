/*
 * Exercises the software graphics backend through its function table: SetUp makes a 64x48 32-bit
 * back screen with Initialize before each test, and TearDown calls Terminate after it, so every
 * test draws into and reads from a fresh screen. Pixels are read back with GetScreenPixel and
 * compared on their low 24 bits. The tests cover clearing and filling a rectangle, drawing a
 * transferred image partly off screen, switching the draw target to an image and back, and the -1
 * or null results for calls that cannot succeed.
 */
#include "vudav/soft/soft_backend.h"

#include <gtest/gtest.h>

#include "vudav/image/base_image.h"

namespace {

using namespace VuDav;

class SoftBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = GetSoftGraphicsBackend();
        ASSERT_EQ(backend->Initialize(64, 48, 32), 0);
    }
    void TearDown() override { backend->Terminate(); }
    // Starts from a marker value, so a read that fails without writing also shows as a wrong
    // colour; alpha is masked off so only RGB is compared.
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t argb = 0xDEADBEEF;
        EXPECT_EQ(backend->GetScreenPixel(x, y, &argb), 0);
        return argb & 0x00FFFFFF;
    }
    const GRAPHICS_BACKEND* backend = nullptr;
};

TEST_F(SoftBackendTest, ClearsFillsAndReadsTheBackScreen) {
    EXPECT_EQ(backend->ApiType, GRAPHICS_API_TYPE_SOFTWARE);
    EXPECT_EQ(backend->IsDeviceCreated(), 1);
    ASSERT_NE(SoftBackend_GetBackScreen(), nullptr);
    EXPECT_EQ(backend->ClearDrawTarget(nullptr, 0xFF102030), 0);
    // The rectangle covers x 10..19 and y 10..11: (19,11) is filled while (20,11) keeps the clear
    // colour, so right and bottom are exclusive.
    const host::RECT r{10, 10, 20, 12};
    EXPECT_EQ(backend->FillRect(&r, 0xFFFF0000), 0);
    EXPECT_EQ(Pixel(0, 0), 0x102030u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(19, 11), 0xFF0000u);
    EXPECT_EQ(Pixel(20, 11), 0x102030u);
    std::uint32_t out = 0;
    // x 64 and y -1 both lie just outside the 64x48 screen, so each read returns -1.
    EXPECT_EQ(backend->GetScreenPixel(64, 0, &out), -1);
    EXPECT_EQ(backend->GetScreenPixel(0, -1, &out), -1);
}

TEST_F(SoftBackendTest, TransfersAnImageAndDrawsItClipped) {
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(4, 4, &source), 0);
    auto* px = static_cast<std::uint32_t*>(source.Pixels);
    for (int i = 0; i < 16; ++i) px[i] = 0xFF00FF00;
    GRAPHICS_BACKEND_IMAGE* image = backend->CreateImage(4, 4, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(backend->TransferImage(image, &source, nullptr, nullptr, 0, 0, 0), 0);
    ReleaseBaseImage(&source);

    EXPECT_EQ(backend->ClearDrawTarget(nullptr, 0), 0);
    EXPECT_EQ(backend->SetBlendMode(0, 255), 0);
    // A 4x4 image at (62,46) keeps only x 62..63 and y 46..47 on screen; (61,46) keeps the black
    // from the clear.
    EXPECT_EQ(backend->DrawImage(image, 62, 46, 0), 0);  // half off the screen
    EXPECT_EQ(Pixel(62, 46), 0x00FF00u);
    EXPECT_EQ(Pixel(63, 47), 0x00FF00u);
    EXPECT_EQ(Pixel(61, 46), 0u);

    // Drawing into an image as the target leaves the back screen alone.
    GRAPHICS_BACKEND_IMAGE* target = backend->CreateImage(8, 8, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(backend->ChangeDrawTarget(target), 0);
    EXPECT_EQ(backend->ClearDrawTarget(nullptr, 0xFF0000FF), 0);
    // The target image was cleared to blue, but after drawing returns to the back screen, (0,0)
    // still reads the black from the earlier clear.
    EXPECT_EQ(backend->ChangeDrawTarget(nullptr), 0);
    EXPECT_EQ(Pixel(0, 0), 0u);
    backend->ReleaseImage(target);
    backend->ReleaseImage(image);
}

TEST_F(SoftBackendTest, RefusesWhatItCannotMake) {
    EXPECT_EQ(backend->CreateImage(0, 4, 0), nullptr);
    EXPECT_EQ(backend->CreateImage(4, -1, 0), nullptr);
    // SetUp has already initialised the backend, so a second Initialize returns -1.
    EXPECT_EQ(backend->Initialize(8, 8, 32), -1);  // already made
    EXPECT_EQ(backend->DrawImage(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(backend->TransferImage(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), -1);
}

}  // namespace

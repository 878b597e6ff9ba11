/*
 * Checks the global graphics back-end choice and the null back end's call recorder. With nothing
 * chosen, the dispatcher answers 0 and the API type is -1. The null back end logs each entry by
 * name with four integer arguments, in call order. A device that exists blocks changing the
 * choice, and the log is a ring keeping only the newest calls. TearDown terminates any live device
 * before clearing the choice, then empties the log, so each test starts alone.
 */
#include "vudav/graphics/backend.h"

#include <gtest/gtest.h>

#include <string>

#include "vudav/graphics/null_backend.h"

namespace {

using namespace VuDav;

// Leaves no back end chosen, whatever the test did.
class BackendTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Terminate must come first: SetGraphicsBackend refuses to change the choice while the
        // device exists, as ChoiceIsRefusedWhileTheDeviceExists shows.
        if (const GRAPHICS_BACKEND* b = GetGraphicsBackend(); b && b->IsDeviceCreated()) b->Terminate();
        SetGraphicsBackend(nullptr);
        NullGraphicsBackend_ClearCalls();
    }
};

TEST_F(BackendTest, NoBackendAnswersZeroAndTypeMinusOne) {
    ASSERT_EQ(SetGraphicsBackend(nullptr), 0);
    EXPECT_EQ(GetGraphicsApiType(), -1);
    EXPECT_EQ(CallGraphicsBackend(&GRAPHICS_BACKEND::SetBlendMode, 1, 128), 0);
}

TEST_F(BackendTest, NullBackendRecordsCallsInOrder) {
    const GRAPHICS_BACKEND* null = GetNullGraphicsBackend();
    ASSERT_EQ(SetGraphicsBackend(null), 0);
    EXPECT_EQ(GetGraphicsApiType(), GRAPHICS_API_TYPE_NULL);
    // Cleared after choosing, so the expected list below starts at Initialize.
    NullGraphicsBackend_ClearCalls();

    ASSERT_EQ(null->Initialize(640, 480, 32), 0);
    GRAPHICS_BACKEND_IMAGE* image = null->CreateImage(16, 8, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CallGraphicsBackend(&GRAPHICS_BACKEND::SetBlendMode, 1, 128), 0);
    EXPECT_EQ(null->DrawImage(image, 3, 4, 1), 0);
    EXPECT_EQ(null->Present(), 0);
    null->ReleaseImage(image);

    // Unused argument slots read 0; the image from CreateImage shows up as 1, in CreateImage's
    // fourth slot and as the first argument of DrawImage and ReleaseImage.
    const struct {
        const char* name;
        std::int64_t args[4];
    } expected[] = {
        {"Initialize", {640, 480, 32, 0}},
        {"CreateImage", {16, 8, 1, 1}},
        {"SetBlendMode", {1, 128, 0, 0}},
        {"DrawImage", {1, 3, 4, 1}},
        {"Present", {0, 0, 0, 0}},
        {"ReleaseImage", {1, 0, 0, 0}},
    };
    ASSERT_EQ(NullGraphicsBackend_CallCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(i);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->Name), expected[i].name) << i;
        for (int a = 0; a < 4; ++a) EXPECT_EQ(call->Args[a], expected[i].args[a]) << expected[i].name << " arg " << a;
    }
    // Asking one past the last recorded call yields null.
    EXPECT_EQ(NullGraphicsBackend_Call(std::size(expected)), nullptr);
}

TEST_F(BackendTest, ChoiceIsRefusedWhileTheDeviceExists) {
    const GRAPHICS_BACKEND* null = GetNullGraphicsBackend();
    ASSERT_EQ(SetGraphicsBackend(null), 0);
    ASSERT_EQ(null->Initialize(32, 32, 32), 0);
    EXPECT_EQ(SetGraphicsBackend(nullptr), -1);
    EXPECT_EQ(GetGraphicsBackend(), null);
    null->Terminate();
    EXPECT_EQ(SetGraphicsBackend(nullptr), 0);
}

TEST_F(BackendTest, RingKeepsTheMostRecentCalls) {
    const GRAPHICS_BACKEND* null = GetNullGraphicsBackend();
    NullGraphicsBackend_ClearCalls();
    // 3000 calls overflow the 1024-entry ring: the oldest kept is call 3000 - 1024 = 1976, whose
    // second argument is 1976, and the newest is 2999.
    for (int i = 0; i < 3000; ++i) null->SetBlendMode(0, i);
    ASSERT_EQ(NullGraphicsBackend_CallCount(), 1024u);
    EXPECT_EQ(NullGraphicsBackend_Call(0)->Args[1], 3000 - 1024);
    EXPECT_EQ(NullGraphicsBackend_Call(1023)->Args[1], 2999);
}

}  // namespace

// A fixture for tests of the library's Windows-function table: each test
// starts with, and leaves, the table loaded from a host with nothing
// withheld, so a test that withholds an export cannot leak into the next.
#pragma once
#include <gtest/gtest.h>

#include "host/testing.h"
#include "vudav/base/win_api.h"

namespace test_support {

class FreshWinApiTable : public ::testing::Test {
protected:
    void SetUp() override { Reload(); }
    void TearDown() override {
        host::ResetWithheld();
        Reload();
    }
    static void Reload() {
        VuDav::UnloadWinApiTable();
        VuDav::LoadWinApiTable();
    }
};

}  // namespace test_support

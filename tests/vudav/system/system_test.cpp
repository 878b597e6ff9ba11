#include "vudav/system/system.h"

#include <gtest/gtest.h>

namespace {

using namespace VuDav;

TEST(LibrarySystem, StartsRunsFramesAndEndsOnce) {
    EXPECT_EQ(ProcessLibraryMessagesCore(), -1);  // not started
    ASSERT_EQ(InitLibraryCore(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 1);
    EXPECT_EQ(InitLibraryCore(), 0);  // a second start changes nothing
    EXPECT_EQ(ProcessLibraryMessagesCore(), 0);
    EXPECT_EQ(EndLibraryCore(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 0);
    EXPECT_EQ(EndLibraryCore(), 0);
    EXPECT_EQ(ProcessLibraryMessagesCore(), -1);
}

}  // namespace

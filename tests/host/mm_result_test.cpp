// The joystick and compression-manager headers share one set of multimedia
// result codes, so a file (or a unity batch) may include both.
#include <gtest/gtest.h>

#include <type_traits>

#include "host/acm/acm.h"
#include "host/pad/pad.h"

namespace {

TEST(MmResult, JoystickAndCompressionHeadersShareOneDefinition) {
    static_assert(std::is_same_v<host::MMRESULT, host::UINT>);
    // Both services refuse a bad parameter with the same code.
    EXPECT_EQ(host::MMSYSERR_INVALPARAM, 11u);
    EXPECT_EQ(host::MMSYSERR_NOERROR, 0u);
    EXPECT_EQ(host::JOYERR_PARMS, 165u);
    EXPECT_EQ(host::ACMERR_NOTPOSSIBLE, 512u);
}

}  // namespace

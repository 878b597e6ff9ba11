// The pictures read where the running command is from the interpreter's
// recorded location: ShownBy of a show and the watch line of a delayed call.
#include <gtest/gtest.h>

#include "runtime/core/globals.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_range.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

TEST(PictureLocation, ShowsAndWatchLinesNameTheRecordedCommand) {
    test_support::RuntimeGlobalsGuard globals;
    RecordedEventId = 8;
    RecordedCommonId = -1;
    RecordedLine = 21;
    const std::array<std::int32_t, 4> at = PictureEventLocation();
    EXPECT_EQ(at[1], 8);
    EXPECT_EQ(at[2], -1);
    EXPECT_EQ(at[3], 21);

    DebugWindowOpen = 1;
    PictureWatchList[4] = 1;
    Picture_State p;
    p.Number = 4;
    RecordedEventId = -1;
    RecordedCommonId = 30;
    RecordedLine = 2;
    const std::string line = BuildPictureWatchLine(p, kWatchMove);
    // The same tag the interpreter's own watch lines carry.
    const std::size_t tag = line.find(" -->[");
    ASSERT_NE(tag, std::string::npos) << line;
    EXPECT_EQ(line.substr(tag), RecordedLocationTag());
}

}  // namespace

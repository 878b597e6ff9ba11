// The sound side's place in start-up: the recorded processor count decides
// the processing thread, whose stop keeps the message pump running.
#include <gtest/gtest.h>

#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
#include "vudav/system/sound_startup.h"
#include "vudav/system/system_internal.h"

namespace {

using namespace VuDav;

TEST(LibrarySound, StartsWithTheRecordedProcessorCountAndEnds) {
    test_support::TempDir dir("vdsysound");
    CloseLogFile();
    SetLogFolder(dir.Path16().c_str());
    host::SetAudioPullSink(true);
    const int saved = SystemState.processorCount;
    for (int count : {1, 2}) {
        SystemState.processorCount = count;
        ASSERT_EQ(StartLibrarySound(), 0);
        EXPECT_EQ(IsSoundOutputReady(), 1);
        EXPECT_EQ(SoundProcessThreadState().Thread != nullptr, count > 1);
        EXPECT_EQ(EndLibrarySound(), 0);
        EXPECT_EQ(IsSoundOutputReady(), 0);
        EXPECT_EQ(SoundProcessThreadState().Thread, nullptr);
    }
    SystemState.processorCount = saved;
    host::SetAudioPullSink(false);
    CloseLogFile();
    SetLogFolder(u"");
}

}  // namespace

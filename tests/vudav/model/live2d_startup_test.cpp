// The Live2D service's own start and end, apart from the library: a fake
// core registered with the host, a device type set by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/memory_testing.h"
#include "vudav/graphics/platform.h"
#include "vudav/live2d/live2d.h"
#include "vudav/live2d/live2d_internal.h"
#include "writers/archive_writer.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace {

using namespace VuDav;

// Empty function whose address is given for every core export, so resolving each export finds
// something callable.
void Fake() {}

// Fixture that runs each test in a temporary current directory with the log written there, a core
// module registered as Live2DCubismCore.dll, and the device type set to Direct3D 9.
class Live2DService : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        SetLogFolder(Root16().c_str());
        // One entry per name in kLive2DCoreExports, each pointing at Fake.
        for (const LIVE2D_CORE_EXPORT& e : kLive2DCoreExports) exports_.push_back({e.Export, host::Export(&Fake)});
        host::RegisterModuleForTesting("Live2DCubismCore.dll", exports_);
        // The global device type is saved so TearDown can put it back for later tests.
        keptApi_ = GRAPHICS_API_TYPE;
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D9;
    }
    void TearDown() override {
        // Allocation failures are switched off before TerminateLive2DSystem, so the clean-up is
        // not hit by a failing allocation.
        SetFailingAllocationForTesting(0);
        TerminateLive2DSystem();
        GRAPHICS_API_TYPE = keptApi_;
        host::UnregisterModuleForTesting("Live2DCubismCore.dll");
        // The log is closed before its folder setting is cleared and the temporary directory goes
        // away.
        CloseLogFile();
        SetLogFolder(u"");
        CurrentDirTest::TearDown();
    }
    std::vector<host::ModuleExport> exports_;
    int keptApi_ = 0;
};

TEST_F(Live2DService, StartsAndEndsCleanly) {
    const int before = GetAllocationCount();
    ASSERT_EQ(InitializeLive2DSystem(), 0);
    EXPECT_EQ(InitializeLive2DSystem(), 0);  // once started, nothing more
    EXPECT_NE(Live2DSystemState.IdTable, nullptr);
    EXPECT_NE(Live2DFrameworkStatics.ErrorValue, nullptr);
    // A model handle made after the start; its entry shows the defaults the handle type gives, 1.0
    // and -1.
    const int model = CreateHandle(HANDLE_TYPE_LIVE2D_MODEL, 0, -1);
    ASSERT_GE(model, 0);
    auto* entry = reinterpret_cast<LIVE2D_MODEL*>(GetHandleEntry(model));
    EXPECT_EQ(entry->Setting3, 1.0f);
    EXPECT_EQ(entry->Setting6, -1);
    // A framework object is hung on the model so that termination has to free it; the allocation
    // count returning to its starting value shows that it did.
    entry->FrameworkModel = NewLive2DObject<D_CubismFrameworkObject>();
    EXPECT_EQ(TerminateLive2DSystem(), 0);
    // Terminating a second time is allowed, and that call also returns 0.
    EXPECT_EQ(TerminateLive2DSystem(), 0);
    EXPECT_EQ(GetAllocationCount(), before);
    // Termination drops every reference to the core module.
    EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
}

// Memory running out at any step of the start: the start goes on or gives
// up, and its end leaves nothing behind.
TEST_F(Live2DService, AnAllocationFailingAtAnyStepLeavesNothing) {
    const int before = GetAllocationCount();
    // Allocations 1 to 40 are failed in turn; the start's result is not checked, because a failure
    // late enough may still let it succeed.
    for (int nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        SetFailingAllocationForTesting(nth);
        InitializeLive2DSystem();
        // Cleared before terminating, so the clean-up runs with working allocation.
        SetFailingAllocationForTesting(0);
        EXPECT_EQ(TerminateLive2DSystem(), 0);
        EXPECT_EQ(GetAllocationCount(), before);
        EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
    }
}

// A pack is decoded in place the first time; later set-ups unpack the
// decoded bytes straight away and open the same archive.
TEST_F(Live2DService, APackIsDecodedOnlyOnce) {
    writers::ArchiveWriter archive;
    // A one-file archive, LZ-packed and then turned into Base64 text, the form
    // SetupLive2DShaderPack takes.
    archive.AddFile("Normal.ps", "body", 4);
    const std::vector<std::uint8_t> bytes = archive.Build();
    const std::vector<std::uint8_t> packed = writers::EncodeLz(bytes.data(), bytes.size());
    std::string text = writers::EncodeBase64Text(packed.data(), static_cast<std::uint32_t>(packed.size()));
    int decoded = 0;
    // Three rounds: the first decodes the text, and the later two find the flag already set and
    // unpack the bytes already in the buffer.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(SetupLive2DShaderPack(&decoded, text.data()), 0);
        EXPECT_EQ(decoded, 1);
        // After decoding, the text buffer itself begins with the packed bytes, which is why it is
        // passed as writable data.
        EXPECT_EQ(std::memcmp(text.data(), packed.data(), packed.size()), 0);
        EXPECT_EQ(Live2DSystemState.ShaderArchiveOpen, 1);
        std::uint32_t position = 0, size = 0;
        EXPECT_EQ(FindArchiveFileLocation(&Live2DSystemState.ShaderArchive, CHARCODE_ASCII, "Normal.ps", &position,
                                          &size),
                  0);
        EXPECT_EQ(size, 4u);
        // Terminating closes the archive, so each round opens it again from the same buffer.
        EXPECT_EQ(TerminateLive2DSystem(), 0);
    }
}

// Converts UTF-16 to UTF-8 for matching log lines: units below 0x80 stay one byte and every other
// unit becomes three bytes; the texts passed here hold only ASCII and characters that take three
// bytes in UTF-8.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text) {
        const char32_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A core lacking any one export: one line naming it with its tabs, no
// Live2D, and the module freed again at the end.
TEST_F(Live2DService, ACoreLackingAnyExportNamesTheFirstMissing) {
    // One round per core export, each withholding only that export.
    for (int missing = 0; missing < kLive2DCoreApiCount; ++missing) {
        const LIVE2D_CORE_EXPORT& e = kLive2DCoreExports[missing];
        SCOPED_TRACE(e.Export);
        host::WithholdExport("Live2DCubismCore.dll", e.Export);
        // The start fails, the service stays uninitialized, and the partly loaded module is
        // released.
        EXPECT_EQ(InitializeLive2DSystem(), -1);
        EXPECT_EQ(Live2DSystemState.Initialized, 0);
        EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
        // The export is given back, so the next round lacks only its own.
        host::WithholdExport("Live2DCubismCore.dll", e.Export, false);
        // The log is closed so that Get can read the whole file.
        CloseLogFile();
        const std::string log = Get("Log.txt");
        // The expected line is the fixed prefix, the export's log name, its own count of tab
        // characters, and then the message.
        const std::string line = "Error : Live2D API " + std::string(e.LogName) + std::string(e.Tabs, '\t') +
                                 Utf8(u"を取得できませんでした");
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("Error : Live2D API"), log.rfind("Error : Live2D API"));  // only the first missing
        // The log is removed, so the next round's single-line check sees only its own output.
        std::remove((root_ + "/Log.txt").c_str());
    }
}

// Set paths of any text: a failure to load, logged, never a crash.
TEST_F(Live2DService, SetPathsOfAnyTextOnlyFailToLoad) {
    // Paths tried: one 1000 characters long, one with a high surrogate lacking its low half
    // followed by two lone low halves, a network-style path climbing with .., and a bare dot.
    std::u16string longPath(1000, u'a');
    const char16_t broken[] = {u'C', u':', u'\\', 0xD800, u'x', 0xDC00, 0xDC00, 0};
    for (const char16_t* path : {longPath.c_str(), broken, u"\\\\server\\share\\..\\..\\x.dll", u"."}) {
        SetLive2DCoreLibraryPathForTesting(path);
        EXPECT_EQ(InitializeLive2DSystem(), -1);
        // Terminating after a failed start still returns 0.
        EXPECT_EQ(TerminateLive2DSystem(), 0);
    }
    SetLive2DCoreLibraryPathForTesting(nullptr);
    CloseLogFile();
    // The log carries the load-failure message naming the module.
    EXPECT_NE(Get("Log.txt").find(Utf8(u"Live2DCubismCore.dll の読み込みに失敗しました")), std::string::npos);
}

TEST_F(Live2DService, TheSoftwareRendererHasNoPack) {
    // With the software device type the start fails, no module reference is left, and the Live2D
    // model handle type is never set up.
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    EXPECT_EQ(InitializeLive2DSystem(), -1);
    EXPECT_EQ(Live2DSystemState.Initialized, 0);
    EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_LIVE2D_MODEL);
    // Passes whether the table is missing or is present but not initialized.
    EXPECT_FALSE(t && t->Initialized);
}

}  // namespace

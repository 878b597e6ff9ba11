// Guards for library-wide settings: each saves a setting when made and puts
// it back when the scope ends, so a test that changes one cannot leak the
// change into the tests after it, whatever path it leaves by.
#pragma once
#include <string>

#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/archive_fs_internal.h"
#include "vudav/graphics/graphics_system.h"

namespace test_support {

// The char code of the library's narrow texts. The code in effect is saved
// (set up from the defaults when none was set): putting back "none" would
// leave the charset index of the code set meanwhile.
class CharCodeGuard {
public:
    CharCodeGuard() : saved_(VuDav::CurrentCharCode()) {}
    explicit CharCodeGuard(VuDav::CHARCODE_FORMAT charCode) : CharCodeGuard() { VuDav::SetCharCharcode(charCode); }
    ~CharCodeGuard() { VuDav::SetCharCharcode(saved_); }
    CharCodeGuard(const CharCodeGuard&) = delete;
    CharCodeGuard& operator=(const CharCodeGuard&) = delete;

private:
    VuDav::CHARCODE_FORMAT saved_;
};

// Whether loaders queue their work on the async-load threads.
class AsyncLoadFlagGuard {
public:
    AsyncLoadFlagGuard() : saved_(VuDav::IsASyncLoadEnabled()) {}
    explicit AsyncLoadFlagGuard(int flag) : AsyncLoadFlagGuard() { VuDav::SetUseASyncLoadFlag(flag); }
    ~AsyncLoadFlagGuard() { VuDav::SetUseASyncLoadFlag(saved_); }
    AsyncLoadFlagGuard(const AsyncLoadFlagGuard&) = delete;
    AsyncLoadFlagGuard& operator=(const AsyncLoadFlagGuard&) = delete;

private:
    int saved_;
};

// The archive extension, key string and lookup order together.
class ArchiveSettingsGuard {
public:
    ArchiveSettingsGuard()
        : extension_(VuDav::GetArchiveDirExtension()), order_(VuDav::GetArchiveLookupOrder()) {
        keySet_ = VuDav::CopyArchiveKeyString(key_, sizeof key_);
    }
    ~ArchiveSettingsGuard() {
        VuDav::SetArchiveDirExtension(extension_.c_str());
        VuDav::SetArchiveKeyString(keySet_ ? key_ : nullptr);
        VuDav::SetArchiveLookupOrder(order_);
    }
    ArchiveSettingsGuard(const ArchiveSettingsGuard&) = delete;
    ArchiveSettingsGuard& operator=(const ArchiveSettingsGuard&) = delete;

private:
    std::u16string extension_;
    int order_;
    char key_[128] = {};
    int keySet_ = 0;
};

// The back-end requests (which device start-up tries, and whether one was
// named): they outlast the library's end, so a test that asks for a device
// would choose for every start after it.
class GraphicsRequestsGuard {
public:
    GraphicsRequestsGuard() : saved_(VuDav::GetGraphicsRequestsForTesting()) {}
    ~GraphicsRequestsGuard() { VuDav::SetGraphicsRequestsForTesting(saved_); }
    GraphicsRequestsGuard(const GraphicsRequestsGuard&) = delete;
    GraphicsRequestsGuard& operator=(const GraphicsRequestsGuard&) = delete;

private:
    VuDav::GRAPHICS_REQUESTS saved_;
};

}  // namespace test_support

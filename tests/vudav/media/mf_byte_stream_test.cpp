// The byte stream over library streams, with a fake "Mfplat.dll" of the
// test's own giving the framework's result objects; and the framework's
// once-per-run start-up over the same fake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/module.h"
#include "host/testing.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/media/media_foundation.h"
#include "vudav/media/mf_byte_stream.h"

namespace {

using namespace VuDav;

// ---- The fake module -------------------------------------------------------
class FakeAsyncResult final : public IMFAsyncResult {
public:
    // A result that holds its callback and state and starts with one reference; Release deletes it
    // at zero, so the reference the creator returns owns it.
    FakeAsyncResult(IMFAsyncCallback* cb, host::IUnknown* st) : callback(cb), state(st) {}
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return ++refs; }
    host::ULONG Release() override {
        const host::ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    // Hands out the stored state without adding a reference.
    host::HRESULT GetState(host::IUnknown** s) override {
        *s = state;
        return host::S_OK;
    }
    host::HRESULT GetStatus() override { return host::S_OK; }
    host::HRESULT SetStatus(host::HRESULT) override { return host::S_OK; }
    host::HRESULT GetObject(host::IUnknown** o) override {
        *o = nullptr;
        return host::E_POINTER;
    }
    host::IUnknown* GetStateNoAddRef() override { return state; }
    IMFAsyncCallback* callback;
    host::IUnknown* state;
    std::atomic<host::ULONG> refs{1};
};

std::atomic<int> g_fakeStartups{0};
std::atomic<host::HRESULT> g_fakeStartupAnswer{host::S_OK};
std::atomic<int> g_fakeAttributeStores{0};

// The store itself is the host's: it needs no decoding library.
host::HRESULT FakeMFCreateAttributes(host::IMFAttributes** out, std::uint32_t size) {
    ++g_fakeAttributeStores;
    return host::MFCreateAttributes(out, size);
}
// The new result carries one reference, which passes to the caller.
host::HRESULT FakeMFCreateAsyncResult(host::IUnknown*, IMFAsyncCallback* callback, host::IUnknown* state,
                                      IMFAsyncResult** out) {
    *out = new FakeAsyncResult(callback, state);
    return host::S_OK;
}
// Calls the callback at once on the calling thread, with no queue; the result must have come from
// FakeMFCreateAsyncResult, since it is cast without a check.
host::HRESULT FakeMFInvokeCallback(IMFAsyncResult* result) {
    return static_cast<FakeAsyncResult*>(result)->callback->Invoke(result);
}
// Counts the calls and answers whatever g_fakeStartupAnswer holds, so a test can make start-up
// fail.
host::HRESULT FakeMFStartup(host::DWORD, host::DWORD) {
    ++g_fakeStartups;
    return g_fakeStartupAnswer.load();
}
host::HRESULT FakeMFShutdown() { return host::S_OK; }

// Registered under "Mfplat.dll" in SetUp; LoadWinApiTable resolves its entries by these names.
const host::ModuleExport kFakeMfplat[] = {
    {"MFCreateAttributes", host::Export(&FakeMFCreateAttributes)},
    {"MFCreateAsyncResult", host::Export(&FakeMFCreateAsyncResult)},
    {"MFInvokeCallback", host::Export(&FakeMFInvokeCallback)},
    {"MFStartup", host::Export(&FakeMFStartup)},
    {"MFShutdown", host::Export(&FakeMFShutdown)},
};

// A callback that notes when the worker has read.
class ReadDone final : public IMFAsyncCallback {
public:
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }
    host::HRESULT GetParameters(host::DWORD*, host::DWORD*) override { return MEDIA_E_NOTIMPL; }
    // Keeps the result handed over, for the later EndRead, and counts the call.
    host::HRESULT Invoke(IMFAsyncResult* result) override {
        last = result;
        ++calls;
        return host::S_OK;
    }
    // Polls every millisecond for up to 5000 tries; calls add up across reads, so n is the total
    // number of reads finished so far.
    bool WaitFor(int n) {
        for (int i = 0; i < 5000 && calls.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return calls.load() >= n;
    }
    std::atomic<IMFAsyncResult*> last{nullptr};
    std::atomic<int> calls{0};
};

class MfByteStream : public ::testing::Test {
protected:
    // The module must be registered before the table reloads, and the table is unloaded first so
    // pointers resolved by earlier tests are replaced by the fakes.
    void SetUp() override {
        host::RegisterModuleForTesting("Mfplat.dll", kFakeMfplat);
        UnloadWinApiTable();
        LoadWinApiTable();
        ASSERT_NE(WinAPIData.MFCreateAsyncResult, nullptr);
        image_.resize(5000);
        // A varying byte pattern, so a read taken from the wrong offset fails the memcmp.
        for (std::size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<std::uint8_t>(i * 11 + 3);
        memory_ = OpenMemStream(image_.data(), static_cast<std::uint32_t>(image_.size()));
        source_.Callbacks = *GetMemStreamCallbacks();
        source_.Data = reinterpret_cast<STREAM_DATA>(memory_);
    }
    // Undoes SetUp and reloads the table without the fake, so later tests do not resolve to these
    // functions.
    void TearDown() override {
        CloseMemStream(reinterpret_cast<STREAM_DATA>(memory_));
        host::UnregisterModuleForTesting("Mfplat.dll");
        UnloadWinApiTable();
        LoadWinApiTable();
    }
    // The length passed in matches the 5000-byte image, and Initialize must succeed before the
    // stream is used.
    D_SoundConvertMFByteStream* Make() {
        D_SoundConvertMFByteStream* s = NewSoundConvertMFByteStream(&source_, 5000, 0);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->Initialize(), host::S_OK);
        return s;
    }
    std::vector<std::uint8_t> image_;
    MEMORY_STREAM* memory_ = nullptr;
    MF_BYTE_STREAM_SOURCE source_{};
};

TEST_F(MfByteStream, InterfacesPositionsAndEnds) {
    const int blocks = GetAllocationCount();
    D_SoundConvertMFByteStream* s = Make();
    host::DWORD caps = 0;
    EXPECT_EQ(s->GetCapabilities(&caps), host::S_OK);
    EXPECT_EQ(caps, 5u);
    std::uint64_t length = 0;
    EXPECT_EQ(s->GetLength(&length), host::S_OK);
    EXPECT_EQ(length, 5000u);
    // out starts non-null so the check below proves a refused query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(host::IID_IUnknown, &out), host::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IMFByteStream, nullptr), host::E_INVALIDARG);
    ASSERT_EQ(s->QueryInterface(IID_IMFByteStream, &out), host::S_OK);
    EXPECT_EQ(out, static_cast<IMFByteStream*>(s));
    // The successful query added a reference; releasing it brings the count back to 1.
    EXPECT_EQ(s->Release(), 1u);
    ASSERT_EQ(s->QueryInterface(IID_IMFAttributes, &out), host::S_OK);
    static_cast<host::IUnknown*>(out)->Release();
    // Seeks: origin 2 refused with the position kept.
    std::uint64_t at = 0;
    EXPECT_EQ(s->Seek(MF_SEEK_BEGIN, 4000, 0, &at), host::S_OK);
    EXPECT_EQ(at, 4000u);
    // Origin 2 is refused, and the next query shows the position unchanged at 4000.
    EXPECT_EQ(s->Seek(2, 0, 0, &at), host::E_INVALIDARG);
    EXPECT_EQ(s->GetCurrentPosition(&at), host::S_OK);
    EXPECT_EQ(at, 4000u);
    // Relative to the current position: 4000 + 500 = 4500.
    EXPECT_EQ(s->Seek(MF_SEEK_CURRENT, 500, 0, &at), host::S_OK);
    EXPECT_EQ(at, 4500u);
    host::BOOL end = 1;
    EXPECT_EQ(s->IsEndOfStream(&end), host::S_OK);
    EXPECT_EQ(end, 0);
    // Position 5000 equals the length, so the stream reports its end.
    EXPECT_EQ(s->SetCurrentPosition(5000), host::S_OK);
    EXPECT_EQ(s->IsEndOfStream(&end), host::S_OK);
    EXPECT_EQ(end, 1);
    // Synchronous reads.
    s->SetCurrentPosition(10);
    std::uint8_t buffer[100];
    host::ULONG got = 0;
    ASSERT_EQ(s->Read(buffer, 100, &got), host::S_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(std::memcmp(buffer, image_.data() + 10, 100), 0);
    // Not supported.
    EXPECT_EQ(s->SetLength(1), MEDIA_E_NOTIMPL);
    EXPECT_EQ(s->Write(buffer, 1, &got), MEDIA_E_NOTIMPL);
    EXPECT_EQ(s->BeginWrite(buffer, 1, nullptr, nullptr), MEDIA_E_NOTIMPL);
    EXPECT_EQ(s->EndWrite(nullptr, &got), MEDIA_E_NOTIMPL);
    EXPECT_EQ(s->Flush(), MEDIA_E_NOTIMPL);
    // Close twice: the second finds no worker.
    EXPECT_EQ(s->Close(), host::S_OK);
    EXPECT_EQ(s->Close(), host::S_OK);
    // The last reference goes, and the allocation count shows the stream and its worker freed.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(GetAllocationCount(), blocks);
}

TEST_F(MfByteStream, AsynchronousReadsThroughTheWorkerAndTheirRefusals) {
    D_SoundConvertMFByteStream* s = Make();
    ReadDone done;
    std::vector<std::uint8_t> buffer(300);
    s->SetCurrentPosition(1000);
    ASSERT_EQ(s->BeginRead(buffer.data(), 300, &done, nullptr), host::S_OK);
    // While it is pending: a second BeginRead and a synchronous read fail, a
    // seek answers S_OK without moving.
    std::uint8_t other[4];
    host::ULONG got = 0;
    // While a read is pending, a second BeginRead and a synchronous Read both fail.
    EXPECT_EQ(s->BeginRead(other, 4, &done, nullptr), host::E_FAIL);
    EXPECT_EQ(s->Read(other, 4, &got), host::E_FAIL);
    ASSERT_TRUE(done.WaitFor(1));
    std::uint64_t at = 0;
    // A seek during the read answers S_OK but does not move the position: it stays where the read
    // was asked, at 1000.
    EXPECT_EQ(s->Seek(MF_SEEK_BEGIN, 0, 0, &at), host::S_OK);
    EXPECT_EQ(s->GetCurrentPosition(&at), host::S_OK);
    EXPECT_EQ(at, 1000u);  // the position the read was asked at
    // An EndRead with another result fails and leaves the read pending.
    FakeAsyncResult stranger(&done, nullptr);
    EXPECT_EQ(s->EndRead(&stranger, &got), host::E_FAIL);
    EXPECT_EQ(s->ReadPending(), 1);
    // EndRead needs the very result the worker passed to Invoke.
    ASSERT_EQ(s->EndRead(done.last.load(), &got), host::S_OK);
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(std::memcmp(buffer.data(), image_.data() + 1000, 300), 0);
    EXPECT_EQ(s->ReadPending(), 0);
    // The read is already ended, so ending it again fails.
    EXPECT_EQ(s->EndRead(done.last.load(), &got), host::E_FAIL);
    EXPECT_EQ(s->GetCurrentPosition(&at), host::S_OK);
    // The position advances by the bytes read: 1000 + 300 = 1300.
    EXPECT_EQ(at, 1300u);
    // A read past the end gives what there is.
    s->SetCurrentPosition(4900);
    ASSERT_EQ(s->BeginRead(buffer.data(), 300, &done, nullptr), host::S_OK);
    ASSERT_TRUE(done.WaitFor(2));
    ASSERT_EQ(s->EndRead(done.last.load(), &got), host::S_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(s->Release(), 0u);
}

// One thread runs 300 full asynchronous reads while a second keeps querying, reading and seeking;
// all 300 must end in success.
TEST_F(MfByteStream, ReadsSeeksAndQueriesFromThreeThreadsStress) {
    D_SoundConvertMFByteStream* s = Make();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread reader([&] {
        ReadDone done;
        std::vector<std::uint8_t> buffer(257);
        for (int i = 0; i < 300; ++i) {
            // Starting offsets stay below 4800 through the modulo.
            s->SetCurrentPosition(static_cast<std::uint64_t>((i * 37) % 4800));
            if (s->BeginRead(buffer.data(), 257, &done, nullptr) != host::S_OK) continue;
            if (!done.WaitFor(i + 1)) break;
            host::ULONG got = 0;
            if (s->EndRead(done.last.load(), &got) == host::S_OK) ++rounds;
        }
        stop = true;
    });
    std::thread poker([&] {
        std::uint8_t b[8];
        // Synchronous reads and seeks land while reads are pending, giving the refusal paths
        // traffic alongside the reads.
        while (!stop) {
            std::uint64_t at = 0;
            host::BOOL end = 0;
            host::ULONG got = 0;
            s->GetCurrentPosition(&at);
            s->IsEndOfStream(&end);
            s->Read(b, 8, &got);
            s->Seek(MF_SEEK_CURRENT, 0, 0, &at);
        }
    });
    reader.join();
    poker.join();
    EXPECT_EQ(rounds.load(), 300);
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(MfByteStream, TheFrameworkStartsOncePerRunAndShutsDown) {
    // Shut down first so the started flag is clear whatever earlier tests did.
    ShutdownMediaFoundation();
    g_fakeStartups = 0;
    g_fakeStartupAnswer = host::E_FAIL;
    // The first call passes on the failure yet still sets the started flag.
    EXPECT_EQ(StartMediaFoundationOnce(), host::E_FAIL);
    EXPECT_EQ(GetMediaFoundationStartedFlag(), 1);
    // A later call answers S_OK without calling MFStartup again, so the start-up count stays at 1.
    EXPECT_EQ(StartMediaFoundationOnce(), host::S_OK);  // not tried again
    EXPECT_EQ(g_fakeStartups.load(), 1);
    // Shutting down returns 0 and clears the flag, so a later call would try again.
    EXPECT_EQ(ShutdownMediaFoundation(), 0);
    EXPECT_EQ(GetMediaFoundationStartedFlag(), 0);
    // Restore a succeeding answer so later tests start normally.
    g_fakeStartupAnswer = host::S_OK;
    // The fake has no reader module: neither reader path counts as present.
    EXPECT_EQ(HasMediaFoundationMovieEntryPoints(), 0);
    EXPECT_EQ(HasMediaFoundationSoundEntryPoints(), 0);
}

}  // namespace

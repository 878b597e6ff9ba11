// A media sample over bytes it owns, for feeding a renderer by hand: no
// times, no media type, never a sync-point question it cannot answer, and
// references that do not count. Shared by the renderer's tests and its fuzz
// target.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vudav/media/media_types.h"

namespace test_support {

class ByteMediaSample final : public VuDav::IMediaSample {
public:
    explicit ByteMediaSample(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }
    host::HRESULT GetPointer(std::uint8_t** b) override {
        *b = data.empty() ? nullptr : data.data();
        return host::S_OK;
    }
    long GetSize() override { return static_cast<long>(data.size()); }
    host::HRESULT GetTime(VuDav::REFERENCE_TIME*, VuDav::REFERENCE_TIME*) override { return host::E_FAIL; }
    host::HRESULT SetTime(VuDav::REFERENCE_TIME*, VuDav::REFERENCE_TIME*) override { return host::S_OK; }
    host::HRESULT IsSyncPoint() override { return host::S_OK; }
    host::HRESULT SetSyncPoint(host::BOOL) override { return host::S_OK; }
    host::HRESULT IsPreroll() override { return host::S_FALSE; }
    host::HRESULT SetPreroll(host::BOOL) override { return host::S_OK; }
    long GetActualDataLength() override { return static_cast<long>(data.size()); }
    host::HRESULT SetActualDataLength(long) override { return host::S_OK; }
    host::HRESULT GetMediaType(VuDav::AM_MEDIA_TYPE** t) override {
        *t = nullptr;
        return host::S_FALSE;
    }
    host::HRESULT SetMediaType(VuDav::AM_MEDIA_TYPE*) override { return host::S_OK; }
    host::HRESULT IsDiscontinuity() override { return host::S_FALSE; }
    host::HRESULT SetDiscontinuity(host::BOOL) override { return host::S_OK; }
    host::HRESULT GetMediaTime(std::int64_t*, std::int64_t*) override { return host::E_FAIL; }
    host::HRESULT SetMediaTime(std::int64_t*, std::int64_t*) override { return host::S_OK; }
    std::vector<std::uint8_t> data;
};

}  // namespace test_support

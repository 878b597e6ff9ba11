// The memory stream and source, the sample grabber with its input pin and
// delivery-buffer allocator, the pin finder, id comparison and the WAV
// writer's header, with the edge cases of each.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "host/testing.h"
#include "vudav/base/memory.h"
#include "vudav/media/mem_stream.h"
#include "vudav/media/sample_grabber.h"

namespace {

using namespace VuDav;

// The fake clock counts nanoseconds and starts at 5 seconds; the tests move it only through
// AdvanceMs, so every rate figure below is exact.
std::atomic<std::int64_t> g_streamClockNs{5'000'000'000};
// Installed as the host's virtual clock by the fixture, so the memory stream reads this atomic in
// place of real time.
std::int64_t StreamClock() { return g_streamClockNs.load(); }

// SetUp installs the fake clock and TearDown passes nullptr, so the fake clock is in place only
// for the tests built on this fixture.
class MemStreamClock : public ::testing::Test {
protected:
    void SetUp() override { host::SetVirtualClock(&StreamClock); }
    void TearDown() override { host::SetVirtualClock(nullptr); }
    // Converts milliseconds to the clock's nanoseconds: AdvanceMs(5) adds 5,000,000.
    static void AdvanceMs(std::int64_t ms) { g_streamClockNs += ms * 1'000'000; }
};

TEST_F(MemStreamClock, RatesReadsPointersAndEnds) {
    std::vector<std::uint8_t> image(1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    // The rate works out in bytes per millisecond (see the slow stream below: rate 10 over 5 ms
    // gives 50), so 0xFFFFFFFF lets the whole image through after any elapsed time.
    D_CMemStream* all = NewMemStream(image.data(), 1000, 0xFFFFFFFFu);
    ASSERT_NE(all, nullptr);
    std::int64_t available = -1;
    EXPECT_EQ(all->Size(&available), 1000);
    // No time has passed since creation, so nothing is available yet even though the total size is
    // already 1000.
    EXPECT_EQ(available, 0);
    AdvanceMs(1);
    EXPECT_EQ(all->Size(&available), 1000);
    // One millisecond at the maximum rate is far beyond 1000, so the available count is capped at
    // the image length.
    EXPECT_EQ(available, 1000);
    // The whole image reads at once (the clock stands: a wait would never end
    // on its own terms, so a read that returns did not wait for the rate).
    std::vector<std::uint8_t> out(1200, 0xEE);
    host::DWORD got = 0;
    // Asking for 1200 bytes of a 1000-byte image still returns S_OK, with the count shortened
    // rather than an error.
    ASSERT_EQ(all->Read(out.data(), 1200, 0, &got), host::S_OK);
    EXPECT_EQ(got, 1000u);  // shortened at the end
    EXPECT_EQ(std::memcmp(out.data(), image.data(), 1000), 0);
    // The byte just past the copied part keeps its 0xEE fill, showing the read wrote no further
    // than the count it reported.
    EXPECT_EQ(out[1000], 0xEE);
    // At the end a read succeeds with a count of 0 rather than failing.
    ASSERT_EQ(all->Read(out.data(), 10, 0, &got), host::S_OK);
    EXPECT_EQ(got, 0u);
    // Pointers: negative and beyond the end refused, the position kept.
    EXPECT_EQ(all->SetPointer(-1), host::S_FALSE);
    EXPECT_EQ(all->SetPointer(1001), host::S_FALSE);
    EXPECT_EQ(all->Position(), 1000);
    // The end itself (1000) is a valid position; only values past it are refused.
    EXPECT_EQ(all->SetPointer(1000), host::S_OK);
    EXPECT_EQ(all->SetPointer(990), host::S_OK);
    // From 990 only 10 bytes remain, so a request for 50 yields 10, beginning with image[990].
    ASSERT_EQ(all->Read(out.data(), 50, 0, &got), host::S_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[0], image[990]);
    EXPECT_EQ(all->Alignment(), 1u);
    // Lock and Unlock are only checked to return as a pair without blocking.
    all->Lock();
    all->Unlock();
    DeleteMemStream(all);
    // A slow rate lets through rate × elapsed.
    D_CMemStream* slow = NewMemStream(image.data(), 1000, 10);
    ASSERT_NE(slow, nullptr);
    AdvanceMs(5);
    EXPECT_EQ(slow->Size(&available), 1000);
    // Rate 10 over 5 ms: 10 × 5 = 50 bytes available.
    EXPECT_EQ(available, 50);
    AdvanceMs(500);
    slow->Size(&available);
    // After 505 ms in all, 10 × 505 = 5050 exceeds the image, so the figure is capped at 1000.
    EXPECT_EQ(available, 1000);
    DeleteMemStream(slow);
    // Refused: a rate of 0, a negative length, no image with a length.
    EXPECT_EQ(NewMemStream(image.data(), 10, 0), nullptr);
    EXPECT_EQ(NewMemStream(image.data(), -1, 1), nullptr);
    EXPECT_EQ(NewMemStream(nullptr, 10, 1), nullptr);
    // Deleting a null stream must be harmless.
    DeleteMemStream(nullptr);
}

TEST(MemReader, KeepsItsOutputTypeAndNameAndIsDestroyedByItsCreator) {
    // The allocation count is compared at the end to show the reader frees its own copy of the
    // format block.
    const int blocks = GetAllocationCount();
    std::uint8_t byte = 0;
    D_CMemStream* stream = NewMemStream(&byte, 1, 0xFFFFFFFFu);
    std::uint8_t format[6] = {1, 2, 3, 4, 5, 6};
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_MPEG1Audio;
    type.cbFormat = sizeof format;
    type.pbFormat = format;
    HRESULT hr = host::E_FAIL;
    // hr starts as E_FAIL so the check below proves NewMemReader writes S_OK into it.
    D_CMemReader* reader = NewMemReader(stream, &type, &hr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(hr, host::S_OK);
    EXPECT_EQ(IsGuidDifferent(&reader->OutputType.subtype, &MEDIASUBTYPE_MPEG1Audio), 0);
    // The reader keeps its own copy of the format: the pointer differs from the caller's array
    // while the six bytes match.
    EXPECT_NE(reader->OutputType.pbFormat, format);
    EXPECT_EQ(std::memcmp(reader->OutputType.pbFormat, format, sizeof format), 0);
    EXPECT_EQ(std::u16string(reader->Name), u"Mem Reader");
    EXPECT_EQ(reader->Register(), host::S_OK);
    // AddRef and Release both report 1, so the reader's life does not follow its reference count;
    // DeleteBaseFilter ends it.
    EXPECT_EQ(reader->AddRef(), 1u);
    EXPECT_EQ(reader->Release(), 1u);
    DeleteBaseFilter(reader);
    DeleteMemStream(stream);
    EXPECT_EQ(GetAllocationCount(), blocks);
}

// IsGuidDifferent answers 0 for equal ids and 1 for different ones.
TEST(MediaIds, IsGuidDifferent) {
    EXPECT_EQ(IsGuidDifferent(&MEDIATYPE_Audio, &MEDIATYPE_Audio), 0);
    EXPECT_EQ(IsGuidDifferent(&MEDIATYPE_Audio, &MEDIATYPE_Video), 1);
    MEDIA_GUID last = MEDIASUBTYPE_PCM;
    // Flipping the lowest bit of the final byte shows that the last byte of the id takes part in
    // the comparison.
    last.Data4[7] ^= 1;
    EXPECT_EQ(IsGuidDifferent(&last, &MEDIASUBTYPE_PCM), 1);
    // The null id compares equal to itself.
    EXPECT_EQ(IsGuidDifferent(&MEDIA_GUID_NULL, &MEDIA_GUID_NULL), 0);
}

// A sample with times and a downstream pin that counts deliveries.
class GrabSample final : public IMediaSample {
public:
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }
    host::HRESULT GetPointer(std::uint8_t** b) override {
        *b = bytes;
        return host::S_OK;
    }
    long GetSize() override { return 4; }
    host::HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
        *s = 100;
        *e = 200;
        return host::S_OK;
    }
    host::HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return host::S_OK; }
    host::HRESULT IsSyncPoint() override { return host::S_OK; }
    host::HRESULT SetSyncPoint(host::BOOL) override { return host::S_OK; }
    host::HRESULT IsPreroll() override { return host::S_FALSE; }
    host::HRESULT SetPreroll(host::BOOL) override { return host::S_OK; }
    long GetActualDataLength() override { return 4; }
    host::HRESULT SetActualDataLength(long) override { return host::S_OK; }
    host::HRESULT GetMediaType(AM_MEDIA_TYPE** t) override {
        *t = nullptr;
        return host::S_FALSE;
    }
    host::HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return host::S_OK; }
    host::HRESULT IsDiscontinuity() override { return host::S_FALSE; }
    host::HRESULT SetDiscontinuity(host::BOOL) override { return host::S_OK; }
    host::HRESULT GetMediaTime(std::int64_t*, std::int64_t*) override { return host::E_FAIL; }
    host::HRESULT SetMediaTime(std::int64_t*, std::int64_t*) override { return host::S_OK; }
    std::uint8_t bytes[4] = {1, 2, 3, 4};
};

// A downstream pin whose only job is to count how many samples reach Receive; it is a stack
// object, so its counts are fixed.
class CountingInput final : public IMemInputPin {
public:
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }
    host::HRESULT GetAllocator(IMemAllocator**) override { return host::E_FAIL; }
    host::HRESULT NotifyAllocator(IMemAllocator*, host::BOOL) override { return host::S_OK; }
    host::HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return MEDIA_E_NOTIMPL; }
    host::HRESULT Receive(IMediaSample*) override {
        ++received;
        return host::S_OK;
    }
    host::HRESULT ReceiveMultiple(IMediaSample**, long, long*) override { return host::E_FAIL; }
    host::HRESULT ReceiveCanBlock() override { return host::S_FALSE; }
    int received = 0;
};

// answer is what the callback returns to the grabber, so a test can switch between passing,
// holding back and failing samples; the vectors record each call in order.
struct CallbackLog {
    HRESULT answer = host::S_OK;
    std::vector<std::int64_t> starts, ends;
    std::vector<int> discontinuities;
};
// The user pointer must be a CallbackLog, since it is cast without a check.
HRESULT RecordSample(IMediaSample*, REFERENCE_TIME* start, REFERENCE_TIME* end, host::BOOL discontinuity, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->starts.push_back(*start);
    log->ends.push_back(*end);
    log->discontinuities.push_back(discontinuity);
    return log->answer;
}

// Value-initialises the type, so cbFormat and pbFormat are zero and only the three ids differ
// between types.
AM_MEDIA_TYPE TypeOf(const MEDIA_GUID& major, const MEDIA_GUID& sub, const MEDIA_GUID& format) {
    AM_MEDIA_TYPE t{};
    t.majortype = major;
    t.subtype = sub;
    t.formattype = format;
    return t;
}

TEST(SampleGrabber, AcceptedTypesMatchByMajorSubtypeAndFormat) {
    HRESULT hr = host::E_FAIL;
    D_CSampleGrabber* g = NewSampleGrabber(nullptr, &hr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::u16string(g->Name), u"SampleGrabber");
    // A null type pointer gives E_POINTER rather than a match result.
    EXPECT_EQ(g->CheckInputType(nullptr), host::E_POINTER);
    const AM_MEDIA_TYPE pcm = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    const AM_MEDIA_TYPE mp3 = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx);
    const AM_MEDIA_TYPE pcmOther = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_VideoInfo);
    const AM_MEDIA_TYPE video = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo);
    // One row per accepted type, with the expected CheckInputType answer for each of the four
    // candidate types.
    struct Row {
        const char* name;
        AM_MEDIA_TYPE accepted;
        HRESULT pcm, mp3, pcmOther, video;
    };
    const HRESULT ok = host::S_OK, bad = VFW_E_INVALID_MEDIA_TYPE;
    // A null id in the accepted type acts as a wildcard and the fields after it go unchecked: with
    // a null major type, the row's PCM subtype does not reject mp3; with a null subtype, the
    // VideoInfo format does not reject pcm; only a full type rejects pcmOther.
    const Row rows[] = {
        {"nothing set", TypeOf(MEDIA_GUID_NULL, MEDIASUBTYPE_PCM, FORMAT_VideoInfo), ok, ok, ok, ok},
        {"major only", TypeOf(MEDIATYPE_Audio, MEDIA_GUID_NULL, FORMAT_VideoInfo), ok, ok, ok, bad},
        {"major and subtype", TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, MEDIA_GUID_NULL), ok, bad, ok, bad},
        {"all three", TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx), ok, bad, bad, bad},
    };
    for (const Row& r : rows) {
        // Names the row in any failure message, since the same four checks run for every row.
        SCOPED_TRACE(r.name);
        ASSERT_EQ(g->SetAcceptedMediaType(&r.accepted), host::S_OK);
        EXPECT_EQ(g->CheckInputType(&pcm), r.pcm);
        EXPECT_EQ(g->CheckInputType(&mp3), r.mp3);
        EXPECT_EQ(g->CheckInputType(&pcmOther), r.pcmOther);
        EXPECT_EQ(g->CheckInputType(&video), r.video);
    }
    // A null type resets to the initial one, which takes everything.
    ASSERT_EQ(g->SetAcceptedMediaType(nullptr), host::S_OK);
    // The reset type has a sample size of 1 and fixed-size samples, and it accepts the video type
    // that every earlier row but the first refused.
    EXPECT_EQ(g->Accepted.lSampleSize, 1u);
    EXPECT_EQ(g->Accepted.bFixedSizeSamples, 1);
    EXPECT_EQ(g->CheckInputType(&video), ok);
    // The input pin offers the accepted major type at position 0 only.
    const AM_MEDIA_TYPE major = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    g->SetAcceptedMediaType(&major);
    AM_MEDIA_TYPE offered{};
    // A negative index is an invalid argument, while index 1 is merely past the end of a one-item
    // list.
    EXPECT_EQ(g->Input->GetMediaType(-1, &offered), host::E_INVALIDARG);
    EXPECT_EQ(g->Input->GetMediaType(1, &offered), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(g->Input->GetMediaType(0, &offered), host::S_OK);
    EXPECT_EQ(IsGuidDifferent(&offered.majortype, &MEDIATYPE_Audio), 0);
    EXPECT_EQ(IsGuidDifferent(&offered.subtype, &MEDIA_GUID_NULL), 0);
    EXPECT_EQ(offered.lSampleSize, 1u);
    DeleteBaseFilter(g);
}

TEST(SampleGrabber, ConnectionTypeCallbackAndDelivery) {
    // The count is checked after deletion to show the copied format blocks are freed.
    const int blocks = GetAllocationCount();
    D_CSampleGrabber* g = NewSampleGrabber(nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    AM_MEDIA_TYPE out{};
    // Before the input pin has a type, the grabber counts as not connected.
    EXPECT_EQ(g->GetConnectedMediaType(&out), VFW_E_NOT_CONNECTED);
    std::uint8_t wave[18] = {1, 0, 2, 0};
    AM_MEDIA_TYPE pcm = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    pcm.cbFormat = sizeof wave;
    pcm.pbFormat = wave;
    // Setting the type on the input pin is enough for GetConnectedMediaType to report it, with a
    // copy of the 18-byte format.
    ASSERT_EQ(g->Input->SetMediaType(&pcm), host::S_OK);
    ASSERT_EQ(g->GetConnectedMediaType(&out), host::S_OK);
    EXPECT_EQ(out.cbFormat, sizeof wave);
    EXPECT_EQ(std::memcmp(out.pbFormat, wave, sizeof wave), 0);
    // The returned type owns its format copy; without this free, the allocation check at the end
    // would fail.
    FreeMediaTypeFormat(&out);
    CountingInput downstream;
    g->Downstream = &downstream;
    // SegmentStart is added to the sample's own times before the callback sees them: 100 + 1000 =
    // 1100 and 200 + 1000 = 1200.
    g->Input->SegmentStart = 1000;
    CallbackLog log;
    ASSERT_EQ(g->SetCallback(&RecordSample, &log), host::S_OK);
    GrabSample sample;
    // A callback answer of S_OK lets the sample through to the downstream pin.
    EXPECT_EQ(g->Receive(&sample), host::S_OK);
    EXPECT_EQ(downstream.received, 1);
    // S_FALSE holds the sample back, yet Receive itself still reports S_OK.
    log.answer = host::S_FALSE;
    EXPECT_EQ(g->Receive(&sample), host::S_OK);
    EXPECT_EQ(downstream.received, 1);  // kept back
    // A failing answer is passed back from Receive, and nothing is delivered.
    log.answer = host::E_FAIL;
    EXPECT_EQ(g->Receive(&sample), host::E_FAIL);
    EXPECT_EQ(downstream.received, 1);
    EXPECT_EQ(log.starts, (std::vector<std::int64_t>{1100, 1100, 1100}));
    EXPECT_EQ(log.ends, (std::vector<std::int64_t>{1200, 1200, 1200}));
    // The discontinuity flag is set only on the first sample after the media type was set, then
    // clears.
    EXPECT_EQ(log.discontinuities, (std::vector<int>{1, 0, 0}));  // once after the type
    EXPECT_EQ(g->Receive(nullptr), host::E_POINTER);
    EXPECT_EQ(g->Transform(nullptr), host::E_POINTER);
    // Without a callback the transform passes everything.
    g->SetCallback(nullptr, nullptr);
    EXPECT_EQ(g->Transform(&sample), host::S_OK);
    DeleteBaseFilter(g);
    EXPECT_EQ(GetAllocationCount(), blocks);
}

TEST(SampleGrabber, DeliveryBufferAllocatorRules) {
    D_CSampleGrabber* g = NewSampleGrabber(nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<std::uint8_t> buffer(4096);
    // The fields are buffer count 1, buffer size 1000, alignment 64 and prefix 16, the delivery
    // buffer that most checks below are measured against.
    const ALLOCATOR_PROPERTIES props{1, 1000, 64, 16};
    ALLOCATOR_PROPERTIES got{};
    // Without a delivery buffer the downstream pin's requirements, or none.
    EXPECT_EQ(g->Input->GetAllocatorRequirements(&got), MEDIA_E_NOTIMPL);
    const ALLOCATOR_PROPERTIES downstreamWants{3, 512, 1, 0};
    // With downstream requirements present, the input pin passes them up as they stand (three
    // buffers).
    g->DownstreamRequirements = &downstreamWants;
    ASSERT_EQ(g->Input->GetAllocatorRequirements(&got), host::S_OK);
    EXPECT_EQ(got.cBuffers, 3);
    // Bad counts and buffers.
    EXPECT_EQ(g->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{2, 1000, 64, 16}, buffer.data()), host::E_INVALIDARG);
    EXPECT_EQ(g->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{0, 1000, 64, 16}, buffer.data()), host::E_INVALIDARG);
    EXPECT_EQ(g->SetDeliveryBuffer(props, nullptr), host::E_POINTER);
    CountingInput downstream;
    g->Downstream = &downstream;
    // A delivery buffer is refused while a downstream pin is attached, so Downstream is cleared
    // before the call that succeeds.
    EXPECT_EQ(g->SetDeliveryBuffer(props, buffer.data()), host::E_INVALIDARG);  // connected
    g->Downstream = nullptr;
    ASSERT_EQ(g->SetDeliveryBuffer(props, buffer.data()), host::S_OK);
    ASSERT_EQ(g->Input->GetAllocatorRequirements(&got), host::S_OK);
    // Once a delivery buffer is set, its properties replace the downstream ones: the prefix now
    // reads 16.
    EXPECT_EQ(got.cbPrefix, 16);
    // SetDeliveryBuffer creates the pin's allocator over the caller's buffer.
    D_CSampleGrabberAllocator* a = g->Input->Allocator;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g->Input->NotifyAllocator(a), host::S_OK);
    D_CSampleGrabberAllocator other(props, buffer.data());
    // The pin accepts only the allocator it made; an equal allocator over the same buffer is
    // refused.
    EXPECT_EQ(g->Input->NotifyAllocator(&other), host::E_FAIL);
    // Before any properties the sizes are not set.
    EXPECT_EQ(a->Alloc(), VFW_E_SIZENOTSET);
    struct Req {
        ALLOCATOR_PROPERTIES request;
        HRESULT want;
    };
    // A request must match the delivery buffer: alignment 32 against 64 gives VFW_E_BADALIGN,
    // while a wrong prefix, a wrong count or a size above 1000 gives E_FAIL. A smaller size (500)
    // is accepted, but the actual size reported is the buffer's full 1000.
    const Req reqs[] = {
        {{1, 1000, 32, 16}, VFW_E_BADALIGN},
        {{1, 1000, 64, 0}, host::E_FAIL},
        {{2, 1000, 64, 16}, host::E_FAIL},
        {{1, 1001, 64, 16}, host::E_FAIL},
        {{1, 500, 64, 16}, host::S_OK},
    };
    for (const Req& r : reqs) {
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(a->SetProperties(&r.request, &actual), r.want);
        if (r.want == host::S_OK) {
            EXPECT_EQ(actual.cbBuffer, 1000);
        }
    }
    ASSERT_EQ(a->Alloc(), host::S_OK);
    ASSERT_EQ(a->Samples().size(), 1u);
    // The only sample begins after the 16-byte prefix.
    EXPECT_EQ(a->Samples()[0], buffer.data() + 16);
    // Several samples: (size + prefix) rounded up to the alignment apart.
    D_CSampleGrabberAllocator three(ALLOCATOR_PROPERTIES{3, 100, 64, 8}, buffer.data());
    const ALLOCATOR_PROPERTIES want{3, 100, 64, 8};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(three.SetProperties(&want, &actual), host::S_OK);
    ASSERT_EQ(three.Alloc(), host::S_OK);
    ASSERT_EQ(three.Samples().size(), 3u);
    EXPECT_EQ(three.Samples()[1] - three.Samples()[0], 128);
    EXPECT_EQ(three.Samples()[2] - three.Samples()[0], 256);
    D_CSampleGrabberAllocator zeroAlign(ALLOCATOR_PROPERTIES{1, 100, 0, 0}, buffer.data());
    const ALLOCATOR_PROPERTIES z{1, 100, 0, 0};
    ASSERT_EQ(zeroAlign.SetProperties(&z, &actual), host::S_OK);
    // SetProperties accepts an alignment of 0, but Alloc then refuses with VFW_E_SIZENOTSET.
    EXPECT_EQ(zeroAlign.Alloc(), VFW_E_SIZENOTSET);
    DeleteBaseFilter(g);
}

// A filter of three pins for the pin finder; every pin counts its releases.
class FinderPin final : public IPin {
public:
    explicit FinderPin(PIN_DIRECTION d) : direction(d) {}
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return static_cast<host::ULONG>(++refs); }
    host::ULONG Release() override { return static_cast<host::ULONG>(--refs); }
    host::HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return host::E_FAIL; }
    host::HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return host::E_FAIL; }
    host::HRESULT Disconnect() override { return host::S_OK; }
    host::HRESULT ConnectedTo(IPin** p) override {
        *p = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    host::HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    host::HRESULT QueryPinInfo(void*) override { return host::E_FAIL; }
    host::HRESULT QueryDirection(PIN_DIRECTION* d) override {
        *d = direction;
        return host::S_OK;
    }
    host::HRESULT QueryId(char16_t**) override { return host::E_FAIL; }
    host::HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return host::S_FALSE; }
    host::HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return host::E_FAIL; }
    host::HRESULT QueryInternalConnections(IPin**, host::ULONG*) override { return host::E_FAIL; }
    host::HRESULT EndOfStream() override { return host::S_OK; }
    host::HRESULT BeginFlush() override { return host::S_OK; }
    host::HRESULT EndFlush() override { return host::S_OK; }
    host::HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return host::S_OK; }
    PIN_DIRECTION direction;
    int refs = 0;
};

// Next hands out one pin per call whatever count is asked for, adds a reference to it, and answers
// S_FALSE with zero fetched once the list is used up; refs starts at 1 for the reference EnumPins
// gives out.
class FinderEnum final : public IEnumPins {
public:
    explicit FinderEnum(std::vector<FinderPin*> p) : pins(std::move(p)) {}
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return static_cast<host::ULONG>(++refs); }
    host::ULONG Release() override { return static_cast<host::ULONG>(--refs); }
    host::HRESULT Next(host::ULONG, IPin** out, host::ULONG* fetched) override {
        if (at >= pins.size()) {
            *fetched = 0;
            return host::S_FALSE;
        }
        pins[at]->AddRef();
        *out = pins[at++];
        *fetched = 1;
        return host::S_OK;
    }
    host::HRESULT Skip(host::ULONG) override { return host::E_FAIL; }
    host::HRESULT Reset() override {
        at = 0;
        return host::S_OK;
    }
    host::HRESULT Clone(IEnumPins**) override { return host::E_FAIL; }
    std::vector<FinderPin*> pins;
    std::size_t at = 0;
    int refs = 1;
};

// A filter whose EnumPins builds a new enumerator on each call and keeps a pointer to it, so the
// test can read its count and delete it; Release never frees it.
class FinderFilter final : public IBaseFilter {
public:
    host::HRESULT QueryInterface(const host::IID&, void** o) override {
        *o = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }
    host::HRESULT GetClassID(MEDIA_GUID*) override { return host::E_FAIL; }
    host::HRESULT Stop() override { return host::S_OK; }
    host::HRESULT Pause() override { return host::S_OK; }
    host::HRESULT Run(REFERENCE_TIME) override { return host::S_OK; }
    host::HRESULT GetState(host::DWORD, int*) override { return host::E_FAIL; }
    host::HRESULT SetSyncSource(void*) override { return host::S_OK; }
    host::HRESULT GetSyncSource(void**) override { return host::E_FAIL; }
    host::HRESULT EnumPins(IEnumPins** out) override {
        // Each call replaces the stored pointer, which is why the test deletes the previous
        // enumerator before finding again.
        enumerator = new FinderEnum(pins);
        *out = enumerator;
        return host::S_OK;
    }
    host::HRESULT FindPin(const char16_t*, IPin**) override { return host::E_FAIL; }
    host::HRESULT QueryFilterInfo(void*) override { return host::E_FAIL; }
    host::HRESULT JoinFilterGraph(void*, const char16_t*) override { return host::S_OK; }
    host::HRESULT QueryVendorInfo(char16_t**) override { return host::E_FAIL; }
    std::vector<FinderPin*> pins;
    FinderEnum* enumerator = nullptr;
};

TEST(FilterPins, FindFilterPinByDirectionKeepsOnlyTheFoundPin) {
    FinderPin in1(PINDIR_INPUT), in2(PINDIR_INPUT), out(PINDIR_OUTPUT);
    FinderFilter filter;
    filter.pins = {&in1, &in2, &out};
    EXPECT_EQ(FindFilterPinByDirection(&filter, PINDIR_OUTPUT), &out);
    // Both input pins were handed out with a reference by Next and released by the finder, leaving
    // 0.
    EXPECT_EQ(in1.refs, 0);
    EXPECT_EQ(in2.refs, 0);
    EXPECT_EQ(out.refs, 1);  // the enumeration's reference, kept
    // The enumerator's count falls from 1 to 0, so the finder releases it exactly once.
    EXPECT_EQ(filter.enumerator->refs, 0);
    delete filter.enumerator;
    // The first matching pin in enumeration order is returned, with one reference kept.
    EXPECT_EQ(FindFilterPinByDirection(&filter, PINDIR_INPUT), &in1);
    EXPECT_EQ(in1.refs, 1);
    delete filter.enumerator;
    filter.pins = {&in1, &in2};
    // With no matching pin the result is null, and the pins it looked at are released again.
    EXPECT_EQ(FindFilterPinByDirection(&filter, PINDIR_OUTPUT), nullptr);
    EXPECT_EQ(in2.refs, 0);
    delete filter.enumerator;
    // A null filter gives null rather than a call through it.
    EXPECT_EQ(FindFilterPinByDirection(nullptr, PINDIR_OUTPUT), nullptr);
}

TEST(WavDest, HeaderAndSampleRanges) {
    const std::uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    // 44 bytes: 12 for the RIFF header, 8 for the format chunk header, 16 of format and 8 for the
    // data chunk header.
    const std::vector<std::uint8_t> h = MakeWavDestHeader(format, 16, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    // The RIFF size is data plus header minus the first 8 bytes: 1000 + 44 − 8 = 1036, read
    // little-endian.
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24, 1000 + 44 - 8);
    EXPECT_EQ(std::memcmp(h.data() + 8, "WAVEfmt ", 8), 0);
    // The format chunk length at offset 16 is the format size passed in.
    EXPECT_EQ(h[16], 16);
    EXPECT_EQ(std::memcmp(h.data() + 20, format, 16), 0);
    EXPECT_EQ(std::memcmp(h.data() + 36, "data", 4), 0);
    // The data length sits at offset 40; 1000 fits in the two low bytes.
    EXPECT_EQ(h[40] | h[41] << 8, 1000);
    // A data length of 0xFFFFFFF0 plus 36 would not fit the 32-bit RIFF size, so no header is
    // made.
    EXPECT_TRUE(MakeWavDestHeader(format, 16, 0xFFFFFFF0u).empty());
    std::uint32_t written = 0;
    std::int64_t s = 0, e = 0;
    // The sample's range starts at header size plus bytes written so far and ends after its
    // length: 44 + 0 = 44 to 144.
    ASSERT_EQ(AddWavDestSample(44, &written, 100, &s, &e), 0);
    EXPECT_EQ(s, 44);
    EXPECT_EQ(e, 144);
    ASSERT_EQ(AddWavDestSample(44, &written, 50, &s, &e), 0);
    // The second sample starts where the first ended (144), and the written total grows to 100 +
    // 50 = 150.
    EXPECT_EQ(s, 144);
    EXPECT_EQ(written, 150u);
    written = 0xFFFFFFF0u;
    // Adding 100 to 0xFFFFFFF0 would overflow 32 bits, so the call returns −1 and the total stays
    // as it was.
    EXPECT_EQ(AddWavDestSample(44, &written, 100, &s, &e), -1);
    EXPECT_EQ(written, 0xFFFFFFF0u);
}

}  // namespace

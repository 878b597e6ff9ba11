// The face every library filter and pin shows: each answers IUnknown and its
// own interfaces with the matching interface pointer, refuses the others,
// and never counts (the owner destroys it).
#include <gtest/gtest.h>

#include <vector>

#include "vudav/media/base_renderer.h"
#include "vudav/media/mem_stream.h"
#include "vudav/media/sample_grabber.h"

namespace {

using namespace VuDav;

// Minimal concrete renderer: each of its three overrides returns S_OK without looking at its
// argument, so the test can query the filter and the input pin that the base class supplies.
class StubRenderer final : public D_CBaseRenderer {
public:
    StubRenderer() : D_CBaseRenderer(MEDIA_GUID{}) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return host::S_OK; }
    HRESULT SetMediaType(const AM_MEDIA_TYPE*) override { return host::S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return host::S_OK; }
};

TEST(UncountedFace, AnswersItsOwnInterfacesWithoutCounting) {
    HRESULT hr = host::E_FAIL;
    D_CMemStream* stream = NewMemStream(nullptr, 0, 1);
    ASSERT_NE(stream, nullptr);
    D_CMemReader* reader = NewMemReader(stream, nullptr, &hr);
    ASSERT_NE(reader, nullptr);
    D_CSampleGrabber* grabber = NewSampleGrabber(nullptr, &hr);
    ASSERT_NE(grabber, nullptr);
    StubRenderer renderer;

    // Expected pointers are cast to the interface asked for, because with several base classes one
    // object can sit at different addresses depending on which interface is taken.
    struct Case {
        host::IUnknown* object;
        const host::IID& iid;
        void* expected;  // null: refused
    };
    // The reader's and the renderer's pins are members whose address is taken, while the grabber's
    // input is already held as a pointer.
    IPin* readerPin = &reader->Output;
    IPin* grabberIn = grabber->Input;
    IPin* grabberOut = &grabber->Output;
    IPin* rendererPin = &renderer.Input;
    const std::vector<Case> cases = {
        {static_cast<IBaseFilter*>(reader), host::IID_IUnknown, static_cast<IBaseFilter*>(reader)},
        {static_cast<IBaseFilter*>(reader), host::IID_IBaseFilter, static_cast<IBaseFilter*>(reader)},
        {static_cast<IBaseFilter*>(reader), host::IID_IPin, nullptr},
        {static_cast<IBaseFilter*>(&renderer), host::IID_IBaseFilter, static_cast<IBaseFilter*>(&renderer)},
        {readerPin, host::IID_IUnknown, readerPin},
        {readerPin, host::IID_IAsyncReader, static_cast<host::IAsyncReader*>(&reader->Output)},
        {readerPin, host::IID_IMemInputPin, nullptr},
        {grabberIn, host::IID_IPin, grabberIn},
        {grabberIn, host::IID_IMemInputPin, static_cast<IMemInputPin*>(grabber->Input)},
        {grabberIn, host::IID_IAsyncReader, nullptr},
        {grabberOut, host::IID_IPin, grabberOut},
        {grabberOut, host::IID_IMemInputPin, nullptr},
        {rendererPin, host::IID_IUnknown, rendererPin},
        {rendererPin, host::IID_IMemInputPin, static_cast<IMemInputPin*>(&renderer.Input)},
        {rendererPin, host::IID_IBaseFilter, nullptr},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Seeded with a non-null address, so a refusal passes the next check only if
        // QueryInterface writes null into it.
        void* got = &hr;
        EXPECT_EQ(c.object->QueryInterface(c.iid, &got), c.expected ? host::S_OK : host::E_NOINTERFACE) << i;
        EXPECT_EQ(got, c.expected) << i;
        // A null out-pointer is rejected with E_POINTER whatever the interface asked for.
        EXPECT_EQ(c.object->QueryInterface(c.iid, nullptr), host::E_POINTER) << i;
        // AddRef and Release each answer 1 and free nothing, which is why every row can query the
        // same objects again.
        EXPECT_EQ(c.object->AddRef(), 1u) << i;
        EXPECT_EQ(c.object->Release(), 1u) << i;
    }

    // The filters are deleted before the stream the reader was made from; the renderer lives on
    // the stack and ends with the test.
    DeleteBaseFilter(grabber);
    DeleteBaseFilter(reader);
    DeleteMemStream(stream);
}

}  // namespace

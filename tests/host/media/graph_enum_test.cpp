// The graph's enumerators are counted objects: a query for IUnknown or the
// enumerator's own interface adds a reference, any other is refused without
// one, and the last Release frees the enumerator (the leak check sees it).
#include <gtest/gtest.h>

#include "host/media/dshow.h"

namespace {

using namespace host;

TEST(GraphEnumerators, CountTheirReferences) {
    const AM_MEDIA_TYPE type{};
    struct Case {
        IUnknown* object;
        const IID& iid;
    };
    const Case cases[] = {{media::NewOneTypeEnum(type), IID_IEnumMediaTypes},
                          {media::NewPinEnum(nullptr, 0), IID_IEnumPins}};
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr);
        void* got = nullptr;
        EXPECT_EQ(c.object->QueryInterface(IID_IUnknown, &got), S_OK);
        EXPECT_EQ(got, c.object);
        EXPECT_EQ(c.object->QueryInterface(c.iid, &got), S_OK);
        EXPECT_EQ(got, c.object);
        EXPECT_EQ(c.object->QueryInterface(IID_IPin, &got), E_NOINTERFACE);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(c.object->QueryInterface(c.iid, nullptr), E_POINTER);
        EXPECT_EQ(c.object->Release(), 2u);
        EXPECT_EQ(c.object->Release(), 1u);
        EXPECT_EQ(c.object->Release(), 0u);
    }
}

}  // namespace

// Small helpers of the shape tests: images that release themselves, the draw
// state set and restored around each test, and the count of how often each
// pixel was combined (drawn additively with blue 1 on black, the count is the
// blue channel).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"

namespace shape_test {

using namespace VuDav;

struct Image {
    MEMIMG m{};
    Image(int width, int height, int colorType, int alpha = 0, int palette = 0) {
        MemImg_Create(&m, width, height, -1, 0, colorType, palette, alpha, 0, nullptr);
    }
    ~Image() { MemImg_Release(&m); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int Bytes() const { return m.Base->ColorData->BytesPerPixel; }
    std::uint32_t Get(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, m.Pixels + y * m.Base->Pitch + x * Bytes(), Bytes());
        return v;
    }
    void Set(int x, int y, std::uint32_t v) { std::memcpy(m.Pixels + y * m.Base->Pitch + x * Bytes(), &v, Bytes()); }
    void Fill(std::uint32_t v) {
        for (int y = 0; y < m.Height; ++y)
            for (int x = 0; x < m.Width; ++x) Set(x, y, v);
    }
    bool SameAs(const Image& o) const {
        for (int y = 0; y < m.Height; ++y)
            if (std::memcmp(m.Pixels + y * m.Base->Pitch, o.m.Pixels + y * o.m.Base->Pitch, m.Width * Bytes()) != 0)
                return false;
        return true;
    }
};

using Counts = std::map<std::pair<int, int>, int>;  // (x, y) -> times combined

// Every pixel with a nonzero blue channel of a 32-bit image.
inline Counts ReadCounts(const Image& image) {
    Counts c;
    for (int y = 0; y < image.m.Height; ++y)
        for (int x = 0; x < image.m.Width; ++x)
            if (const int n = static_cast<int>(image.Get(x, y) & 0xFF); n != 0) c[{x, y}] = n;
    return c;
}

// Pixels of a row span, each once.
inline void AddSpan(Counts& c, int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) ++c[{x, y}];
}

inline void SetArea(int left, int top, int right, int bottom) {
    const host::RECT area{left, top, right, bottom};
    MemImg_SetDrawArea(&area);
}

// The draw state of every shape test: built tables, white brightness, and
// everything put back afterwards.
class ShapeTest : public testing::Test {
protected:
    void SetUp() override {
        MemImg_BuildBlendTables();
        SetArea(0, 0, 1 << 20, 1 << 20);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_SetBlendMode(0, 255);
    }
    void TearDown() override {
        MemImg_SetBlendMode(0, 0);
        MemImg_SetDrawBright(0xFFFFFF);
    }
    // Counting: each combine adds 1 to blue on a black 32-bit image.
    static void Counting() { MemImg_SetBlendMode(2, 255); }
    static constexpr std::uint32_t kOne = 1;
};

}  // namespace shape_test

// The one-pixel shape tracers: the rows a filled shape spans (the first
// span of a row kept, as the device bodies keep it) and the outline points.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vudav/device_common/shape_trace.h"
#include "vudav/soft/memimg_shapes.h"

namespace shape_trace_test {
namespace {

using namespace VuDav;

struct Rows {
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> first;  // row -> first span
    std::set<std::pair<std::int64_t, std::int64_t>> points;
};

SHAPE_TRACE_SINK SinkOf(Rows* rows) {
    return {rows,
            [](void* c, std::int64_t y, std::int64_t x0, std::int64_t x1) {
                static_cast<Rows*>(c)->first.emplace(y, std::make_pair(x0, x1));
            },
            [](void* c, std::int64_t x, std::int64_t y) { static_cast<Rows*>(c)->points.emplace(x, y); }};
}

// Half-widths of rows cy - n .. cy + n around column cx (spans symmetric).
std::vector<std::int64_t> HalfWidths(const Rows& r, std::int64_t cx, std::int64_t cy, std::int64_t n) {
    std::vector<std::int64_t> out;
    for (std::int64_t y = cy - n; y <= cy + n; ++y) {
        const auto it = r.first.find(y);
        if (it == r.first.end()) {
            out.push_back(-1);
            continue;
        }
        EXPECT_EQ(cx - it->second.first, it->second.second - cx) << "row " << y;
        out.push_back(it->second.second - cx);
    }
    return out;
}

TEST(ShapeTrace, FilledRowsOfCirclesAndEllipses) {
    struct Case {
        const char* name;
        std::int64_t a, b;  // equal: the circle
        std::vector<std::int64_t> halfWidths;
    };
    const Case cases[] = {
        {"radius 0", 0, 0, {-1, 0, -1}},
        {"radius 1", 1, 1, {-1, 0, 1, 0, -1}},
        {"radius 3", 3, 3, {-1, 1, 2, 3, 3, 3, 2, 1, -1}},
        {"ellipse 10 x 5", 10, 5, {-1, 2, 6, 8, 9, 10, 10, 10, 9, 8, 6, 2, -1}},
        {"ellipse 5 x 10 is the 10 x 5 turned, one span a row", 5, 10,
         {-1, 1, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 2, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r;
        if (c.a == c.b)
            TraceCircleFill(100, 50, c.a, SinkOf(&r));
        else
            TraceOvalFill(100, 50, c.a, c.b, SinkOf(&r));
        const std::int64_t n = static_cast<std::int64_t>(c.halfWidths.size() / 2);
        EXPECT_EQ(HalfWidths(r, 100, 50, n), c.halfWidths);
    }
}

TEST(ShapeTrace, OutlinesAreSymmetric) {
    Rows r;
    TraceCircleOutline(0, 0, 5, SinkOf(&r));
    for (const auto& [x, y] : r.points) {
        EXPECT_TRUE(r.points.count({-x, y}) && r.points.count({x, -y}) && r.points.count({y, x})) << x << "," << y;
        EXPECT_LE(x * x + y * y, 36);
        EXPECT_GE(x * x + y * y, 16);
    }
    Rows o;
    TraceOvalOutline(0, 0, 7, 3, SinkOf(&o));
    EXPECT_TRUE(o.points.count({7, 0}) && o.points.count({-7, 0}) && o.points.count({0, 3}) && o.points.count({0, -3}));
}

// The front end builds its rings from these outlines and the software
// renderer draws its own from its tracer: the two must give the same points
// for every radius either draws, so rings line up with plain shapes.
TEST(ShapeTrace, OutlinesAreTheSoftwareRenderersPoints) {
    using Points = std::set<std::pair<std::int64_t, std::int64_t>>;
    const auto software = [](auto trace) {
        Points p;
        trace([](void* c, std::int64_t x, std::int64_t y) { static_cast<Points*>(c)->emplace(x, y); }, &p);
        return p;
    };
    for (int r = 0; r <= 150; ++r) {
        Rows d;
        TraceCircleOutline(7, -3, r, SinkOf(&d));
        EXPECT_EQ(d.points, software([&](MEMIMG_POINT_FN f, void* c) { MemImg_TraceCircleOutline(7, -3, r, f, c); }))
            << "radius " << r;
    }
    std::vector<std::pair<int, int>> radii;
    for (int a = 1; a <= 40; ++a)
        for (int b = 1; b <= 40; ++b) radii.emplace_back(a, b);
    for (const auto& ab : {std::pair{1000, 3}, std::pair{3, 1000}, std::pair{46340, 46339}, std::pair{977, 46340}})
        radii.push_back(ab);
    for (const auto& [a, b] : radii) {
        Rows d;
        TraceOvalOutline(-5, 11, a, b, SinkOf(&d));
        EXPECT_EQ(d.points, software([&](MEMIMG_POINT_FN f, void* c) { MemImg_TraceOvalOutline(-5, 11, a, b, f, c); }))
            << a << " x " << b;
    }
}

}  // namespace
}  // namespace shape_trace_test

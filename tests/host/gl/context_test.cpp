// The context, the thread rule, loss, out of memory and the other failure
// hooks, the call counter and the state shadow.
#include <array>
#include <cstring>
#include <functional>
#include <thread>

#include "gl_fixture.h"

namespace gl_test {
namespace {

using gl::Status;

// The version is compared as major * 10 + minor, so 3.3 gives 33 and 4.6 gives 46; a renderer
// named llvmpipe must also be flagged as software.
TEST_F(GlTest, ContextReportsAtLeastOpenGl33CoreAndItsRenderer) {
    const gl::ContextInfo* info = gl::Info();
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->major * 10 + info->minor, 33);
    EXPECT_FALSE(info->renderer.empty());
    EXPECT_TRUE(info->headless);
    if (info->renderer.find("llvmpipe") != std::string::npos) {
        EXPECT_TRUE(info->software);
    }
    EXPECT_GE(info->maxTextureSize, 1024);
    EXPECT_EQ(gl::ContextStatus(), Status::Ok);
}

// A second create on a live context answers Ok and keeps the same info object, so the existing
// context stays in use.
TEST_F(GlTest, SecondCreateKeepsTheContext) {
    const gl::ContextInfo* before = gl::Info();
    EXPECT_EQ(gl::CreateContext(nullptr), Status::Ok);
    EXPECT_EQ(gl::Info(), before);
}

TEST_F(GlTest, ClipControlHookHidesTheExtensionFromTheNextContext) {
    // The context is destroyed first because the hook matters only when a context is made, and
    // MakeContext makes the next one.
    gl::DestroyContext();
    host::SetGlClipControlHiddenForTesting(true);
    MakeContext();
    EXPECT_FALSE(gl::Info()->clipControl);
}

TEST_F(GlTest, CallsFromAnotherThreadAreRefused) {
    // With the assertion off, wrong-thread calls answer with a status instead of stopping the
    // process.
    host::SetGlThreadAssertForTesting(false);
    // Creation, a status query and a probe each answer WrongThread from the other thread, and the
    // owning thread's context stays Ok.
    Status answers[3] = {};
    std::thread other([&] {
        gl::TextureDesc d;
        gl::Handle h = 0;
        answers[0] = gl::CreateTexture(d, &h);
        answers[1] = gl::ContextStatus();
        gl::FormatCaps caps;
        answers[2] = gl::ProbeFormat(gl::Format::RGBA8, &caps);
    });
    other.join();
    for (Status s : answers) EXPECT_EQ(s, Status::WrongThread);
    EXPECT_EQ(gl::ContextStatus(), Status::Ok);
}

#ifndef NDEBUG
// Debug builds stop at a call from the wrong thread.
TEST_F(GlTest, ACallFromAnotherThreadAssertsInDebugBuilds) {
    // The threadsafe style runs the death test in a freshly started process, which a statement
    // that starts a thread needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched against what the dying process writes to stderr.
    EXPECT_DEATH(
        {
            std::thread other([] { gl::ContextStatus(); });
            other.join();
        },
        "off the thread that made the context");
}
#endif

// Not a GlTest, so each case handles its own context. Hooks and log are cleared and one failure
// armed; creation must then answer NoGl, leave no context and log the given text, and a texture
// call answers NoGl and zeroes the handle preset to 7. With the hooks cleared again a real context
// must come up, so no failure carries over into the next case.
TEST(GlContextHooks, EachFailureGivesNoGlAndTheNextAttemptWorks) {
    struct Case {
        const char* name;
        void (*arm)();
        const char* logged;
    };
    const Case cases[] = {
        {"no GL", [] { host::SetGlAvailabilityForTesting(host::GlAvailabilityForTesting::NoGl); }, "libgl1"},
        {"below 3.3", [] { host::SetGlAvailabilityForTesting(host::GlAvailabilityForTesting::Below33); }, "below 3.3"},
        {"no EGL", [] { host::SetGlAvailabilityForTesting(host::GlAvailabilityForTesting::NoEgl); }, "libegl1"},
        {"creation fails", [] { host::SetGlContextCreationFailingForTesting(true); }, "creation failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetGlHooksForTesting();
        host::TakeGlLogForTesting();
        c.arm();
        EXPECT_EQ(gl::CreateContext(nullptr), Status::NoGl);
        EXPECT_FALSE(gl::HasContext());
        EXPECT_EQ(gl::Info(), nullptr);
        EXPECT_NE(LogText().find(c.logged), std::string::npos);
        gl::TextureDesc d;
        gl::Handle h = 7;
        EXPECT_EQ(gl::CreateTexture(d, &h), Status::NoGl);
        EXPECT_EQ(h, 0u);
        host::ResetGlHooksForTesting();
        // kPackages names what to install when no real context can be made at all.
        ASSERT_EQ(gl::CreateContext(nullptr), Status::Ok) << "install " << kPackages;
        gl::DestroyContext();
    }
}

// Each case arms the hook at 2, so of three creations after it only the second fails, answering
// OutOfMemory with a zero handle; the third works again, and the context stays Ok throughout.
TEST_F(GlTest, OutOfMemoryAtTheNthAllocationAnswersAndTheNextWorks) {
    struct Case {
        const char* name;
        Status (*make)(gl::Handle*);
        void (*destroy)(gl::Handle);
    };
    const Case cases[] = {
        {"texture",
         [](gl::Handle* h) {
             gl::TextureDesc d;
             d.width = d.height = 64;
             d.levels = 0;
             return gl::CreateTexture(d, h);
         },
         gl::DestroyTexture},
        {"renderbuffer", [](gl::Handle* h) { return gl::CreateRenderbuffer(gl::Format::D24S8, 32, 32, 1, h); },
         gl::DestroyRenderbuffer},
        {"buffer", [](gl::Handle* h) { return gl::CreateBuffer(gl::BufferKind::Vertex, 4096, true, nullptr, h); },
         gl::DestroyBuffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::Handle first = 0, second = 0, third = 0;
        host::SetGlOutOfMemoryAtForTesting(2);
        EXPECT_EQ(c.make(&first), Status::Ok);
        EXPECT_EQ(c.make(&second), Status::OutOfMemory);
        EXPECT_EQ(second, 0u);
        EXPECT_EQ(c.make(&third), Status::Ok);
        EXPECT_NE(third, 0u);
        c.destroy(first);
        c.destroy(third);
    }
    EXPECT_EQ(gl::ContextStatus(), Status::Ok);
}

TEST_F(GlTest, ALostContextAnswersLostUntilMadeAgain) {
    gl::TextureDesc d;
    d.width = d.height = 16;
    gl::Handle before = 0;
    ASSERT_EQ(gl::CreateTexture(d, &before), Status::Ok);
    // From here the context is lost at the third counted call, so the next texture creation
    // answers Lost with a zero handle.
    host::SetGlContextLostAtCallForTesting(3);
    gl::Handle during = 0;
    const Status s = gl::CreateTexture(d, &during);
    EXPECT_EQ(s, Status::Lost);
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(gl::ContextStatus(), Status::Lost);
    // While lost, reads, uploads, probes and even a second create answer Lost; only destroying the
    // context and making a new one recovers.
    std::vector<std::uint32_t> pixels(256);
    EXPECT_EQ(gl::ReadTexture(before, 0, 0, pixels.data(), 64), Status::Lost);
    EXPECT_EQ(gl::UploadTexture(before, 0, 0, 0, 0, 16, 16, pixels.data(), 64), Status::Lost);
    gl::FormatCaps caps;
    EXPECT_EQ(gl::ProbeFormat(gl::Format::RGBA8, &caps), Status::Lost);
    EXPECT_EQ(gl::CreateContext(nullptr), Status::Lost);
    gl::DestroyTexture(before);  // harmless while lost
    gl::DestroyContext();
    MakeContext();
    gl::Handle after = 0;
    EXPECT_EQ(gl::CreateTexture(d, &after), Status::Ok);
    // Handles of the lost context mean nothing to the new one.
    EXPECT_NE(after, before);
    EXPECT_EQ(gl::ReadTexture(before, 0, 0, pixels.data(), 64), Status::BadParameter);
}

TEST_F(GlTest, ContextLostAtAnyCallOfADrawFrameNeverCrashes) {
    // Losing the context at each call in turn of a small frame: every answer
    // is Ok or Lost, and the frame after a new context works.
    lenient_ = true;
    // at runs 1, 4, 7 ... 58: twenty frames, each losing the context at a different call of the
    // same draw. After each, the hook is disarmed and a new context made, so the next frame starts
    // whole.
    for (std::uint64_t at = 1; at < 60; at += 3) {
        SCOPED_TRACE(at);
        vertexShader_ = 0;
        host::SetGlContextLostAtCallForTesting(at);
        Target t = MakeTarget(8, 8);
        const float red[4] = {1, 0, 0, 1};
        const Status s = DrawVertices(t, Quad(0, 0, 8, 8), gl::Topology::Triangles, SolidShader(), 0, red);
        // NoGl is accepted alongside Ok and Lost.
        EXPECT_TRUE(s == Status::Ok || s == Status::Lost || s == Status::NoGl) << gl::StatusText(s);
        host::SetGlContextLostAtCallForTesting(0);
        gl::DestroyContext();
        MakeContext();
    }
    lenient_ = false;
    vertexShader_ = 0;
    Target t = MakeTarget(4, 4);
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, SolidShader(), 0, red), Status::Ok);
    // Pixel 5 is row 1, column 1 of the 4-wide target, inside the quad, so it must be the drawn
    // red.
    EXPECT_EQ(ReadRGBA8(t)[5], 0xFF0000FFu);
}

TEST_F(GlTest, BadParametersAreRefused) {
    gl::Handle h = 0;
    gl::TextureDesc d;
    struct Case {
        const char* name;
        gl::TextureDesc desc;
    };
    std::vector<Case> cases;
    // Each case starts from a default TextureDesc with one change, so only that change can be why
    // it is refused.
    auto with = [&](const char* name, auto change) {
        gl::TextureDesc x;
        change(x);
        cases.push_back({name, x});
    };
    with("zero width", [](gl::TextureDesc& x) { x.width = 0; });
    with("negative height", [](gl::TextureDesc& x) { x.height = -4; });
    // 1 << 20 is 1048576 pixels wide.
    with("too wide", [](gl::TextureDesc& x) { x.width = 1 << 20; });
    // A 4 x 4 texture has three levels (4, 2, 1), so four goes past the chain.
    with("levels beyond the chain", [](gl::TextureDesc& x) { x.width = x.height = 4, x.levels = 4; });
    with("cube not square", [](gl::TextureDesc& x) { x.kind = gl::TextureKind::Cube, x.width = 4, x.height = 8; });
    with("array without layers", [](gl::TextureDesc& x) { x.kind = gl::TextureKind::Tex2DArray, x.depth = 0; });
    with("format out of range", [](gl::TextureDesc& x) { x.format = gl::Format::Count; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gl::CreateTexture(c.desc, &h), Status::BadParameter);
    }
    d.width = d.height = 8;
    ASSERT_EQ(gl::CreateTexture(d, &h), Status::Ok);
    std::vector<std::uint8_t> bytes(8 * 8 * 4);
    // x 4 plus width 5 ends past the 8-pixel edge.
    EXPECT_EQ(gl::UploadTexture(h, 0, 0, 4, 4, 5, 4, bytes.data(), 20), Status::BadParameter);
    EXPECT_EQ(gl::UploadTexture(h, 1, 0, 0, 0, 1, 1, bytes.data(), 4), Status::BadParameter);
    EXPECT_EQ(gl::UploadTexture(h, 0, 1, 0, 0, 1, 1, bytes.data(), 4), Status::BadParameter);
    // A row pitch of 31 is below the 8 x 4 = 32 bytes a row needs, and the following call has no
    // pixel pointer.
    EXPECT_EQ(gl::UploadTexture(h, 0, 0, 0, 0, 8, 8, bytes.data(), 31), Status::BadParameter);
    EXPECT_EQ(gl::UploadTexture(h, 0, 0, 0, 0, 8, 8, nullptr, 32), Status::BadParameter);
    // h + 1000 names no texture, and a read pitch of 16 is again under 32.
    EXPECT_EQ(gl::ReadTexture(h + 1000, 0, 0, bytes.data(), 32), Status::BadParameter);
    EXPECT_EQ(gl::ReadTexture(h, 0, 0, bytes.data(), 16), Status::BadParameter);
    gl::Handle b = 0;
    ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, 64, true, nullptr, &b), Status::Ok);
    // 60 + 8 = 68 ends past 64 bytes; an offset of the largest size_t would wrap when added and is
    // refused too; a 33-byte map from 32 ends at 65.
    EXPECT_EQ(gl::UploadBuffer(b, 60, 8, bytes.data(), false), Status::BadParameter);
    EXPECT_EQ(gl::UploadBuffer(b, ~std::size_t{0}, 8, bytes.data(), false), Status::BadParameter);
    void* p = nullptr;
    EXPECT_EQ(gl::MapBuffer(b, 32, 33, true, false, &p), Status::BadParameter);
    EXPECT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, 0, true, nullptr, &b), Status::BadParameter);
    // 12345 names no framebuffer.
    EXPECT_EQ(gl::SetRenderTarget(12345), Status::BadParameter);
    EXPECT_EQ(gl::CreateFramebuffer(nullptr, 0, nullptr, &b), Status::BadParameter);
}

TEST_F(GlTest, BuffersStreamWithOrphaningAndMapRanges) {
    gl::Handle b = 0;
    std::vector<std::uint8_t> first(256), second(256);
    // first holds 0..255 and second the reverse, so any misplaced byte shows.
    for (int i = 0; i < 256; ++i) first[i] = static_cast<std::uint8_t>(i), second[i] = static_cast<std::uint8_t>(255 - i);
    ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, 256, true, first.data(), &b), Status::Ok);
    // An orphaning write of part of it: the rest is undefined, the part is ours.
    ASSERT_EQ(gl::UploadBuffer(b, 64, 32, second.data(), true), Status::Ok);
    void* p = nullptr;
    // Reading back exactly the 32 written bytes, mapped at their own offset.
    ASSERT_EQ(gl::MapBuffer(b, 64, 32, false, false, &p), Status::Ok);
    EXPECT_EQ(std::memcmp(p, second.data(), 32), 0);
    // A buffer takes one map at a time, and an unmap with no map in place is refused as well.
    EXPECT_EQ(gl::MapBuffer(b, 0, 8, false, false, &p), Status::BadParameter);  // already mapped
    ASSERT_EQ(gl::UnmapBuffer(b), Status::Ok);
    EXPECT_EQ(gl::UnmapBuffer(b), Status::BadParameter);
    // A whole-buffer map with both flags set, filled with first and then read back through a map
    // of its upper half.
    ASSERT_EQ(gl::MapBuffer(b, 0, 256, true, true, &p), Status::Ok);
    std::memcpy(p, first.data(), 256);
    ASSERT_EQ(gl::UnmapBuffer(b), Status::Ok);
    ASSERT_EQ(gl::MapBuffer(b, 128, 128, false, false, &p), Status::Ok);
    EXPECT_EQ(std::memcmp(p, first.data() + 128, 128), 0);
    ASSERT_EQ(gl::UnmapBuffer(b), Status::Ok);
    gl::DestroyBuffer(b);
}

TEST_F(GlTest, ADrawAfterItsBufferWasReplacedReadsTheNewBuffer) {
    // Each draw of the helper makes and deletes its vertex buffer, so GL may
    // hand the same name out again: the vertices drawn must be the new ones.
    Target t = MakeTarget(8, 8);
    const float clear[4] = {0, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    const auto solid = SolidShader();
    // Each pass draws a one-pixel column at x and checks row 3: only column x may be inked, which
    // fails if an earlier pass's vertices were drawn.
    for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
        ASSERT_EQ(DrawVertices(t, Quad(static_cast<float>(x), 0, static_cast<float>(x + 1), 8), gl::Topology::Triangles,
                               solid, 0, white),
                  Status::Ok);
        const auto pixels = ReadRGBA8(t);
        for (int px = 0; px < 8; ++px) ASSERT_EQ(pixels[3 * 8 + px] != 0, px == x) << x << " " << px;
    }
}

TEST_F(GlTest, ADiscardingMapLeavesADrawQueuedBeforeItItsVertices) {
    // The second quad is written over the first in the same buffer: each
    // draw must show the vertices it was given, whenever the rasteriser
    // gets to it.
    Target t = MakeTarget(8, 8);
    const float clear[4] = {0, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    const auto solid = SolidShader();
    ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
    // Both quads have the same vertex count, so one buffer of that size holds either.
    const std::vector<Vertex> left = Quad(0, 0, 1, 8), right = Quad(7, 0, 8, 8);
    const std::size_t bytes = left.size() * sizeof(Vertex);
    gl::Handle vb = 0;
    ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, bytes, true, left.data(), &vb), Status::Ok);
    ASSERT_EQ(DrawBuffer(t, vb, static_cast<int>(left.size()), gl::Topology::Triangles, solid, 0, white), Status::Ok);
    void* p = nullptr;
    // The map with both flags set replaces the contents while the first draw may still be pending;
    // row 3 must show both column 0 and column 7.
    ASSERT_EQ(gl::MapBuffer(vb, 0, bytes, true, true, &p), Status::Ok);
    std::memcpy(p, right.data(), bytes);
    ASSERT_EQ(gl::UnmapBuffer(vb), Status::Ok);
    ASSERT_EQ(DrawBuffer(t, vb, static_cast<int>(right.size()), gl::Topology::Triangles, solid, 0, white), Status::Ok);
    const auto pixels = ReadRGBA8(t);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[3 * 8 + x] != 0, x == 0 || x == 7) << x;
    gl::DestroyBuffer(vb);
}

TEST_F(GlTest, TheWorkCountsFollowWhatIsSentToGl) {
    Target a = MakeTarget(8, 8);
    // The draw below uses b, already bound, so the first switch counted is the move to a and
    // repeating a counts nothing.
    Target b = MakeTarget(8, 8);  // bound now
    const float clear[4] = {0, 0, 0, 1};
    std::vector<std::uint8_t> bytes(8 * 8 * 4);
    gl::Handle vb = 0;
    ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, 64, true, nullptr, &vb), Status::Ok);
    void* p = nullptr;
    const auto white = std::array<float, 4>{1, 1, 1, 1};
    const auto solid = SolidShader();
    // Each case names one WorkCounts field through a member pointer and how much a single action
    // must add to it; a 4 x 2 texture upload of 4-byte pixels adds 32 bytes.
    const struct {
        const char* name;
        std::function<void()> act;
        std::uint64_t gl::WorkCounts::*field;
        std::uint64_t by;
    } cases[] = {
        {"a clear", [&] { ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok); }, &gl::WorkCounts::clears, 1},
        {"a draw", [&] { ASSERT_EQ(DrawVertices(b, Quad(0, 0, 2, 2), gl::Topology::Triangles, solid, 0, white.data()), Status::Ok); },
         &gl::WorkCounts::draws, 1},
        {"another target", [&] { ASSERT_EQ(gl::SetRenderTarget(a.framebuffer), Status::Ok); },
         &gl::WorkCounts::targetSwitches, 1},
        {"the same target again", [&] { ASSERT_EQ(gl::SetRenderTarget(a.framebuffer), Status::Ok); },
         &gl::WorkCounts::targetSwitches, 0},
        {"a texture upload", [&] { ASSERT_EQ(gl::UploadTexture(a.color, 0, 0, 0, 0, 4, 2, bytes.data(), 16), Status::Ok); },
         &gl::WorkCounts::textureBytes, 4 * 2 * 4},
        {"a buffer upload", [&] { ASSERT_EQ(gl::UploadBuffer(vb, 8, 24, bytes.data(), false), Status::Ok); },
         &gl::WorkCounts::bufferBytes, 24},
        {"a writing map", [&] {
             ASSERT_EQ(gl::MapBuffer(vb, 0, 64, true, true, &p), Status::Ok);
             ASSERT_EQ(gl::UnmapBuffer(vb), Status::Ok);
         }, &gl::WorkCounts::bufferUploads, 1},
        {"a reading map", [&] {
             // A map with both flags clear counts no upload.
             ASSERT_EQ(gl::MapBuffer(vb, 0, 64, false, false, &p), Status::Ok);
             ASSERT_EQ(gl::UnmapBuffer(vb), Status::Ok);
         }, &gl::WorkCounts::bufferUploads, 0},
        {"a framebuffer copy", [&] {
             // Counted in destination pixels: the 4 x 3 rectangle gives 12, though the source is 8
             // x 8.
             ASSERT_EQ(gl::BlitFramebuffer(a.framebuffer, host::RECT{0, 0, 8, 8}, b.framebuffer, host::RECT{0, 0, 4, 3}, true,
                                           false, false, false), Status::Ok);
         }, &gl::WorkCounts::blitPixels, 12},
        {"a frame's end", [] { gl::EndFrame(); }, &gl::WorkCounts::frames, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const gl::WorkCounts before = gl::Counts();
        c.act();
        // .* picks the case's field from both snapshots, so one loop serves every counter.
        EXPECT_EQ(gl::Counts().*c.field - before.*c.field, c.by);
    }
    gl::DestroyBuffer(vb);
}

TEST_F(GlTest, StateShadowSendsOnlyChanges) {
    gl::BlendState blend;
    blend.enable = true;
    blend.src = gl::BlendFactor::SrcAlpha;
    blend.dst = gl::BlendFactor::InvSrcAlpha;
    ASSERT_EQ(gl::SetBlend(blend), Status::Ok);
    // The first SetBlend above sent the state; this count is the baseline.
    const std::uint64_t before = host::GlCallsThisFrameForTesting();
    // An identical blend and default depth and raster states send nothing, leaving the count where
    // it was.
    EXPECT_EQ(gl::SetBlend(blend), Status::Ok);
    EXPECT_EQ(gl::SetDepth(gl::DepthState{}), Status::Ok);
    EXPECT_EQ(gl::SetRaster(gl::RasterState{}), Status::Ok);
    EXPECT_EQ(host::GlCallsThisFrameForTesting(), before);
    blend.op = gl::BlendOp::RevSubtract;
    // Changing one field, the blend operation, costs exactly one call.
    EXPECT_EQ(gl::SetBlend(blend), Status::Ok);
    EXPECT_EQ(host::GlCallsThisFrameForTesting(), before + 1);
    // EndFrame moves this frame's count into CallsLastFrame and starts the next frame at zero.
    gl::EndFrame();
    EXPECT_EQ(gl::CallsLastFrame(), before + 1);
    EXPECT_EQ(host::GlCallsThisFrameForTesting(), 0u);
}

}  // namespace
}  // namespace gl_test

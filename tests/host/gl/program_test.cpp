// Shader descriptors: parsing with bounds, and programs compiled, linked
// and cached on first use, a failure logged with the descriptor's name.
#include <functional>

#include "gl_fixture.h"

namespace gl_test {
namespace {

using gl::Status;

// Builds the known-good descriptor the cases below start from and change: the stage is left at the
// descriptor's default, there are two inputs at locations 0 and 3, one output at 0, and three
// resources.
gl::ShaderDescriptor Sample() {
    gl::ShaderDescriptor d;
    d.name = "sample_vs";
    d.inputs = {Sig(0, 2, "position", "POSITION"), Sig(3, 4, "tint", "COLOR")};
    d.outputs = {Sig(0, 4, "uv")};
    // Slots and counts: a constant buffer at 2 for 1, a register range from 8 for 16, and textures
    // from 1 for 3, so slots 1 to 3. The range case below moves the textures to start at 15.
    d.resources = {{gl::ShaderResourceKind::ConstantBuffer, 2, 1, "Frame"},
                   {gl::ShaderResourceKind::RegisterRange, 8, 16, "Registers"},
                   {gl::ShaderResourceKind::Texture, 1, 3, "images"}};
    d.body = "void main() { gl_Position = vec4(0.0); }\n";
    return d;
}

// Parses into a throwaway descriptor and returns only the verdict. The reason is copied out only
// when a string is passed, so callers that need just true or false pass nothing.
bool Parses(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
    gl::ShaderDescriptor d;
    std::string why;
    const bool ok = gl::ParseShaderDescriptor(bytes.data(), bytes.size(), &d, &why);
    if (error) *error = why;
    return ok;
}

TEST(ShaderDescriptor, WritesAndParsesBackEveryField) {
    const gl::ShaderDescriptor d = Sample();
    const auto bytes = gl::SerializeShaderDescriptor(d);
    ASSERT_FALSE(bytes.empty());
    // Bytes 4-5 are version and stage: never FE FF.
    EXPECT_FALSE(bytes[4] == 0xFE && bytes[5] == 0xFF);
    gl::ShaderDescriptor back;
    std::string error;
    ASSERT_TRUE(gl::ParseShaderDescriptor(bytes.data(), bytes.size(), &back, &error)) << error;
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.stage, d.stage);
    ASSERT_EQ(back.inputs.size(), 2u);
    EXPECT_EQ(back.inputs[1].location, 3);
    EXPECT_EQ(back.inputs[1].semantic, "COLOR");
    EXPECT_EQ(back.inputs[1].name, "tint");
    ASSERT_EQ(back.resources.size(), 3u);
    EXPECT_EQ(back.resources[1].kind, gl::ShaderResourceKind::RegisterRange);
    EXPECT_EQ(back.resources[1].slot, 8);
    EXPECT_EQ(back.resources[1].count, 16);
    EXPECT_EQ(back.body, d.body);
    // Serializing the parsed copy must give the same bytes again, so no field is dropped,
    // reordered or normalised on the way through.
    EXPECT_EQ(gl::SerializeShaderDescriptor(back), bytes);
}

TEST(ShaderDescriptor, EveryTruncationIsRefused) {
    const auto bytes = gl::SerializeShaderDescriptor(Sample());
    // Tries every proper prefix, from zero bytes up to one byte short of the whole. Each must
    // fail, so the parser never takes a descriptor before its last byte.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Parses(cut)) << n;
    }
    // A null buffer with a non-zero size and null outputs must still come back false.
    EXPECT_FALSE(gl::ParseShaderDescriptor(nullptr, 100, nullptr, nullptr));
}

TEST(ShaderDescriptor, DamagedDescriptorsAreRefusedWithAReason) {
    const auto good = gl::SerializeShaderDescriptor(Sample());
    // The header fills bytes 0-11: magic from 0, version at 4, stage at 5, reserved from 6 and the
    // total size from 8. The name's length byte is therefore at 12, with its characters after it.
    const std::size_t nameAt = 12;
    // The input count follows the name. With the 9 characters of sample_vs that is 12 + 1 + 9 =
    // 22, and the first input's location, component count and type sit in the next three bytes.
    const std::size_t inputsAt = nameAt + 1 + Sample().name.size();
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }},
        {"version FE", [](auto& b) { b[4] = 0xFE; }},
        {"stage FF", [](auto& b) { b[5] = 0xFF; }},
        {"reserved", [](auto& b) { b[6] = 1; }},
        {"size larger than the bytes", [](auto& b) { b[8] = static_cast<std::uint8_t>(b[8] + 1); }},
        {"size of four gigabytes", [](auto& b) { b[8] = b[9] = b[10] = b[11] = 0xFF; }},
        {"bytes after it", [](auto& b) { b.push_back(0); }},
        {"name of zero length", [=](auto& b) { b[nameAt] = 0; }},
        {"name not an identifier", [=](auto& b) { b[nameAt + 1] = '9'; }},
        {"too many inputs", [=](auto& b) { b[inputsAt] = 200; }},
        {"input location 16", [=](auto& b) { b[inputsAt + 1] = 16; }},
        {"five components", [=](auto& b) { b[inputsAt + 2] = 5; }},
        {"unknown type", [=](auto& b) { b[inputsAt + 3] = 3; }},
        {"body length huge", [](auto& b) {
             // The body is last, after a four-byte length. Setting the last of those four bytes to
             // 0x7F makes the stated length far larger than the bytes left.
             const std::size_t at = b.size() - Sample().body.size() - 4;
             b[at + 3] = 0x7F;
         }},
        {"zero byte in the body", [](auto& b) { b[b.size() - 3] = 0; }},
    };
    // Each case damages a fresh copy of the good bytes, so one damage never hides another. Each
    // must fail with a non-empty reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(Parses(bytes, &error));
        EXPECT_FALSE(error.empty());
    }
    // Two inputs at one location, resources out of range, a body too large.
    auto twice = Sample();
    // Both inputs now claim location 0.
    twice.inputs[1].location = 0;
    EXPECT_FALSE(Parses(gl::SerializeShaderDescriptor(twice)));
    auto slots = Sample();
    slots.resources[2].slot = 15;  // three textures from 15
    EXPECT_FALSE(Parses(gl::SerializeShaderDescriptor(slots)));
    auto big = Sample();
    // A body one byte past kMaxShaderBody: the serializer refuses it by returning an empty vector.
    big.body.assign(gl::kMaxShaderBody + 1, ' ');
    EXPECT_TRUE(gl::SerializeShaderDescriptor(big).empty());
}

TEST_F(GlTest, ABadDescriptorIsRefusedByCreateShader) {
    std::vector<std::uint8_t> garbage(64, 0xAB);
    // Starts non-zero so the test can see CreateShader clear the handle when it refuses.
    gl::Handle h = 5;
    EXPECT_EQ(gl::CreateShader(garbage.data(), garbage.size(), &h), Status::BadParameter);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(LogText().find("descriptor refused"), std::string::npos);
}

TEST_F(GlTest, ACompileErrorIsLoggedWithTheDescriptorsNameAndTheDrawRefused) {
    Target t = MakeTarget(4, 4);
    const gl::Handle broken = Shader(Descriptor(gl::ShaderStage::Pixel, "broken_ps", "void main() { this is not glsl }",
                                                {}, {Sig(0, 4, "color")}));
    // The bad GLSL surfaces at the draw, which reports CompileFailed rather than BadParameter.
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, broken), Status::CompileFailed);
    const std::string log = LogText();
    EXPECT_NE(log.find("broken_ps"), std::string::npos) << log;
    // Refused again without another compile or log line.
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, broken), Status::CompileFailed);
    // This check relies on the earlier LogText call having handed over the lines logged so far.
    // Finding the name now would mean the failed program was compiled and logged a second time.
    EXPECT_EQ(LogText().find("broken_ps"), std::string::npos);
    // Other programs still draw.
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, SolidShader(), 0, blue), Status::Ok);
    // Blue is the third byte of an RGBA8 pixel, so the pixel read as a little-endian word is
    // 0xFFFF0000.
    EXPECT_EQ(ReadRGBA8(t)[0], 0xFFFF0000u);
}

TEST_F(GlTest, TheCompileHookFailsProgramsUntilCleared) {
    Target t = MakeTarget(4, 4);
    const float white[4] = {1, 1, 1, 1};
    // While the hook is set every compile fails. The failure shows at the draw, with a "did not
    // compile" line in the log.
    host::SetGlCompileFailingForTesting(true);
    const gl::Handle first = SolidShader();
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, first, 0, white), Status::CompileFailed);
    EXPECT_NE(LogText().find("did not compile"), std::string::npos);
    host::SetGlCompileFailingForTesting(false);
    vertexShader_ = 0;  // the failed vertex shader stays failed; make new ones
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, SolidShader(), 0, white), Status::Ok);
    // Index 15 is the last pixel of the 4 x 4 target, so the quad covered all of it in white.
    EXPECT_EQ(ReadRGBA8(t)[15], 0xFFFFFFFFu);
}

TEST_F(GlTest, ProgramsAreCachedByTheirPairAndShadersCanBeDestroyed) {
    Target t = MakeTarget(4, 4);
    const float white[4] = {1, 1, 1, 1};
    const gl::Handle solid = SolidShader();
    ASSERT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, solid, 0, white), Status::Ok);
    gl::EndFrame();
    ASSERT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, solid, 0, white), Status::Ok);
    // After EndFrame the count holds only this second draw's calls. With the program cached it
    // must stay under 40.
    const std::uint64_t cached = host::GlCallsThisFrameForTesting();
    // A second frame of the same draw sends no compile or link: far fewer calls.
    EXPECT_LT(cached, 40u);
    gl::DestroyShader(solid);
    // The destroyed handle is refused, even though a program built from it was cached.
    EXPECT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, solid, 0, white), Status::BadParameter);
    // A pixel shader in the vertex slot is refused.
    const gl::Handle other = SolidShader();
    // One pixel shader handle in both slots: Draw must check each handle's stage against its slot.
    gl::DrawCall call;
    call.vertexShader = other;
    call.pixelShader = other;
    EXPECT_EQ(gl::Draw(call), Status::BadParameter);
}

}  // namespace
}  // namespace gl_test

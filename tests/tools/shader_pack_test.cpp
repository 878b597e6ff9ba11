// The shader packer: sources with descriptor headers, manifests that must
// match their tables, packs that the library's decoders and archive reader
// take back, and the packer run as the build runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "model_manifest.h"
#include "shader_pack.h"
#include "test_support/temp_dir.h"
#include "vudav/file/archive.h"
#include "vudav/file/decode.h"

namespace {

namespace gl = host::gl;

// The header gives a name, a stage, two inputs, one output and two resources (a constant buffer
// and a 256-register range). Only the last two lines form the body.
constexpr const char* kVertex = R"(// @name quad_vs
// @stage vertex
// @in 0 2 float POSITION 0 position
// @in 1 4 float COLOR 0 tint
// @out 0 2 float TEXCOORD 0 uv
// @cbuffer 0 Frame
// @registers 1 256 Registers
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
// A pixel source with one output and one texture resource, used wherever a second, different
// descriptor is needed.
constexpr const char* kPixel = R"(// @name quad_ps
// @stage pixel
// @out 0 4 float SV_Target 0 color
// @texture 0 2 images
out vec4 color;
void main() { color = vec4(1.0); }
)";

// Uses EXPECT rather than ASSERT, so a parse failure marks the test failed but still serializes
// whatever the descriptor holds.
std::vector<std::uint8_t> Descriptor(const char* source) {
    gl::ShaderDescriptor d;
    std::string error;
    EXPECT_TRUE(shader_pack::ParseSource(source, &d, &error)) << error;
    return gl::SerializeShaderDescriptor(d);
}

// The stored text back out of the generated C++: the string pieces joined.
std::string StoredText(const std::string& cpp) {
    std::string text;
    // Starts after the first "[] =\n". Each piece opens with four spaces and a quote, and its text
    // runs from just past that quote to the next quote. For example, a line `    "QUJD"` adds
    // "QUJD".
    for (std::size_t at = cpp.find("[] =\n"); (at = cpp.find("    \"", at)) != std::string::npos;) {
        const std::size_t end = cpp.find('"', at + 5);
        text += cpp.substr(at + 5, end - at - 5);
        at = end + 1;
    }
    return text;
}

std::vector<std::uint8_t> Unpack(const std::string& cpp) {
    const std::string text = StoredText(cpp);
    // Each decoder is called twice: first with a null output, which returns the decoded size, then
    // into a buffer of that size.
    std::vector<std::uint8_t> lz(VuDav::DecodeBase64Text(text.c_str(), nullptr));
    VuDav::DecodeBase64Text(text.c_str(), lz.data());
    std::vector<std::uint8_t> pack(VuDav::DecodeLz(lz.data(), nullptr));
    VuDav::DecodeLz(lz.data(), pack.data());
    return pack;
}

// The @cbuffer and @registers lines become the two resources, in order. The body keeps only the
// lines after the header comments.
TEST(ShaderPack, ASourceHeaderBecomesTheDescriptor) {
    gl::ShaderDescriptor d;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseSource(kVertex, &d, &error)) << error;
    EXPECT_EQ(d.name, "quad_vs");
    EXPECT_EQ(d.stage, gl::ShaderStage::Vertex);
    ASSERT_EQ(d.inputs.size(), 2u);
    EXPECT_EQ(d.inputs[1].semantic, "COLOR");
    EXPECT_EQ(d.inputs[1].name, "tint");
    ASSERT_EQ(d.resources.size(), 2u);
    EXPECT_EQ(d.resources[1].kind, gl::ShaderResourceKind::RegisterRange);
    EXPECT_EQ(d.resources[1].count, 256);
    EXPECT_EQ(d.body, "in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n");
}

TEST(ShaderPack, BadSourcesAreRefusedWithTheirLine) {
    const struct {
        const char* name;
        const char* source;
        const char* reason;
    } cases[] = {
        {"no name", "// @stage pixel\nvoid main() {}\n", "no @name"},
        {"no stage", "// @name a\nvoid main() {}\n", "no @stage"},
        {"unknown header", "// @name a\n// @stage pixel\n// @colour 1\nvoid main() {}\n", "line 3"},
        {"bad stage", "// @name a\n// @stage geometry\nvoid main() {}\n", "line 2"},
        {"location 16", "// @name a\n// @stage vertex\n// @in 16 4 float P 0 p\nvoid main() {}\n", "line 3"},
        {"texture slot 16", "// @name a\n// @stage pixel\n// @texture 16 1 t\nvoid main() {}\n", "line 3"},
        {"its own version", "// @name a\n// @stage pixel\n#version 450\nvoid main() {}\n", "#version"},
        {"name not an identifier", "// @name 9a\n// @stage pixel\nvoid main() {}\n", "not a valid descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gl::ShaderDescriptor d;
        std::string error;
        EXPECT_FALSE(shader_pack::ParseSource(c.source, &d, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A "table N" manifest must give each index from 0 to N-1 exactly once, as an entry or as absent.
// An "archive" manifest uses member lines. A kind line must come first. The words after the file
// are KEY=VALUE defines, and a value with a ';' is refused.
TEST(ShaderPack, ATableManifestMustGiveEveryEntryOfItsCount) {
    const struct {
        const char* name;
        const char* manifest;
        const char* reason;
    } cases[] = {
        {"one missing", "table 3\nentry 0 a.glsl\nabsent 2\n", "index 1 is not given"},
        {"one beyond", "table 2\nentry 0 a.glsl\nentry 1 a.glsl\nentry 2 a.glsl\n", "beyond the table's 2"},
        {"one twice", "table 2\nentry 0 a.glsl\nentry 0 b.glsl\n", "given twice"},
        {"no kind", "entry 0 a.glsl\n", "kind comes first"},
        {"member in a table", "table 1\nmember a a.glsl\n", "belong to archive"},
        {"entry in an archive", "archive\nentry 0 a.glsl\n", "belong to table"},
        {"empty archive", "archive\n", "without members"},
        {"a member in an archive said to be empty", "archive empty\nmember a a.glsl\n", "empty archive"},
        {"another word on the archive line", "archive full\n", "extra words"},
        {"a word that is no define", "archive\nmember a a.glsl TYPE\n", "define"},
        {"a define without a value", "table 1\nentry 0 a.glsl TYPE=\n", "define"},
        {"a define that is no identifier", "archive\nmember a a.glsl 1X=2\n", "define"},
        {"a value that could carry code", "archive\nmember a a.glsl X=1;\n", "define"},
        {"a word after absent", "table 1\nabsent 0 X=1\n", "extra words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shader_pack::Pack pack;
        std::string error;
        EXPECT_FALSE(shader_pack::ParseManifest(c.manifest, &pack, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    shader_pack::Pack pack;
    std::string error;
    // Comment lines are skipped and entries may come out of order. Sources are indexed by entry,
    // and the absent index 1 holds an empty string.
    ASSERT_TRUE(shader_pack::ParseManifest("# two shaders\ntable 3\nentry 2 b.glsl\nabsent 1\nentry 0 a.glsl\n", &pack,
                                           &error))
        << error;
    EXPECT_EQ(pack.sources, (std::vector<std::string>{"a.glsl", "", "b.glsl"}));
    // A bare "archive" is refused, but "archive empty" is accepted with no members.
    ASSERT_TRUE(shader_pack::ParseManifest("archive empty\n", &pack, &error)) << error;
    EXPECT_TRUE(pack.archive);
    EXPECT_TRUE(pack.names.empty());
}

// Each member's KEY=VALUE words become #define lines in their order. A member without any gets an
// empty string.
TEST(ShaderPack, DefinesComeAheadOfTheBodySoOneSourceServesAFamily) {
    shader_pack::Pack pack;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseManifest("archive\nmember a.pso p.glsl TYPE=3 ACH=1\nmember b.pso p.glsl\n", &pack,
                                           &error))
        << error;
    ASSERT_EQ(pack.defines.size(), 2u);
    EXPECT_EQ(pack.defines[0], "#define TYPE 3\n#define ACH 1\n");
    EXPECT_EQ(pack.defines[1], "");
    gl::ShaderDescriptor plain, defined;
    ASSERT_TRUE(shader_pack::ParseSource(kPixel, &plain, &error)) << error;
    ASSERT_TRUE(shader_pack::ParseSourceWithDefines(kPixel, pack.defines[0], &defined, &error)) << error;
    // The defines are placed ahead of the body. The headers come from the same source, so the
    // resources match.
    EXPECT_EQ(defined.body, pack.defines[0] + plain.body);
    EXPECT_EQ(defined.resources.size(), plain.resources.size());
}

// "@if NAME=V1,V2 KEY ..." headers count only for an entry whose defines
// give NAME one of the values; a malformed condition is refused.
TEST(ShaderPack, ConditionalHeadersFollowTheEntrysDefines) {
    const std::string source =
        "// @if KIND=0 name plain_vs\n"
        "// @if KIND=1,2 name lit_vs\n"
        "// @stage vertex\n"
        "// @in 0 3 float POSITION 0 p\n"
        "// @if KIND=1,2 in 1 3 float NORMAL 0 n\n"
        "// @if KIND=2 texture 0 1 t\n"
        "void main() {}\n";
    const struct {
        const char* defines;
        const char* name;
        std::size_t inputs, resources;
    } cases[] = {{"#define KIND 0\n", "plain_vs", 1, 0},
                 {"#define KIND 1\n", "lit_vs", 2, 0},
                 {"#define OTHER 1\n#define KIND 2\n", "lit_vs", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defines);
        gl::ShaderDescriptor d;
        std::string error;
        ASSERT_TRUE(shader_pack::ParseSourceWithDefines(source, c.defines, &d, &error)) << error;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.inputs.size(), c.inputs);
        EXPECT_EQ(d.resources.size(), c.resources);
        // The body is the defines followed by the code, with every header (applied or not) left
        // out.
        EXPECT_EQ(d.body, std::string(c.defines) + "void main() {}\n");
    }
    // No value of KIND: no name applies.
    gl::ShaderDescriptor d;
    std::string error;
    // KIND 3 matches neither @if name, so the descriptor has no name and parsing fails.
    EXPECT_FALSE(shader_pack::ParseSourceWithDefines(source, "#define KIND 3\n", &d, &error));
    EXPECT_NE(error.find("no @name"), std::string::npos) << error;
    // Refused: a condition without '=', an empty value list, an empty value between commas, and an
    // @if with no header after it.
    const char* bad[] = {"// @if KIND name a\n// @stage pixel\nvoid main() {}\n",
                         "// @if KIND= name a\n// @stage pixel\nvoid main() {}\n",
                         "// @if KIND=1,,2 name a\n// @stage pixel\nvoid main() {}\n",
                         "// @if KIND=1\n// @stage pixel\nvoid main() {}\n",
                         // A header that does not apply is still checked.
                         "// @name a\n// @stage pixel\n// @if KIND=2 texture 16 1 t\nvoid main() {}\n"};
    for (const char* b : bad) {
        EXPECT_FALSE(shader_pack::ParseSourceWithDefines(b, "#define KIND 1\n", &d, &error)) << b;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

// "// @include PATH" lines stand for the named file, relative to the file
// that includes it, nested; a cycle, a missing file or a bad line is refused.
TEST(ShaderPack, IncludesStandForTheirFilesRelativeToTheIncludingOne) {
    // An in-memory file set keyed by path; the two loop files include each other.
    const std::map<std::string, std::string> files = {
        {"pack/common/head.glsl", "// @stage pixel\n// @include ../body/tail.glsl\n"},
        {"pack/body/tail.glsl", "float Half(float x) { return x * 0.5; }\n"},
        {"pack/loop_a.glsl", "// @include loop_b.glsl\n"},
        {"pack/loop_b.glsl", "// @include loop_a.glsl\n"},
        {"pack/self.glsl", "// @include self.glsl\n"},
    };
    // A path not in the map returns false, which ExpandIncludes reports as "cannot read" with that
    // path.
    const shader_pack::ReadFile read = [&](const std::string& path, std::string* text) {
        const auto it = files.find(path);
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    };
    std::string out, error;
    // pack/a.glsl includes common/head.glsl, which resolves to pack/common/head.glsl. That file's
    // ../body/tail.glsl resolves against its own folder to pack/body/tail.glsl. Each include line
    // is replaced by the file's text.
    ASSERT_TRUE(shader_pack::ExpandIncludes("// @name a\n// @include common/head.glsl\nvoid main() {}\n",
                                            "pack/a.glsl", read, &out, &error))
        << error;
    EXPECT_EQ(out, "// @name a\n// @stage pixel\nfloat Half(float x) { return x * 0.5; }\nvoid main() {}\n");
    gl::ShaderDescriptor d;
    ASSERT_TRUE(shader_pack::ParseSource(out, &d, &error)) << error;
    EXPECT_EQ(d.stage, gl::ShaderStage::Pixel);
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"// @include loop_a.glsl\n", "includes itself"},
        {"// @include self.glsl\n", "includes itself"},
        {"// @include missing.glsl\n", "cannot read pack/missing.glsl"},
        {"// @include\n", "bad include"},
        {"// @include a.glsl b.glsl\n", "bad include"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(shader_pack::ExpandIncludes(c.text, "pack/a.glsl", read, &out, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The packs the device back ends carry are committed (the library cannot
// wait for the packer, which links it): they must be what the packer makes
// of their manifests now.
TEST(ShaderPack, TheCommittedDevicePacksAreThePackersOutputOfTheirManifests) {
    // Runs the real packer on each committed manifest into a temporary folder and compares its
    // output byte for byte with the committed file.
    test_support::TempDir dir("shaderpack");
    const std::string src = std::string(TEST_SOURCE_DIR) + "/../src/";
    const struct {
        const char* folder;
        const char* manifest;
        const char* committed;
        const char* symbol;
    } packs[] = {
        {"vudav/d3d9/", "base.manifest", "d3d9_shader_pack_base.cpp", "D3D9BaseShaderPackText"},
        {"vudav/d3d9/", "code_table.manifest", "d3d9_shader_pack_codes.cpp", "D3D9CodeTablePackText"},
        {"vudav/d3d9/", "filter.manifest", "d3d9_shader_pack_filter.cpp", "D3D9FilterShaderPackText"},
        {"vudav/d3d11/", "base.manifest", "d3d11_shader_pack_base.cpp", "D3D11BaseShaderPackText"},
        {"vudav/d3d11/", "rgba_mix.manifest", "d3d11_shader_pack_rgba_mix.cpp", "D3D11RgbaMixShaderPackText"},
        {"vudav/d3d11/", "filter.manifest", "d3d11_shader_pack_filter.cpp", "D3D11FilterShaderPackText"},
        {"vudav/d3d11/", "normal3d.manifest", "d3d11_shader_pack_normal3d.cpp", "D3D11Normal3DShaderPackText"},
        {"vudav/d3d11/", "model.manifest", "d3d11_shader_pack_model.cpp", "D3D11ModelShaderPackText"},
    };
    for (const auto& p : packs) {
        SCOPED_TRACE(std::string(p.folder) + p.manifest);
        const std::string root = src + p.folder;
        // The d3d9 packs include d3d9_shader_code.h; every other pack includes d3d11_shader.h.
        const std::string header = std::string(p.folder) + (std::string(p.folder) == "vudav/d3d9/"
                                                                 ? "d3d9_shader_code.h"
                                                                 : "d3d11_shader.h");
        const std::string out = dir.Path() + "/" + p.committed;
        // The arguments are the manifest, the output path, the symbol, the namespace VuDav and the
        // header to include.
        const std::string command = std::string(SHADER_PACK) + " '" + root + "shaders/" + p.manifest + "' '" + out +
                                    "' " + p.symbol + " VuDav " + header;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string a = test_support::ReadWholeFile(out), b = test_support::ReadWholeFile(root + p.committed);
        EXPECT_FALSE(a.empty());
        // EXPECT_TRUE on a == b prints only the message on failure, not the two generated files.
        EXPECT_TRUE(a == b) << "regenerate src/" << p.folder << p.committed << " as its manifest says";
    }
}

// The model pack's manifest is the generator's: each entry the program the
// choice asks for at its index, and the indices no choice reaches absent.
TEST(ModelManifest, TheCommittedManifestIsTheGeneratorsOutput) {
    const std::string committed =
        test_support::ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/../src/vudav/d3d11/shaders/model.manifest");
    // The committed manifest must equal the generator's text exactly.
    EXPECT_TRUE(committed == model_manifest::Manifest()) << "regenerate model.manifest with tools/model_manifest";
    std::string source, switches;
    // EntrySwitches must return false for every index listed here, including -1.
    for (const int unreached : {-1, 0, 1, 554, 559, 1596, 1615, 1624, 1625, 2476}) {
        SCOPED_TRACE(unreached);
        EXPECT_FALSE(model_manifest::EntrySwitches(unreached, &source, &switches));
    }
}

// A compact pack's bodies keep their code and headers but lose comments,
// blank lines and indentation; a pack says so after its kind.
TEST(ShaderPack, ACompactPacksBodiesLoseCommentsBlankLinesAndIndentation) {
    // Removed: the "// what it does" line, the blank line, the indented "// why" line and leading
    // indentation. Kept: the @ headers, the #define, and the "// kept" comment that follows code.
    const std::string source =
        "// @name n\n// @stage pixel\n// what it does\n\n#define A 1\nvoid main() {\n    // why\n    x = 1; // kept\n}\n";
    EXPECT_EQ(shader_pack::CompactSource(source),
              "// @name n\n// @stage pixel\n#define A 1\nvoid main() {\nx = 1; // kept\n}\n");
    shader_pack::Pack pack;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseManifest("table 1\ncompact\nentry 0 p.glsl\n", &pack, &error)) << error;
    EXPECT_TRUE(pack.compact);
    // "compact" must come after the kind line; put first, the manifest is refused.
    EXPECT_FALSE(shader_pack::ParseManifest("compact\ntable 1\nentry 0 p.glsl\n", &pack, &error));
}

// A table pack holds a 2-byte little-endian size per entry, then the present descriptors back to
// back. An absent entry has size 0 and no bytes.
TEST(ShaderPack, ATablePackUnpacksToItsSizesAndDescriptors) {
    shader_pack::Pack pack;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseManifest("table 3\nentry 0 v.glsl\nabsent 1\nentry 2 p.glsl\n", &pack, &error));
    const std::vector<std::vector<std::uint8_t>> descriptors = {Descriptor(kVertex), {}, Descriptor(kPixel)};
    const auto bytes = shader_pack::BuildPack(pack, descriptors, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const std::string cpp = shader_pack::GenerateCpp(bytes, "kTestPack", "VuDav", "test.pack", "pack.h");
    EXPECT_NE(cpp.find("char kTestPack[] ="), std::string::npos);
    EXPECT_NE(cpp.find("#include \"pack.h\""), std::string::npos);
    const auto unpacked = Unpack(cpp);
    ASSERT_EQ(unpacked, bytes);
    // Sizes, then the present entries back to back.
    std::size_t at = 6;
    for (int i = 0; i < 3; ++i) {
        const std::size_t size = unpacked[i * 2] | unpacked[i * 2 + 1] << 8;
        ASSERT_EQ(size, descriptors[i].size());
        if (size == 0) continue;
        gl::ShaderDescriptor d;
        EXPECT_TRUE(gl::ParseShaderDescriptor(unpacked.data() + at, size, &d, &error)) << error;
        at += size;
    }
    // Every byte belongs to a size or to a descriptor, with nothing left over.
    EXPECT_EQ(at, unpacked.size());
}

// Sizes are stored in 16 bits, so a 70000-byte descriptor exceeds 65535. BuildPack then returns
// nothing, and its error names the limit.
TEST(ShaderPack, AnEntryTooLargeForItsTableIsRefused) {
    shader_pack::Pack pack;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseManifest("table 1\nentry 0 big.glsl\n", &pack, &error));
    const std::vector<std::vector<std::uint8_t>> descriptors = {std::vector<std::uint8_t>(70000, 1)};
    EXPECT_TRUE(shader_pack::BuildPack(pack, descriptors, &error).empty());
    EXPECT_NE(error.find("65535"), std::string::npos) << error;
}

TEST(ShaderPack, AnArchivePackHoldsEachDescriptorAsItsMember) {
    shader_pack::Pack pack;
    std::string error;
    ASSERT_TRUE(shader_pack::ParseManifest("archive\nmember Base2DVertexShader.vso v.glsl\nmember ps_mask_blend.pso p.glsl\n",
                                           &pack, &error));
    const std::vector<std::vector<std::uint8_t>> descriptors = {Descriptor(kVertex), Descriptor(kPixel)};
    // The pack goes through GenerateCpp with an empty header name and back through Unpack, so the
    // archive is read from the decoded bytes.
    auto bytes = Unpack(shader_pack::GenerateCpp(shader_pack::BuildPack(pack, descriptors, &error), "k", "n", "m", ""));
    ASSERT_FALSE(bytes.empty()) << error;
    VuDav::VDA_ARCHIVE archive;
    VuDav::InitializeArchiveRecord(&archive);
    // The archive opens straight from the unpacked bytes; 0 means success.
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&archive, bytes.data(), bytes.size(), 0, 0, nullptr, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "Base2DVertexShader.vso" : "ps_mask_blend.pso";
        SCOPED_TRACE(name);
        std::uint32_t position = 0, size = 0;
        // Returns 0 with the member's offset and size in the image, and -1 for an unknown name.
        ASSERT_EQ(VuDav::FindArchiveFileLocation(&archive, VuDav::CHARCODE_ASCII, name, &position, &size), 0);
        ASSERT_EQ(size, descriptors[i].size());
        // The bounds are checked before std::equal reads at that position.
        ASSERT_LE(std::size_t{position} + size, bytes.size());
        EXPECT_TRUE(std::equal(descriptors[i].begin(), descriptors[i].end(), bytes.begin() + position));
    }
    std::uint32_t position = 0, size = 0;
    EXPECT_EQ(VuDav::FindArchiveFileLocation(&archive, VuDav::CHARCODE_ASCII, "missing.pso", &position, &size), -1);
    // The archive is closed, then its record terminated, in that order.
    VuDav::CloseArchiveRecord(&archive);
    VuDav::TerminateArchiveRecord(&archive);
}

TEST(ShaderPack, ThePackerRefusesAManifestThatDiffersFromItsTableAndWritesAGoodOne) {
    test_support::TempDir dir("shaderpack");
    dir.Put("v.glsl", std::string(kVertex));
    dir.Put("p.glsl", std::string(kPixel));
    dir.Put("short.pack", std::string("table 3\nentry 0 v.glsl\nentry 1 p.glsl\n"));
    dir.Put("good.pack", std::string("table 2\nentry 0 v.glsl\nentry 1 p.glsl\n"));
    // "2>&1 >/dev/null" sends the packer's errors to the test's output and discards its normal
    // output.
    auto run = [&](const std::string& manifest, const std::string& out) {
        const std::string command = std::string(SHADER_PACK) + " '" + dir.Path() + "/" + manifest + "' '" + dir.Path() +
                                    "/" + out + "' kPack VuDav 2>&1 >/dev/null";
        return std::system(command.c_str());
    };
    // short.pack says "table 3" but gives only two entries, so it is refused and no output file is
    // left behind.
    EXPECT_NE(run("short.pack", "short.cpp"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/short.cpp"));
    ASSERT_EQ(run("good.pack", "good.cpp"), 0);
    const std::string cpp = dir.Get("good.cpp");
    EXPECT_NE(cpp.find("char kPack[]"), std::string::npos);
    // 4 = two 2-byte sizes, followed by both descriptors.
    EXPECT_EQ(Unpack(cpp).size(), 4 + Descriptor(kVertex).size() + Descriptor(kPixel).size());
}

}  // namespace

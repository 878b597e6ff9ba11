// What the device back ends share: the full-brightness conversion and its
// lookup volume, the request record of their main-thread calls, and the
// shader-pack reader with its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/device_common/device_common.h"
#include "vudav/device_common/device_request.h"
#include "vudav/device_common/shader_pack.h"
#include "writers/archive_writer.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace {

using namespace VuDav;
using Bytes = std::vector<std::uint8_t>;

// The largest channel becomes 255 and the others scale with it, so (200,100,50) gives
// (255,128,64). Inputs above 255 are clamped: (300,0,0) gives (255,0,0). Black maps to white.
TEST(MaxBrightness, TheEdgeTable) {
    struct Case {
        int r, g, b;
        int want[3];
    };
    const Case cases[] = {
        {0, 0, 0, {255, 255, 255}},     {10, 10, 10, {255, 255, 255}},  {255, 0, 0, {255, 0, 0}},
        {300, 0, 0, {255, 0, 0}},       {128, 64, 0, {255, 127, 0}},    {200, 100, 50, {255, 128, 64}},
        {100, 150, 50, {170, 255, 85}}, {0, 1, 2, {0, 127, 255}},       {64, 64, 32, {255, 255, 128}},
    };
    for (const Case& c : cases) {
        // Prefilled with 1, 2 and 3, so any channel the call left unwritten would show.
        std::uint8_t out[3] = {1, 2, 3};
        ConvertRgbToMaxBrightness(c.r, c.g, c.b, &out[0], &out[1], &out[2]);
        EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{c.want[0], c.want[1], c.want[2]}))
            << c.r << "," << c.g << "," << c.b;
    }
}

// A 128 x 128 x 128 RGBA volume indexed ((z * 128 + y) * 128 + x) * 4, with x for blue, y for
// green and z for red, each coordinate half the channel value. (25,50,100) therefore looks up
// (200,100,50). Alpha is 255.
TEST(MaxBrightness, TheVolumeTexels) {
    const std::uint8_t* texels = MaxBrightnessVolume();
    auto at = [&](int x, int y, int z) {
        const std::uint8_t* t = &texels[(static_cast<std::size_t>(z) * 128 * 128 + y * 128 + x) * 4];
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(at(0, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(at(7, 7, 7), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(at(8, 0, 0), (std::vector<int>{0, 0, 255, 255})) << "blue 16";
    EXPECT_EQ(at(0, 0, 64), (std::vector<int>{255, 0, 0, 255})) << "red 128";
    EXPECT_EQ(at(25, 50, 100), (std::vector<int>{255, 128, 64, 255})) << "the conversion of (200, 100, 50)";
}

// ---- the request record ----

enum class Kind : std::int16_t { Low = -3, High = 7 };

// Holds the values Carry unpacks, one field per packed argument type.
struct Seen {
    void* pointer;
    int negative;
    std::uint64_t wide;
    Kind kind;
    float value;
    unsigned char byte;
};
Seen g_seen;

// Run through Head.Function. It finds the DEVICE_REQUEST around the head, unpacks words 0 to 5
// with their types, and returns 41 plus word 6. The test packs 1 there, so the result is 42.
int Carry(MAIN_THREAD_REQUEST* head) {
    const DEVICE_REQUEST* r = DeviceRequestOf(head);
    g_seen = {UnpackRequestWord<void*>(r->Words[0]), UnpackRequestWord<int>(r->Words[1]),
              UnpackRequestWord<std::uint64_t>(r->Words[2]), UnpackRequestWord<Kind>(r->Words[3]),
              UnpackRequestWord<float>(r->Words[4]), UnpackRequestWord<unsigned char>(r->Words[5])};
    return 41 + static_cast<int>(r->Words[6]);
}

TEST(DeviceRequest, EveryArgumentComesBackWholeAPointerAbove4GiBIncluded) {
    static_assert(sizeof(std::uintptr_t) >= sizeof(void*));
    // The pointer is never dereferenced, only compared. Clearing the low three bits keeps it
    // 8-byte aligned.
    void* const high = reinterpret_cast<void*>(std::uintptr_t{0x7F12345678ABCDEFull} & ~std::uintptr_t{7});
    DEVICE_REQUEST request;
    PackDeviceRequest(&request, Carry, high, -123456, std::uint64_t{0xFEDCBA9876543210ull}, Kind::Low, 2.5f,
                      static_cast<unsigned char>(200), 1);
    // Seven arguments fill words 0 to 6; word 7 must stay 0.
    EXPECT_EQ(request.Words[7], 0u) << "unused words are 0";
    EXPECT_EQ(request.Head.Function(&request.Head), 42);
    EXPECT_EQ(g_seen.pointer, high);
    EXPECT_EQ(g_seen.negative, -123456);
    EXPECT_EQ(g_seen.wide, 0xFEDCBA9876543210ull);
    EXPECT_EQ(g_seen.kind, Kind::Low);
    EXPECT_EQ(g_seen.value, 2.5f);
    EXPECT_EQ(g_seen.byte, 200);
}

// ---- the shader-pack reader ----

std::string PackText(const Bytes& unpacked) {
    // LZ-encoded, then turned into base64 text, the form both pack readers take.
    const Bytes lz = writers::EncodeLz(unpacked.data(), unpacked.size());
    return writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
}

// A table pack of the entries (empty: absent), as the shader packer lays it out.
Bytes TablePack(const std::vector<std::string>& entries) {
    // Every entry's size comes first as two little-endian bytes, then all the bodies one after
    // another. {"abc","defg"} gives 03 00 04 00 followed by "abcdefg", 11 bytes.
    Bytes out;
    for (const std::string& e : entries) out.insert(out.end(), {static_cast<std::uint8_t>(e.size()), static_cast<std::uint8_t>(e.size() >> 8)});
    for (const std::string& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

class ShaderPack : public ::testing::Test {
protected:
    void SetUp() override { InitializeBaseFunctions(); }
};

TEST_F(ShaderPack, ATablePackGivesEachEntryItsCodeAndLeavesTheTextAlone) {
    // The empty entry must come back with Size 0 and a null Code. The 300-byte entry needs the
    // high size byte, since 300 = 1 * 256 + 44.
    const std::vector<std::string> entries = {"vertex zero", "", std::string(300, 'p'), "last"};
    const std::string text = PackText(TablePack(entries));
    const std::string copy = text;
    SHADER_PACK pack{};
    ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), 4, &pack), 0);
    EXPECT_EQ(text, copy) << "the reader never writes into its input";
    ASSERT_EQ(pack.SlotCount, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pack.Slots[i].Size, static_cast<int>(entries[i].size()));
        if (entries[i].empty())
            EXPECT_EQ(pack.Slots[i].Code, nullptr);
        else
            EXPECT_EQ(std::string(static_cast<const char*>(pack.Slots[i].Code), entries[i].size()), entries[i]);
    }
    // Read again from the same text: a device reset does that.
    SHADER_PACK again{};
    // A second read of the same text gives its own pack, released on its own; releasing clears
    // Block.
    ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), 4, &again), 0);
    ReleaseShaderPack(&again);
    ReleaseShaderPack(&pack);
    EXPECT_EQ(pack.Block, nullptr);
}

TEST_F(ShaderPack, AnArchivePackFindsItsMembersByName) {
    // A plain archive with no key and no pack header. Lookups ignore case and accept a backslash
    // for a slash, and the LZ-packed member is not found.
    writers::ArchiveWriterOptions options;
    options.Keyed = false;
    options.PackHeader = false;
    writers::ArchiveWriter writer(options);
    const std::string gauss = "gauss pixel shader", mono = "mono";
    writer.AddFile("Gauss.ps", gauss.data(), gauss.size(), writers::ArchivePacking::None);
    writer.AddFile("filters/Mono.ps", mono.data(), mono.size(), writers::ArchivePacking::None);
    writer.AddFile("Packed.ps", std::string(400, 'z').data(), 400, writers::ArchivePacking::Lz);
    const std::string text = PackText(writer.Build());
    const std::string copy = text;
    SHADER_PACK pack{};
    ASSERT_EQ(ReadShaderArchivePack(text.data(), text.size(), &pack), 0);
    EXPECT_EQ(text, copy);
    const void* code = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(FindShaderPackMember(&pack, "gauss.ps", &code, &size), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(code), size), gauss);
    ASSERT_EQ(FindShaderPackMember(&pack, "filters\\mono.ps", &code, &size), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(code), size), mono);
    EXPECT_EQ(FindShaderPackMember(&pack, "missing.ps", &code, &size), -1);
    EXPECT_EQ(FindShaderPackMember(&pack, "packed.ps", &code, &size), -1) << "the packer stores members as they are";
    ReleaseShaderPack(&pack);
}

TEST_F(ShaderPack, TruncatedAndOversizedPacksAreRefused) {
    const std::string good = PackText(TablePack({"abc", "defg"}));
    Bytes lzHeaderLies = writers::EncodeLz("abcdefg", 7);
    // The first four header bytes are overwritten with a huge unpacked size that the codes after
    // them cannot fill.
    lzHeaderLies[0] = 0xFF, lzHeaderLies[1] = 0xFF, lzHeaderLies[2] = 0xFF, lzHeaderLies[3] = 0x7F;  // unpacked size
    const std::string lies = writers::EncodeBase64Text(lzHeaderLies.data(), static_cast<std::uint32_t>(lzHeaderLies.size()));
    Bytes longTable = TablePack({"abc", "defg"});
    longTable[0] = 200;  // entry 0 claims more bytes than follow
    Bytes shortTable = TablePack({"abc", "defg"});
    shortTable.push_back('!');  // a byte no entry owns
    struct Case {
        const char* name;
        std::string text;
        int entries;
    };
    // Each case must be refused by the table reader and also by the archive reader. A good text
    // also fails when asked for 100 entries or for 0.
    const Case cases[] = {
        {"text cut in half", good.substr(0, good.size() / 2), 2},
        {"text cut to its size prefix", good.substr(0, 6), 2},
        {"no text", "", 2},
        {"the LZ header claims more than its codes give", lies, 2},
        {"an entry beyond the block", PackText(longTable), 2},
        {"bytes past the last entry", PackText(shortTable), 2},
        {"a table larger than the block", good, 100},
        {"no entries", good, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = c.text;
        SHADER_PACK pack{};
        EXPECT_EQ(ReadShaderTablePack(c.text.data(), c.text.size(), c.entries, &pack), -1);
        // Block must stay null after the refusal, since the same pack is then passed to the
        // archive reader.
        EXPECT_EQ(pack.Block, nullptr) << "nothing kept";
        EXPECT_EQ(c.text, copy);
        EXPECT_EQ(ReadShaderArchivePack(c.text.data(), c.text.size(), &pack), -1) << "no archive either";
    }
}

}  // namespace

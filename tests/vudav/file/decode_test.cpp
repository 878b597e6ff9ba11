#include "vudav/file/decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "writers/base64_text.h"
#include "writers/huffman_encoder.h"
#include "writers/lz_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using VuDav::DecodeHuffmanBounded;
using VuDav::DecodeLzBounded;

Bytes LzBlock(std::uint32_t unpacked, std::uint8_t escape, const Bytes& codes) {
    const auto packed = static_cast<std::uint32_t>(9 + codes.size());
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(unpacked >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    b.push_back(escape);
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct LzCase {
    const char* name;
    Bytes block;
    std::string expected;
};

TEST(DecodeLz, HandMadeCodes) {
    const LzCase cases[] = {
        {"literals", LzBlock(3, 0xFF, {'a', 'b', 'c'}), "abc"},
        {"escape twice is one escape", LzBlock(3, 'x', {'a', 'x', 'x', 'b'}), "axb"},
        // v = 6 << 3: length 10, one distance byte 0 -> distance 1.
        {"distance 1 repeats the last byte", LzBlock(11, 0xFF, {'A', 0xFF, 48, 0}), std::string(11, 'A')},
        // Escape 0x10, control 0x11 -> v = 0x10: length 6, one distance byte.
        {"control above escape is one lower", LzBlock(9, 0x10, {'a', 'b', 'c', 0x10, 0x11, 2}), "abcabcabc"},
        // v = 1<<3 | 4: extension 2 -> length (1 | 2<<5) + 4 = 69.
        {"extension byte", LzBlock(70, 0xFF, {'z', 0xFF, 12, 2, 0}), std::string(70, 'z')},
        // v = 1: two distance bytes, field 0x0001 -> distance 2, length 4.
        {"two-byte distance", LzBlock(6, 0xFF, {'p', 'q', 0xFF, 1, 1, 0}), "pqpqpq"},
        // v = 2: three distance bytes.
        {"three-byte distance", LzBlock(7, 0xFF, {'k', 'l', 'm', 0xFF, 2, 2, 0, 0}), "klmklmk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.expected.size());
        EXPECT_EQ(VuDav::DecodeLz(c.block.data(), nullptr), c.expected.size());
        EXPECT_EQ(VuDav::DecodeLz(c.block.data(), out.data()), c.expected.size());
        EXPECT_EQ(AsText(out), c.expected);
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(DecodeLzBounded(c.block.data(), c.block.size(), out.data(), out.size()), 0);
        EXPECT_EQ(AsText(out), c.expected);
    }
}

TEST(DecodeLz, PackedSizeNineWritesNothing) {
    const Bytes block = LzBlock(100, 0, {});
    Bytes out(4, 0xEE);
    EXPECT_EQ(VuDav::DecodeLz(block.data(), out.data()), 100u);
    EXPECT_EQ(out, Bytes(4, 0xEE));
    EXPECT_EQ(VuDav::DecodeLz(LzBlock(0, 0, {}).data(), out.data()), 0u);
}

TEST(DecodeLz, DamagedCodesAreRefused) {
    const LzCase cases[] = {
        {"reference before the start", LzBlock(5, 0xFF, {'a', 0xFF, 0, 1}), ""},
        {"reference past the unpacked size", LzBlock(5, 0xFF, {'a', 0xFF, 16, 0}), ""},
        {"literal past the unpacked size", LzBlock(2, 0xFF, {'a', 'b', 'c'}), ""},
        {"short of the unpacked size", LzBlock(4, 0xFF, {'a', 'b', 'c'}), ""},
        {"distance field of size 3", LzBlock(8, 0xFF, {'a', 0xFF, 3, 0, 0, 0, 0}), ""},
        {"escape at the end", LzBlock(1, 0xFF, {'a', 0xFF}), ""},
        {"extension cut off", LzBlock(70, 0xFF, {'a', 0xFF, 12}), ""},
        {"distance cut off", LzBlock(6, 0xFF, {'a', 'b', 0xFF, 1, 1}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t unpacked = c.block[0];
        Bytes out(unpacked);
        EXPECT_EQ(DecodeLzBounded(c.block.data(), c.block.size(), out.data(), out.size()), -1);
    }
    // Headers: too short, packed size beyond the data or below 9, more
    // output than the codes could make.
    Bytes good = LzBlock(3, 0xFF, {'a', 'b', 'c'});
    EXPECT_EQ(VuDav::GetLzUnpackedSize(good.data(), 8), -1);
    EXPECT_EQ(VuDav::GetLzUnpackedSize(good.data(), good.size() - 1), -1);
    Bytes small = good;
    small[4] = 8;
    EXPECT_EQ(VuDav::GetLzUnpackedSize(small.data(), small.size()), -1);
    Bytes inflated = good;
    inflated[3] = 0x7F;
    EXPECT_EQ(VuDav::GetLzUnpackedSize(inflated.data(), inflated.size()), -1);
    EXPECT_EQ(VuDav::GetLzUnpackedSize(good.data(), good.size()), 3);
}

// Header fields of a Huffman block, written most significant bit first.
class HeaderBits {
public:
    void Put(std::uint64_t v, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((v >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    // One count field: g, sign, magnitude.
    void Count(int g, int sign, std::uint32_t d) {
        Put(static_cast<std::uint64_t>(g), 3);
        Put(static_cast<std::uint64_t>(sign), 1);
        Put(d, 2 * g + 2);
    }
    Bytes bytes_;
    int used_ = 0;
};

// A block of `size` bytes whose counts are zero except those given (each
// below 16), followed by the code bytes.
Bytes HuffmanBlock(std::uint64_t size, int sizeBits, const std::vector<std::pair<int, int>>& nonzero,
                   const Bytes& codes) {
    HeaderBits h;
    h.Put(static_cast<std::uint64_t>(sizeBits - 1), 6);
    h.Put(size, sizeBits);
    h.Put(0, 6);
    h.Put(0, 1);
    int previous = 0;
    for (int value = 0; value < 256; ++value) {
        int count = 0;
        for (auto [v, c] : nonzero) {
            if (v == value) count = c;
        }
        const int diff = count - previous;
        const std::uint32_t d = static_cast<std::uint32_t>(diff < 0 ? -diff : diff);
        h.Count(d < 4 ? 0 : 1, diff < 0 ? 1 : 0, d);
        previous = count;
    }
    Bytes block = h.bytes_;
    block.insert(block.end(), codes.begin(), codes.end());
    return block;
}

TEST(DecodeHuffman, HandMadeTrees) {
    struct Case {
        const char* name;
        Bytes block;
        std::string expected;
    } cases[] = {
        // One used value: the zero-count leaves form one subtree of weight
        // 0, which becomes child 0 of the root, so 'A' is the one-bit code 1.
        {"one used value", HuffmanBlock(5, 3, {{'A', 5}}, {0x1F}), "AAAAA"},
        // 'A' and 'B' weigh 1 each: the zero subtree joins 'A' (lower index
        // wins the tie), then 'B' (index 66) beats that node of equal
        // weight: 'B' = 0, 'A' = 11.
        {"ties go to the lower index", HuffmanBlock(3, 2, {{'A', 1}, {'B', 1}}, {0b11011}), "ABA"},
        {"empty", HuffmanBlock(0, 1, {}, {}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VuDav::DecodeHuffman(c.block.data(), nullptr), c.expected.size());
        EXPECT_EQ(VuDav::GetHuffmanDecodedSize(c.block.data(), c.block.size()),
                  static_cast<std::int64_t>(c.expected.size()));
        Bytes out(c.expected.size());
        EXPECT_EQ(DecodeHuffmanBounded(c.block.data(), c.block.size(), out.data(), out.size()), 0);
        EXPECT_EQ(AsText(out), c.expected);
    }
}

TEST(DecodeHuffman, DamagedBlocksAreRefused) {
    const Bytes good = HuffmanBlock(5, 3, {{'A', 5}}, {0x1F});
    Bytes out(5);
    // Cut inside the header, cut before the codes, a size more than the
    // code bits can hold, a size that differs from the caller's.
    EXPECT_EQ(VuDav::GetHuffmanDecodedSize(good.data(), 100), -1);
    EXPECT_EQ(DecodeHuffmanBounded(good.data(), good.size() - 1, out.data(), 5), -1);
    const Bytes inflated = HuffmanBlock(9, 4, {{'A', 5}}, {0x1F});
    EXPECT_EQ(VuDav::GetHuffmanDecodedSize(inflated.data(), inflated.size()), -1);
    EXPECT_EQ(DecodeHuffmanBounded(good.data(), good.size(), out.data(), 4), -1);
    // Codes that need more bits than there are: 'A' is 11, so eight of
    // them need two bytes, and there is one.
    const Bytes longCodes = HuffmanBlock(8, 4, {{'A', 1}, {'B', 1}}, {0xFF});
    out.resize(8);
    EXPECT_EQ(DecodeHuffmanBounded(longCodes.data(), longCodes.size(), out.data(), 8), -1);
}

TEST(ReadBits, MostSignificantFirst) {
    const std::uint8_t data[] = {0xA5, 0x0F};
    VuDav::BIT_READER r;
    r.Data = data;
    r.Size = sizeof data;
    EXPECT_EQ(VuDav::ReadBits(&r, 3), 5u);
    EXPECT_EQ(VuDav::ReadBits(&r, 0), 0u);
    EXPECT_EQ(VuDav::ReadBits(&r, 9), 0b001010000u);
    EXPECT_EQ(VuDav::ReadBits(&r, 4), 15u);
    EXPECT_FALSE(r.Overrun);
    EXPECT_EQ(VuDav::ReadBits(&r, 1), 0u);
    EXPECT_TRUE(r.Overrun);
}

TEST(HashCrc32, CheckValues) {
    EXPECT_EQ(VuDav::HashCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(VuDav::HashCrc32("", 0), 0u);
}

TEST(DecodeBase64Text, PrefixAndData) {
    EXPECT_EQ(VuDav::DecodeBase64Text("AAAAAA", nullptr), 0u);
    std::uint8_t untouched = 0x5A;
    EXPECT_EQ(VuDav::DecodeBase64Text("AAAAAA", &untouched), 0u);
    EXPECT_EQ(untouched, 0x5A);

    char out[8] = {};
    EXPECT_EQ(VuDav::DecodeBase64Text("AwAAAATWFu", out), 3u);
    EXPECT_STREQ(out, "Man");
    // Size 0x01000002 in the prefix: the fourth byte from characters 5-6.
    EXPECT_EQ(VuDav::DecodeBase64Text("AgAAAQ", nullptr), 0x01000002u);
    // A character outside the alphabet counts as 0; a text cut short stops
    // at its terminator and fills with zero bits.
    char cut[4] = {1, 1, 1, 1};
    EXPECT_EQ(VuDav::DecodeBase64Text("BAAAAAT!", cut), 4u);
    EXPECT_EQ(cut[0], 19 << 2);
    EXPECT_EQ(cut[1], 0);
    EXPECT_EQ(cut[3], 0);
}

Bytes Sample(const char* kind, std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    const std::string kindName = kind;
    for (std::size_t i = 0; i < size; ++i) {
        if (kindName == "random") {
            b[i] = static_cast<std::uint8_t>(rng());
        } else if (kindName == "zeros") {
            b[i] = 0;
        } else if (kindName == "text") {
            static const char* words[] = {"map ", "event ", "switch ", "variable ", "picture\r\n", "\x82\xa0"};
            const char* w = words[rng() % 6];
            for (; *w && i < size; ++w) b[i++] = static_cast<std::uint8_t>(*w);
            --i;
        } else {  // "skewed": few distinct values
            b[i] = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
        }
    }
    return b;
}

TEST(EncodeDecode, RoundTripsLzAndHuffman) {
    const char* kinds[] = {"random", "zeros", "text", "skewed"};
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 17, 18, 100, 2047, 2048, 2049, 65539, 300001};
    for (const char* kind : kinds) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(size));
            const Bytes data = Sample(kind, size, static_cast<std::uint32_t>(size));
            for (int level : {0, 1, 6, 9}) {
                const Bytes lz = writers::EncodeLz(data.data(), data.size(), level);
                ASSERT_EQ(VuDav::GetLzUnpackedSize(lz.data(), lz.size()), static_cast<std::int64_t>(size));
                Bytes out(size);
                ASSERT_EQ(DecodeLzBounded(lz.data(), lz.size(), out.data(), out.size()), 0) << "level " << level;
                ASSERT_EQ(out, data) << "level " << level;
            }
            const Bytes huff = writers::EncodeHuffman(data.data(), data.size());
            ASSERT_EQ(VuDav::GetHuffmanDecodedSize(huff.data(), huff.size()), static_cast<std::int64_t>(size));
            Bytes out(size);
            ASSERT_EQ(DecodeHuffmanBounded(huff.data(), huff.size(), out.data(), out.size()), 0);
            ASSERT_EQ(out, data);
            std::fill(out.begin(), out.end(), 0);
            ASSERT_EQ(VuDav::DecodeHuffman(huff.data(), out.data()), size);
            ASSERT_EQ(out, data);
        }
    }
}

// Matches of every short distance (the overlapping copies), long literal
// runs broken by escapes, and outputs that end right after a match or a
// run, where the block copies have no room to spare.
TEST(EncodeDecode, RoundTripsPeriodicDataAtEveryShortDistance) {
    std::mt19937 rng(99);
    for (std::size_t period = 1; period <= 40; ++period) {
        for (const std::size_t size : {period + 4, 3 * period + 5, 7 * period + 17, 64 + period, 1000 + period}) {
            SCOPED_TRACE(std::to_string(period) + " " + std::to_string(size));
            Bytes data(size);
            Bytes pattern(period);
            for (auto& b : pattern) b = static_cast<std::uint8_t>(rng());
            for (std::size_t i = 0; i < size; ++i)
                data[i] = rng() % 97 == 0 ? static_cast<std::uint8_t>(rng()) : pattern[i % period];
            for (int level : {1, 9}) {
                const Bytes lz = writers::EncodeLz(data.data(), data.size(), level);
                Bytes out(size);
                ASSERT_EQ(DecodeLzBounded(lz.data(), lz.size(), out.data(), out.size()), 0) << "level " << level;
                ASSERT_EQ(out, data) << "level " << level;
                // One byte short of room is refused, not overrun.
                Bytes shorter(size - 1);
                EXPECT_EQ(DecodeLzBounded(lz.data(), lz.size(), shorter.data(), shorter.size()), -1);
            }
        }
    }
}

// The same block with its packed-size field (not needed for decoding) set to
// `packedSize`, written 32 bits wide.
Bytes WithPackedSizeField(const Bytes& block, std::uint32_t packedSize) {
    VuDav::BIT_READER r;
    r.Data = block.data();
    r.Size = block.size();
    HeaderBits h;
    const int n = static_cast<int>(VuDav::ReadBits(&r, 6));
    h.Put(static_cast<std::uint64_t>(n), 6);
    h.Put(VuDav::ReadBits(&r, n + 1), n + 1);
    VuDav::ReadBits(&r, static_cast<int>(VuDav::ReadBits(&r, 6)) + 1);
    h.Put(31, 6);
    h.Put(packedSize, 32);
    for (int value = 0; value < 256; ++value) {
        const int g = static_cast<int>(VuDav::ReadBits(&r, 3));
        const int sign = static_cast<int>(VuDav::ReadBits(&r, 1));
        h.Count(g, sign, static_cast<std::uint32_t>(VuDav::ReadBits(&r, 2 * g + 2)));
    }
    Bytes out = h.bytes_;
    out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(r.BytePos + (r.BitPos != 0 ? 1 : 0)),
               block.end());
    return out;
}

// The plain decoder reads the codes only as far as they go, whatever the
// packed-size field says: the block lies in a buffer of exactly its size,
// so the sanitizers see any byte read past it.
TEST(DecodeHuffman, PlainFormIgnoresThePackedSizeField) {
    for (const char* kind : {"random", "text", "skewed", "zeros"}) {
        for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{18}, std::size_t{100},
                                 std::size_t{2049}, std::size_t{65539}}) {
            const Bytes data = Sample(kind, size, static_cast<std::uint32_t>(size) + 1);
            const Bytes huff = writers::EncodeHuffman(data.data(), data.size());
            for (std::uint32_t field : {12345u, 0u, static_cast<std::uint32_t>(huff.size())}) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(size) + " field " + std::to_string(field));
                const Bytes block = WithPackedSizeField(huff, field);
                Bytes out(size);
                ASSERT_EQ(DecodeHuffmanBounded(block.data(), block.size(), out.data(), out.size()), 0);
                ASSERT_EQ(out, data);
                std::fill(out.begin(), out.end(), 0);
                ASSERT_EQ(VuDav::DecodeHuffman(block.data(), out.data()), size);
                ASSERT_EQ(out, data);
            }
        }
    }
}

TEST(EncodeDecode, LzActuallyCompresses) {
    const Bytes text = Sample("text", 100000, 7);
    EXPECT_LT(writers::EncodeLz(text.data(), text.size()).size(), text.size() / 4);
    const Bytes zeros(100000, 0);
    EXPECT_LT(writers::EncodeLz(zeros.data(), zeros.size()).size(), 100u);
}

TEST(EncodeDecode, Base64RoundTrip) {
    for (std::uint32_t size : {0u, 1u, 2u, 3u, 4u, 1000u}) {
        const Bytes data = Sample("random", size, size);
        const std::string text = writers::EncodeBase64Text(data.data(), size);
        Bytes out(size);
        ASSERT_EQ(VuDav::DecodeBase64Text(text.c_str(), out.data()), size);
        ASSERT_EQ(out, data);
        // The bounded form gives the same bytes from the text alone.
        Bytes bounded(size, 0xEE);
        ASSERT_EQ(VuDav::GetBase64TextDecodedSize(text.data(), text.size()), static_cast<std::int64_t>(size));
        ASSERT_EQ(VuDav::DecodeBase64TextBounded(text.data(), text.size(), bounded.data(), size), 0);
        ASSERT_EQ(bounded, data);
    }
}

// The bounded Base64 form refuses a size its characters cannot give and
// reads nothing past the length it is handed (each text in its own block).
TEST(DecodeBase64TextBounded, RefusesWhatTheTextCannotHold) {
    struct Case {
        std::string text;
        std::int64_t size;
    } cases[] = {
        {"AwAAAATWFu", 3}, {"AwAAAATWF", -1}, {"AAAAA", -1}, {"", -1},
        {"////////", -1},  // a 4 GiB size in a text of two characters
        {"AgAAAAAAA", 2},  // three characters give two bytes
        {"AgAAAAAA", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<char> exact(c.text.begin(), c.text.end());  // no terminator
        EXPECT_EQ(VuDav::GetBase64TextDecodedSize(exact.data(), exact.size()), c.size);
        if (c.size >= 0) {
            Bytes out(static_cast<std::size_t>(c.size));
            EXPECT_EQ(VuDav::DecodeBase64TextBounded(exact.data(), exact.size(), out.data(), out.size()), 0);
            if (out.size() > 0) {
                EXPECT_EQ(VuDav::DecodeBase64TextBounded(exact.data(), exact.size(), out.data(), out.size() - 1), -1);
            }
        }
    }
}

// A member packed both ways decodes in one go to what the two steps give:
// blocks from a few bytes to many of the pieces the decode works in, and
// the same refusals for damage anywhere and for sizes that do not match.
TEST(EncodeDecode, HuffmanOverLzGivesWhatTheTwoStepsGive) {
    auto twoSteps = [](const Bytes& huff, std::size_t lzSize, Bytes* out) {
        Bytes middle(lzSize);
        if (DecodeHuffmanBounded(huff.data(), huff.size(), middle.data(), middle.size()) != 0) return -1;
        return DecodeLzBounded(middle.data(), middle.size(), out->data(), out->size());
    };
    for (const char* kind : {"random", "text", "skewed"}) {
        for (const std::size_t size : {0, 1, 100, 20000, 70001, 300001}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(size));
            const Bytes data = Sample(kind, size, static_cast<std::uint32_t>(size) + 5);
            const Bytes lz = writers::EncodeLz(data.data(), data.size(), 6);
            const Bytes huff = writers::EncodeHuffman(lz.data(), lz.size());
            Bytes out(size);
            ASSERT_EQ(VuDav::DecodeHuffmanLzBounded(huff.data(), huff.size(), lz.size(), out.data(), out.size()), 0);
            ASSERT_EQ(out, data);
            EXPECT_EQ(VuDav::DecodeHuffmanLzBounded(huff.data(), huff.size(), lz.size() + 1, out.data(), out.size()),
                      -1);
            Bytes longer(size + 1);
            EXPECT_EQ(
                VuDav::DecodeHuffmanLzBounded(huff.data(), huff.size(), lz.size(), longer.data(), longer.size()),
                -1);
            EXPECT_EQ(VuDav::DecodeHuffmanLzBounded(huff.data(), huff.size() - 1, lz.size(), out.data(), out.size()),
                      twoSteps(Bytes(huff.begin(), huff.end() - 1), lz.size(), &out));
        }
    }
    const Bytes data = Sample("text", 40000, 21);
    const Bytes lz = writers::EncodeLz(data.data(), data.size(), 6);
    const Bytes huff = writers::EncodeHuffman(lz.data(), lz.size());
    std::mt19937 rng(23);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = huff;
        damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        Bytes one(data.size());
        Bytes two(data.size());
        const int r = VuDav::DecodeHuffmanLzBounded(damaged.data(), damaged.size(), lz.size(), one.data(), one.size());
        ASSERT_EQ(r, twoSteps(damaged, lz.size(), &two)) << round;
        if (r == 0) {
            ASSERT_EQ(one, two) << round;
        }
    }
}

// The tree as the plain rule builds it: scan all parentless nodes for the
// two of least weight, the lower index winning ties.
void ScanBuiltTree(const std::uint16_t* counts, std::uint16_t (*child)[2]) {
    std::uint64_t weight[511];
    bool hasParent[511] = {};
    for (int i = 0; i < 256; ++i) weight[i] = counts[i];
    for (int made = 256; made < 511; ++made) {
        int first = -1;
        int second = -1;
        for (int i = 0; i < made; ++i) {
            if (hasParent[i]) continue;
            if (first < 0 || weight[i] < weight[first]) {
                second = first;
                first = i;
            } else if (second < 0 || weight[i] < weight[second]) {
                second = i;
            }
        }
        weight[made] = weight[first] + weight[second];
        hasParent[first] = hasParent[second] = true;
        child[made - 256][0] = static_cast<std::uint16_t>(first);
        child[made - 256][1] = static_cast<std::uint16_t>(second);
    }
}

// Count sets full of ties (few distinct values, zeros, inner nodes weighing
// what leaves weigh) and of wide spreads give the scan's tree exactly.
TEST(HuffmanTree, IsTheTreeOfTheLeastPairScan) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::uint16_t counts[256];
        const unsigned spread = round % 3 == 0 ? 4u : round % 3 == 1 ? 300u : 65536u;
        const unsigned zeros = rng() % 4;  // share of unused values, in quarters
        for (auto& c : counts) c = static_cast<std::uint16_t>(rng() % 4 < zeros ? 0 : rng() % spread);
        std::uint16_t expected[255][2];
        std::uint16_t got[255][2];
        ScanBuiltTree(counts, expected);
        VuDav::BuildHuffmanTree(counts, got);
        ASSERT_EQ(std::memcmp(expected, got, sizeof got), 0) << "round " << round;
    }
}

// The plain reading of a Huffman block into out->size() bytes: the header
// field by field, then each code bit by bit (first bit the lowest of its
// byte) down the scan-built tree. -1 where the block is refused.
int ReadHuffmanPlainly(const Bytes& block, Bytes* out) {
    VuDav::BIT_READER r;
    r.Data = block.data();
    r.Size = block.size();
    const int n = static_cast<int>(VuDav::ReadBits(&r, 6));
    const std::uint64_t size = VuDav::ReadBits(&r, n + 1);
    VuDav::ReadBits(&r, static_cast<int>(VuDav::ReadBits(&r, 6)) + 1);
    std::uint16_t counts[256];
    std::uint16_t count = 0;
    for (int value = 0; value < 256; ++value) {
        const int g = static_cast<int>(VuDav::ReadBits(&r, 3));
        const bool negative = VuDav::ReadBits(&r, 1) != 0;
        const auto d = static_cast<std::uint16_t>(VuDav::ReadBits(&r, 2 * g + 2));
        count = value == 0 ? d : static_cast<std::uint16_t>(negative ? count - d : count + d);
        counts[value] = count;
    }
    if (r.Overrun || size != out->size()) return -1;
    const std::uint64_t end = block.size() * 8;
    std::uint64_t bit = (r.BytePos + (r.BitPos != 0 ? 1 : 0)) * 8;
    if (size > end - bit) return -1;
    std::uint16_t child[255][2];
    ScanBuiltTree(counts, child);
    for (auto& byte : *out) {
        int node = 510;
        while (node >= 256) {
            if (bit >= end) return -1;
            node = child[node - 256][(block[bit / 8] >> (bit % 8)) & 1];
            ++bit;
        }
        byte = static_cast<std::uint8_t>(node);
    }
    return 0;
}

// Members whose code lengths change from stretch to stretch (one value
// over and over, text, noise), whole, with changed bytes and cut short:
// the fast decoder refuses exactly what the plain reading refuses and
// otherwise gives the same bytes.
TEST(DecodeHuffman, GivesWhatThePlainReadingGives) {
    std::mt19937 rng(17);
    const char* kinds[] = {"zeros", "text", "random", "skewed"};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes data;
        const std::size_t target = round % 3 == 0 ? rng() % 12000 : 20000 + rng() % 60000;
        while (data.size() < target) {
            // One draw a statement: the draws' order is the same with every compiler.
            const char* kind = kinds[rng() % 4];
            const std::size_t length = 50 + rng() % 12000;
            const Bytes stretch = Sample(kind, length, static_cast<std::uint32_t>(rng()));
            data.insert(data.end(), stretch.begin(), stretch.end());
        }
        const Bytes huff = writers::EncodeHuffman(data.data(), data.size());
        for (int damage = 0; damage < 4; ++damage) {
            Bytes block = huff;
            const auto flip = static_cast<std::uint8_t>(1 + rng() % 255);
            if (damage == 1) block[block.size() / 2 + rng() % (block.size() / 2)] ^= flip;  // a code
            if (damage == 2) block[rng() % block.size()] ^= flip;                            // anywhere
            if (damage == 3) block.resize(block.size() - 1 - rng() % 8);
            Bytes expected(data.size());
            Bytes got(data.size());
            const int r = ReadHuffmanPlainly(block, &expected);
            ASSERT_EQ(DecodeHuffmanBounded(block.data(), block.size(), got.data(), got.size()), r)
                << "damage " << damage;
            if (r == 0) {
                ASSERT_EQ(got, expected) << "damage " << damage;
            }
            if (damage == 0) {
                ASSERT_EQ(got, data);
            }
        }
    }
}

// Every single-byte change of valid blocks decodes or is refused, and
// never reads or writes outside the buffers (the sanitizers watch).
TEST(EncodeDecode, FlippedBytesNeverEscapeTheBuffers) {
    const Bytes data = Sample("text", 3000, 3);
    const Bytes lz = writers::EncodeLz(data.data(), data.size());
    const Bytes huff = writers::EncodeHuffman(data.data(), data.size());
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        Bytes a = lz;
        a[rng() % a.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        Bytes outA(data.size());
        const int r = DecodeLzBounded(a.data(), a.size(), outA.data(), outA.size());
        EXPECT_TRUE(r == 0 || r == -1);
        Bytes b = huff;
        b[rng() % b.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        Bytes outB(data.size());
        const int q = DecodeHuffmanBounded(b.data(), b.size(), outB.data(), outB.size());
        EXPECT_TRUE(q == 0 || q == -1);
    }
}

}  // namespace

/*
 * Encodes bytes as one Huffman block in the form the VuDav decoder reads. It takes a byte
 * histogram, scales it into 16-bit counts, and builds codes from VuDav::BuildHuffmanTree, so
 * encoder and decoder share one tree. The header is written most significant bit first: size
 * widths and sizes, then each count as a signed difference from its predecessor. The codes follow
 * from the next byte boundary, least significant bit first. The stored total size includes its own
 * field, so its width is settled by iteration before anything is written.
 */
#include "writers/huffman_encoder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "vudav/file/decode.h"

namespace writers {

namespace {

constexpr int kLeaves = VuDav::HUFFMAN_LEAF_COUNT;
// A binary tree with kLeaves leaves has kLeaves - 1 inner nodes, numbered from kLeaves.
constexpr int kNodes = 2 * kLeaves - 1;

// Writes bit fields most significant bit first (the block header).
class MsbBitWriter {
public:
    explicit MsbBitWriter(std::vector<std::uint8_t>* out) : out_(out) {}
    void Put(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // A fresh byte is appended whenever the previous one is full. Bits fill from 0x80
            // downward, so Put(5, 3) on an empty writer yields 0xA0.
            if (used_ == 0) out_->push_back(0);
            if ((value >> i) & 1) out_->back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) & 7;
        }
    }

private:
    std::vector<std::uint8_t>* out_;
    int used_ = 0;
};

struct Code {
    std::array<std::uint64_t, 4> Bits{};  // first code bit in bit 0 of word 0
    int Length = 0;
};

// The codes of the tree the decoder rebuilds from the counts.
std::array<Code, kLeaves> BuildCodes(const std::uint16_t* counts) {
    std::uint16_t child[kNodes - kLeaves][2];
    VuDav::BuildHuffmanTree(counts, child);
    int parent[kNodes];
    int side[kNodes];
    std::fill(parent, parent + kNodes, -1);
    // Each child records its parent and side. The root keeps parent -1, which stops the upward
    // walk.
    for (int inner = kLeaves; inner < kNodes; ++inner) {
        for (int s = 0; s < 2; ++s) {
            parent[child[inner - kLeaves][s]] = inner;
            side[child[inner - kLeaves][s]] = s;
        }
    }
    std::array<Code, kLeaves> codes;
    for (int leaf = 0; leaf < kLeaves; ++leaf) {
        int path[kNodes];
        int depth = 0;
        // Sides are collected leaf to root and then stored reversed, so the bit nearest the root
        // is code bit 0.
        for (int n = leaf; parent[n] >= 0; n = parent[n]) path[depth++] = side[n];
        Code& c = codes[leaf];
        c.Length = depth;
        for (int k = 0; k < depth; ++k) {  // root first
            if (path[depth - 1 - k]) c.Bits[k >> 6] |= std::uint64_t{1} << (k & 63);
        }
    }
    return codes;
}

// Zero still takes one bit. For example, 5 needs 3 bits and 0 needs 1.
int WidthFor(std::uint64_t value) { return std::max(1, static_cast<int>(std::bit_width(value))); }

// Smallest g with d below 4^(g+1), so d fits in 2g+2 bits. For example, 3 gives 0, 4 gives 1 and
// 20 gives 2. Any 16-bit d gives at most 7, which fits the 3-bit group field.
int MagnitudeGroup(std::uint32_t d) {
    int g = 0;
    while (d >= (std::uint32_t{1} << (2 * g + 2))) ++g;
    return g;
}

}  // namespace

std::vector<std::uint8_t> EncodeHuffman(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t histogram[kLeaves] = {};
    for (std::size_t i = 0; i < size; ++i) ++histogram[p[i]];
    const std::uint64_t most = *std::max_element(histogram, histogram + kLeaves);
    std::uint16_t counts[kLeaves];
    for (int i = 0; i < kLeaves; ++i) {
        std::uint64_t c = histogram[i];
        // Counts are scaled only when some count exceeds 16 bits, and used bytes keep at least 1.
        // For example, with most 131070, a count of 3 becomes 1.
        if (most > 0xFFFF && c != 0) c = std::max<std::uint64_t>(1, c * 0xFFFF / most);
        counts[i] = static_cast<std::uint16_t>(c);
    }
    const auto codes = BuildCodes(counts);

    // Header bits besides the packed-size field, then the code bits.
    std::uint64_t countBits = 0;
    for (int i = 0; i < kLeaves; ++i) {
        // Uses the smaller of the two wrapped 16-bit differences. For counts 10 then 3, going up
        // wraps to 65529 and going down is 7, so d is 7.
        const std::uint32_t d = i == 0 ? counts[0]
                                       : std::min<std::uint32_t>(static_cast<std::uint16_t>(counts[i] - counts[i - 1]),
                                                                 static_cast<std::uint16_t>(counts[i - 1] - counts[i]));
        // 3 group bits and 1 sign bit, plus 2g+2 magnitude bits.
        countBits += 4 + 2 * MagnitudeGroup(d) + 2;
    }
    std::uint64_t codeBits = 0;
    // Code bits come from the true histogram, not the scaled counts, because every input byte is
    // coded.
    for (int i = 0; i < kLeaves; ++i) codeBits += histogram[i] * static_cast<std::uint64_t>(codes[i].Length);
    const int sizeWidth = WidthFor(size);
    // The packed size (the whole block) depends on its own field's width.
    std::uint64_t total = 0;
    int packedWidth = 1;
    for (int round = 0; round < 4; ++round) {
        // The fixed fields are two 6-bit widths, the size and the packed size. The header and the
        // codes are each rounded up to whole bytes.
        const std::uint64_t headerBits = 6 + sizeWidth + 6 + packedWidth + countBits;
        total = (headerBits + 7) / 8 + (codeBits + 7) / 8;
        if (WidthFor(total) == packedWidth) break;
        packedWidth = WidthFor(total);
    }

    std::vector<std::uint8_t> out;
    out.reserve(total);
    MsbBitWriter header(&out);
    // Widths are stored minus one in 6 bits, covering 1 to 64.
    header.Put(static_cast<std::uint64_t>(sizeWidth - 1), 6);
    header.Put(size, sizeWidth);
    header.Put(static_cast<std::uint64_t>(packedWidth - 1), 6);
    header.Put(total, packedWidth);
    for (int i = 0; i < kLeaves; ++i) {
        std::uint32_t d = counts[0];
        int sign = 0;
        if (i > 0) {
            const auto up = static_cast<std::uint16_t>(counts[i] - counts[i - 1]);
            const auto down = static_cast<std::uint16_t>(counts[i - 1] - counts[i]);
            // Ties, such as equal counts, take sign 0.
            sign = down < up ? 1 : 0;
            d = sign ? down : up;
        }
        const int g = MagnitudeGroup(d);
        header.Put(static_cast<std::uint64_t>(g), 3);
        header.Put(static_cast<std::uint64_t>(sign), 1);
        header.Put(d, 2 * g + 2);
    }

    // Codes, least significant bit first, from the next byte boundary.
    const std::size_t codeStart = out.size();
    // The code area is zeroed because codes are OR-ed into place.
    out.resize(codeStart + (codeBits + 7) / 8, 0);
    std::uint8_t* dst = out.data() + codeStart;
    std::uint64_t accumulator = 0;
    int held = 0;
    std::size_t at = 0;
    auto flush = [&]() {
        while (held >= 8) {
            dst[at++] = static_cast<std::uint8_t>(accumulator);
            accumulator >>= 8;
            held -= 8;
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        const Code& c = codes[p[i]];
        // After a flush fewer than 8 bits are held, so a code of at most 56 bits fits the 64-bit
        // accumulator in one shift. Longer codes go bit by bit.
        if (c.Length <= 56) {
            accumulator |= c.Bits[0] << held;
            held += c.Length;
            flush();
        } else {
            for (int k = 0; k < c.Length; ++k) {
                accumulator |= ((c.Bits[k >> 6] >> (k & 63)) & 1) << held;
                if (++held == 8) flush();
            }
        }
    }
    // The final partial byte keeps its unused high bits zero.
    if (held > 0) dst[at++] = static_cast<std::uint8_t>(accumulator);
    return out;
}

}  // namespace writers

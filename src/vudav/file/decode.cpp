#include "vudav/file/decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace VuDav {

static_assert(std::endian::native == std::endian::little, "the fast bit loads assume little-endian words");

namespace {

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct CrcTable {
    std::uint32_t Entries[256];
    CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            Entries[i] = c;
        }
    }
};

// The longest run one LZ code byte can stand for: an escape, a control, an
// extension and one distance byte give 8,195 bytes.
constexpr std::uint64_t kLzMaxExpansion = 2049;

// For a match distance below 8: the smallest whole number of periods that
// reaches eight bytes back.
constexpr std::uint8_t kPeriodStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

}  // namespace

std::uint32_t HashCrc32(const void* data, std::size_t length) {
    static const CrcTable table;  // built on first use, thread-safe
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) crc = table.Entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint64_t ReadBits(BIT_READER* reader, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        int bit = 0;
        if (reader->BytePos < reader->Size) {
            bit = (reader->Data[reader->BytePos] >> (7 - reader->BitPos)) & 1;
        } else {
            reader->Overrun = true;
        }
        value = (value << 1) | static_cast<std::uint64_t>(bit);
        if (++reader->BitPos == 8) {
            reader->BitPos = 0;
            ++reader->BytePos;
        }
    }
    return value;
}

// ---------------------------------------------------------------- LZ

std::int64_t GetLzUnpackedSize(const void* src, std::size_t srcSize) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    if (srcSize < 9) return -1;
    const std::uint32_t unpacked = ReadU32(s);
    const std::uint32_t packed = ReadU32(s + 4);
    if (packed < 9 || packed > srcSize) return -1;
    if (unpacked > (packed - 9) * kLzMaxExpansion) return -1;
    return unpacked;
}

namespace {

// Decodes the LZ codes s[pos..packed) into d, from d[*outPos] on, up to
// destSize bytes. With `last` the codes end at `packed`; without it more
// follow, and a code that `packed` cuts is left for the next call. Gives
// the position where decoding stopped (packed, or the escape byte of a cut
// code), or -1 for damaged codes.
std::ptrdiff_t DecodeLzCodes(const std::uint8_t* s, std::size_t pos, std::size_t packed, bool last,
                             std::uint8_t escape, std::uint8_t* d, std::size_t destSize, std::size_t* outPos) {
    const std::uint64_t escapes = 0x0101010101010101ull * escape;
    std::size_t out = *outPos;
    // A code `packed` cuts: damage at the end of the codes, else left over.
    auto cut = [&](std::size_t codeStart) -> std::ptrdiff_t {
        if (last) return -1;
        *outPos = out;
        return static_cast<std::ptrdiff_t>(codeStart);
    };
    while (pos < packed) {
        // Literals up to the next escape byte: eight at a time while both
        // sides have eight bytes left (bytes written past the run's end are
        // inside the output and are written again by what follows), then
        // the rest in one go.
        while (packed - pos >= 8 && destSize - out >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + pos, 8);
            std::memcpy(d + out, &word, 8);
            const std::uint64_t x = word ^ escapes;
            const std::uint64_t hits = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
            if (hits != 0) {
                // The lowest flag marks the first escape byte exactly.
                const unsigned n = static_cast<unsigned>(std::countr_zero(hits)) >> 3;
                pos += n;
                out += n;
                goto escaped;
            }
            pos += 8;
            out += 8;
        }
        {
            const void* hit = std::memchr(s + pos, escape, packed - pos);
            const std::size_t runEnd =
                hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - s) : packed;
            const std::size_t run = runEnd - pos;
            if (run > destSize - out) return -1;
            // No copy of nothing: with an empty output the destination may be null.
            if (run != 0) std::memcpy(d + out, s + pos, run);
            out += run;
            pos = runEnd;
        }
    escaped:
        if (pos >= packed) break;

        const std::size_t codeStart = pos;
        ++pos;  // the escape byte
        std::size_t length;
        std::size_t distance;
        if (packed - pos >= 8) {
            // The whole code from one word, without a branch on its shape:
            // control, an extension byte when flagged, then one to three
            // distance bytes, all inside the eight bytes loaded.
            std::uint64_t word;
            std::memcpy(&word, s + pos, 8);
            const auto control = static_cast<unsigned>(word & 0xFF);
            if (control == escape) {
                if (out >= destSize) return -1;
                d[out++] = escape;
                ++pos;
                continue;
            }
            const unsigned v = control - (control > escape ? 1u : 0u);
            const unsigned extension = (v >> 2) & 1;
            const unsigned fieldBytes = (v & 3) + 1;
            if (fieldBytes == 4) return -1;
            length = (v >> 3) + 4 +
                     (static_cast<std::size_t>((word >> 8) & (0xFFu * extension)) << 5);
            distance = static_cast<std::size_t>((word >> (8 + 8 * extension)) & ((1u << (8 * fieldBytes)) - 1)) + 1;
            pos += 1 + extension + fieldBytes;
        } else {
            if (pos >= packed) return cut(codeStart);
            const std::uint8_t control = s[pos++];
            if (control == escape) {
                if (out >= destSize) return -1;
                d[out++] = escape;
                continue;
            }
            const unsigned v = control > escape ? control - 1u : control;
            length = v >> 3;
            if (v & 4) {
                if (pos >= packed) return cut(codeStart);
                length |= static_cast<std::size_t>(s[pos++]) << 5;
            }
            length += 4;
            const unsigned fieldBytes = (v & 3) + 1;
            if (fieldBytes == 4) return -1;
            if (packed - pos < fieldBytes) return cut(codeStart);
            distance = 0;
            for (unsigned i = 0; i < fieldBytes; ++i) distance |= static_cast<std::size_t>(s[pos + i]) << (8 * i);
            pos += fieldBytes;
            distance += 1;
        }
        if (distance > out || length > destSize - out) return -1;

        std::uint8_t* to = d + out;
        const std::uint8_t* from = to - distance;
        const std::size_t room = destSize - out;
        if (distance >= 16 && room >= length + 32) {
            // Two 16-byte blocks whatever the length (most matches are
            // shorter than 32), then whole blocks for the rest; blocks end
            // inside the output and read only bytes already written, as the
            // source lies at least 16 back.
            std::memcpy(to, from, 16);
            std::memcpy(to + 16, from + 16, 16);
            for (std::size_t i = 32; i < length; i += 16) std::memcpy(to + i, from + i, 16);
        } else if (distance < 8 && room >= length + 16) {
            // A short period: the first eight bytes one by one, then eight at
            // a time from a whole number of periods at least eight back,
            // which repeats the same bytes.
            for (int i = 0; i < 8; ++i) to[i] = from[i];
            const std::size_t step = kPeriodStep[distance];
            for (std::size_t i = 8; i < length; i += 8) std::memcpy(to + i, to + i - step, 8);
        } else if (distance >= 8 && room >= length + 8) {
            for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            // Overlapping: copy in doubling blocks. The source lies a whole
            // number of periods back, so it repeats the last `distance` bytes
            // exactly as a byte-by-byte forward copy would.
            std::size_t done = 0;
            std::size_t period = distance;
            while (done < length) {
                const std::size_t n = period < length - done ? period : length - done;
                std::memcpy(to + done, to + done - period, n);
                done += n;
                period *= 2;
            }
        }
        out += length;
    }
    *outPos = out;
    return static_cast<std::ptrdiff_t>(packed);
}

}  // namespace

int DecodeLzBounded(const void* src, std::size_t srcSize, void* dest, std::size_t destSize) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    if (srcSize < 9) return -1;
    const std::uint32_t unpacked = ReadU32(s);
    const std::size_t packed = ReadU32(s + 4);
    if (packed < 9 || packed > srcSize || unpacked != destSize) return -1;
    std::size_t out = 0;
    if (DecodeLzCodes(s, 9, packed, true, s[8], static_cast<std::uint8_t*>(dest), destSize, &out) < 0) return -1;
    return out == destSize ? 0 : -1;
}

std::uint32_t DecodeLz(const void* src, void* dest) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    const std::uint32_t unpacked = ReadU32(s);
    if (dest != nullptr) {
        const std::uint32_t packed = ReadU32(s + 4);
        DecodeLzBounded(src, packed, dest, unpacked);
    }
    return unpacked;
}

// ---------------------------------------------------------------- Huffman

void BuildHuffmanTree(const std::uint16_t* counts, std::uint16_t (*child)[2]) {
    constexpr int kLeaves = HUFFMAN_LEAF_COUNT;
    constexpr int kNodes = 2 * HUFFMAN_LEAF_COUNT - 1;
    // Picking the two least (weight, index) among all parentless nodes is a
    // merge of two queues already in that order: the leaves sorted once, and
    // the inner nodes as they are made (each weighs at least as much as the
    // one before and comes later in index). On equal weight a leaf goes
    // first, its index being the lower.
    //
    // The leaves by count, in index order among equals: two stable passes,
    // the count's low byte, then its high byte.
    std::uint8_t byLow[kLeaves];
    std::uint8_t keys[kLeaves];
    auto pass = [&](const auto& leafAt, int shift, std::uint8_t* to) {
        int starts[257] = {};
        for (int i = 0; i < kLeaves; ++i) ++starts[((counts[leafAt(i)] >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
        for (int i = 0; i < kLeaves; ++i) {
            const int leaf = leafAt(i);
            to[starts[(counts[leaf] >> shift) & 0xFF]++] = static_cast<std::uint8_t>(leaf);
        }
    };
    pass([](int i) { return i; }, 0, byLow);
    pass([&](int i) { return static_cast<int>(byLow[i]); }, 8, keys);
    std::uint64_t weight[kNodes];
    for (int i = 0; i < kLeaves; ++i) weight[i] = counts[i];
    int leaf = 0;         // next leaf in keys
    int inner = kLeaves;  // next inner node without a parent
    int made = kLeaves;
    auto take = [&]() -> int {
        if (leaf < kLeaves) {
            const int candidate = keys[leaf];
            if (inner == made || weight[candidate] <= weight[inner]) {
                ++leaf;
                return candidate;
            }
        }
        return inner++;
    };
    for (; made < kNodes; ++made) {
        const int first = take();
        const int second = take();
        weight[made] = weight[first] + weight[second];
        child[made - kLeaves][0] = static_cast<std::uint16_t>(first);
        child[made - kLeaves][1] = static_cast<std::uint16_t>(second);
    }
}

namespace {

constexpr int kLeafCount = 256;
constexpr int kNodeCount = 511;
constexpr int kRoot = 510;
// The pair table's bits; a member too short to pay for a table that size
// gets one of kSmallTableBits (codes longer go on bit by bit).
constexpr int kTableBits = 12;
constexpr int kSmallTableBits = 10;

struct HuffmanHeader {
    std::uint64_t DecodedSize = 0;
    std::uint16_t Counts[kLeafCount] = {};
    std::uint64_t PackedSize = 0;
    std::size_t CodeStart = 0;  // first byte of the codes
};

bool ParseHuffmanHeader(const std::uint8_t* src, std::uint64_t srcSize, HuffmanHeader* h) {
    BIT_READER reader;
    reader.Data = src;
    reader.Size = srcSize;
    const int n = static_cast<int>(ReadBits(&reader, 6));
    h->DecodedSize = ReadBits(&reader, n + 1);
    const int m = static_cast<int>(ReadBits(&reader, 6));
    h->PackedSize = ReadBits(&reader, m + 1);
    // The counts, a field at a time rather than a bit at a time: the bytes
    // a field lies in, and only those (the plain form has no end to check
    // against), with bytes past the end reading as zero.
    std::uint64_t bit = reader.BytePos * 8 + static_cast<std::uint64_t>(reader.BitPos);
    bool overrun = reader.Overrun;
    auto field = [&](int bits) -> std::uint32_t {  // 1..25 bits
        const std::uint64_t first = bit >> 3;
        const std::uint64_t last = (bit + static_cast<std::uint64_t>(bits) - 1) >> 3;
        std::uint64_t v = 0;
        for (std::uint64_t b = first; b <= last; ++b) {
            v = v << 8 | (b < srcSize ? src[b] : 0u);
        }
        if (last >= srcSize) overrun = true;
        v >>= (last + 1) * 8 - (bit + static_cast<std::uint64_t>(bits));
        bit += static_cast<std::uint64_t>(bits);
        return static_cast<std::uint32_t>(v & ((1u << bits) - 1));
    };
    std::uint16_t count = 0;
    for (int value = 0; value < kLeafCount; ++value) {
        const auto g = static_cast<int>(field(3));
        // The sign and the 2g + 2 bits of the difference in one field.
        const std::uint32_t signAndDifference = field(2 * g + 3);
        const bool negative = (signAndDifference >> (2 * g + 2)) != 0;
        const auto d = static_cast<std::uint16_t>(signAndDifference & ((1u << (2 * g + 2)) - 1));
        if (value == 0) {
            count = d;
        } else {
            count = negative ? static_cast<std::uint16_t>(count - d) : static_cast<std::uint16_t>(count + d);
        }
        h->Counts[value] = count;
    }
    if (overrun) return false;
    h->CodeStart = static_cast<std::size_t>((bit + 7) >> 3);
    return true;
}

struct HuffmanTree {
    std::uint16_t Child[kNodeCount - kLeafCount][2];  // of inner node k at [k - 256]
    struct Entry {
        std::uint16_t Node;
        std::uint8_t Bits;
    } Table[1 << kTableBits];

    int Bits = kTableBits;  // of Table
    std::uint64_t Mask = (1u << kTableBits) - 1;

    // Pairs pay for their making only over a long run of codes; without
    // them the table may be smaller.
    void Build(const std::uint16_t* counts, bool pairs) {
        BuildHuffmanTree(counts, Child);
        Bits = pairs ? kTableBits : kSmallTableBits;
        Mask = (1u << Bits) - 1;
        // The table maps the next Bits code bits (first bit lowest) to
        // the leaf they spell, or to the inner node they lead to: walking
        // the tree's top, each leaf (or inner node at the table's depth)
        // with code c of d bits fills every index c + k * 2^d.
        struct Visit {
            std::uint16_t Node;
            std::uint8_t Depth;
            std::uint16_t Code;
        };
        Visit stack[kTableBits + 1];
        int top = 0;
        stack[top++] = {static_cast<std::uint16_t>(kRoot), 0, 0};
        while (top > 0) {
            const Visit v = stack[--top];
            if (v.Node >= kLeafCount && v.Depth < Bits) {
                const auto* c = Child[v.Node - kLeafCount];
                const auto depth = static_cast<std::uint8_t>(v.Depth + 1);
                stack[top++] = {c[0], depth, v.Code};
                stack[top++] = {c[1], depth, static_cast<std::uint16_t>(v.Code | 1u << v.Depth)};
                continue;
            }
            const Entry entry = {v.Node, v.Depth};
            for (unsigned index = v.Code; index <= Mask; index += 1u << v.Depth) Table[index] = entry;
        }
        HasPairs = pairs;
        if (!pairs) return;
        // Pairs: a first symbol whose code ends inside the table's bits, and
        // a second one when its code ends inside the bits left. The rest of
        // an index past its first code is itself an index whose unknown
        // high bits read as zero, which a code ending inside the known bits
        // does not look at.
        for (unsigned index = 0; index < (1u << kTableBits); ++index) {
            const Entry first = Table[index];
            if (first.Node >= kLeafCount) {
                Pairs[index] = 0;
                continue;
            }
            const Entry second = Table[index >> first.Bits];
            const bool both = second.Node < kLeafCount && second.Bits <= kTableBits - first.Bits;
            const std::uint32_t bits = first.Bits + (both ? second.Bits : 0u);
            Pairs[index] = bits | (both ? 2u : 1u) << 8 | static_cast<std::uint32_t>(first.Node) << 16 |
                           (both ? static_cast<std::uint32_t>(second.Node) : 0u) << 24;
        }
    }
    // One or two whole symbols of the next kTableBits bits, in one word so
    // that the bits to drop come out of it with no further step: bits 0-7
    // the code bits of both, 8-15 the symbol count (0 when the first code
    // is longer than the table), 16-23 the first symbol, 24-31 the second.
    std::uint32_t Pairs[1 << kTableBits];
    bool HasPairs = false;
};

// Members from this size on are decoded a pair of symbols a lookup.
constexpr std::size_t kPairsFrom = 16 * 1024;

constexpr std::uint64_t kTableMask = (1u << kTableBits) - 1;

// A reader of the code bits src[0..size): the next bits in Buffer, first bit
// lowest. Bits past the end read as zero.
struct HuffmanChain {
    std::uint64_t Buffer = 0;
    int Available = 0;         // valid bits in Buffer
    std::uint64_t Loaded = 0;  // bytes taken into Buffer, past the end included

    // The bit the next code starts at.
    std::uint64_t Position() const { return Loaded * 8 - static_cast<std::uint64_t>(Available); }

    // Afterwards at least 56 bits are in the buffer.
    [[gnu::always_inline]] void Refill(const std::uint8_t* src, std::size_t size) {
        if (Loaded + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, src + Loaded, 8);
            Buffer |= word << Available;
            Loaded += static_cast<unsigned>(63 - Available) >> 3;
            Available |= 56;
        } else {
            while (Available <= 56) {
                const std::uint64_t byte = Loaded < size ? src[Loaded] : 0;
                Buffer |= byte << Available;
                ++Loaded;
                Available += 8;
            }
        }
    }

    // One symbol whose code may be longer than the table: from the table's
    // node on, bit by bit.
    [[gnu::always_inline]] std::uint8_t Slow(const HuffmanTree& tree, const std::uint8_t* src, std::size_t size) {
        if (Available < tree.Bits) Refill(src, size);
        const auto entry = tree.Table[Buffer & tree.Mask];
        Buffer >>= entry.Bits;
        Available -= entry.Bits;
        unsigned node = entry.Node;
        while (node >= kLeafCount) {
            if (Available == 0) Refill(src, size);
            node = tree.Child[node - kLeafCount][Buffer & 1];
            Buffer >>= 1;
            --Available;
        }
        return static_cast<std::uint8_t>(node);
    }

    // One refill's worth: up to four lookups of one or two symbols, then the
    // symbol whose code outgrew the table if one stopped them. Writes up to
    // eight bytes at out and gives how many it made. With `marks`, each
    // lookup first notes where it starts: its output index (out - outBase)
    // in the high half, its bit past `start` in the low half.
    template <bool kMarked>
    [[gnu::always_inline]] std::size_t Round(const HuffmanTree& tree, const std::uint8_t* src, std::size_t size,
                                             std::uint8_t* out, std::uint64_t outIndex = 0, std::uint64_t start = 0,
                                             std::uint64_t** marks = nullptr) {
        // Four table-length lookups fit in one refill.
        static_assert(4 * kTableBits <= 56);
        Refill(src, size);
        std::size_t n = 0;
        int k = 0;
#pragma GCC unroll 4
        for (; k < 4; ++k) {
            if constexpr (kMarked) *(*marks)++ = (outIndex + n) << 32 | ((Position() - start) & 0xFFFFFFFFu);
            const std::uint32_t pair = tree.Pairs[Buffer & kTableMask];
            if ((pair & 0xFF00) == 0) break;
            const auto two = static_cast<std::uint16_t>(pair >> 16);
            std::memcpy(out + n, &two, 2);
            n += (pair >> 8) & 0xFF;
            // The count is at most the table's bits, so masking to the
            // shift width changes nothing and lets the shift take the word.
            Buffer >>= pair & 63;
            Available -= static_cast<int>(pair & 0xFF);
        }
        if (k < 4) out[n++] = Slow(tree, src, size);
        return n;
    }
};

// Decodes the next `count` bytes from code bytes src[0..size), going on
// from the cursor. Bits past the end read as zero; the caller learns of the
// overrun from the result (false once the codes used run past the end).
template <bool kPairs>
[[gnu::always_inline]] inline bool DecodeHuffmanCodesBody(const HuffmanTree& tree, const std::uint8_t* src,
                                                        std::size_t size, HuffmanChain* cursor, std::uint8_t* dest,
                                                        std::uint64_t count) {
    HuffmanChain a = *cursor;
    auto finish = [&](bool ok) {
        *cursor = a;
        return ok && a.Position() <= static_cast<std::uint64_t>(size) * 8;
    };
    std::uint64_t i = 0;

    // Each lookup waits for the one before it, so a single reader spends
    // most of its time waiting. A long run is decoded by two readers side
    // by side: `a` goes on from where it stands, `b` starts `gap` bits
    // further, a guess that is most likely inside a code. Huffman codes
    // fall into step on their own: a few codes on, b starts its codes where
    // the true decode starts them. Once a, single symbol by single symbol,
    // stands on a spot where b started a lookup, everything b made from
    // that spot on is what a would have made, and a takes b's place;
    // otherwise b's work is dropped and a goes on alone. The bytes are
    // those of the single reader either way.
    constexpr int kRounds = 512;
    constexpr std::size_t kSpare = 8 * kRounds;  // b's output, at most eight bytes a round
    constexpr int kMostSteps = 256;              // single symbols in search of a common spot
    // a meets b near b's start, where b's lookups are noted; later ones are not.
    constexpr int kMarkedRounds = 64;
    if (kPairs && count >= 4 * kSpare) {
        std::uint8_t spare[kSpare + 8];
        std::uint64_t marks[4 * kMarkedRounds];
        std::uint64_t gap = 4 * kRounds * 12;
        while (count - i >= 3 * kSpare + 64) {
            const std::uint64_t start = a.Position() + gap;
            if (start / 8 + 16 > size || a.Loaded > size + 16) break;
            HuffmanChain b;
            b.Loaded = start / 8;
            b.Refill(src, size);
            b.Buffer >>= start & 7;
            b.Available -= static_cast<int>(start & 7);
            std::size_t made = 0;
            std::uint64_t* mark = marks;
            int rounds = 0;
            for (; rounds < kRounds && a.Position() + 64 < start; ++rounds) {
                i += a.Round<false>(tree, src, size, dest + i);
                made += rounds < kMarkedRounds ? b.Round<true>(tree, src, size, spare + made, made, start, &mark)
                                               : b.Round<false>(tree, src, size, spare + made);
            }
            // Next time, start b where a would have been about to arrive
            // when b's room ran out, a little short of it.
            const std::uint64_t used = b.Position() - start;
            gap = rounds == 0 ? gap * 2
                              : std::max<std::uint64_t>(used * kRounds / static_cast<std::uint64_t>(rounds) / 32 * 31, 64);
            while (a.Position() + 64 < start && count - i >= kSpare + 24 && a.Loaded <= size + 16) {
                i += a.Round<false>(tree, src, size, dest + i);
            }
            const std::size_t markCount = static_cast<std::size_t>(mark - marks);
            std::size_t j = 0;
            for (int step = 0; step < kMostSteps && count - i >= kSpare + 16; ++step) {
                const std::uint64_t at = a.Position();
                if (at >= start) {
                    const std::uint64_t offset = at - start;
                    while (j < markCount && (marks[j] & 0xFFFFFFFFu) < offset) ++j;
                    if (j == markCount) break;
                    if ((marks[j] & 0xFFFFFFFFu) == offset) {
                        const auto from = static_cast<std::size_t>(marks[j] >> 32);
                        std::memcpy(dest + i, spare + from, made - from);
                        i += made - from;
                        a = b;
                        break;
                    }
                }
                dest[i++] = a.Slow(tree, src, size);
            }
        }
    }

    // Alone: each round writes two bytes a lookup and keeps one or two, so
    // eight bytes of room are needed.
    while (kPairs && count - i >= 8) {
        i += a.Round<false>(tree, src, size, dest + i);
        // Stop early once far past the end rather than decode zeros for long.
        if (a.Loaded > size + 16) return finish(false);
    }
    while (count - i >= 4) {
        a.Refill(src, size);
        int k = 0;
        for (; k < 4; ++k) {
            const auto entry = tree.Table[a.Buffer & tree.Mask];
            if (entry.Node >= kLeafCount) break;
            dest[i++] = static_cast<std::uint8_t>(entry.Node);
            a.Buffer >>= entry.Bits;
            a.Available -= entry.Bits;
        }
        if (k < 4) dest[i++] = a.Slow(tree, src, size);
        if (a.Loaded > size + 16) return finish(false);
    }
    while (i < count) dest[i++] = a.Slow(tree, src, size);
    return finish(true);
}

// The same loop built twice: where the processor has them, shifts by a
// count in any register take one step off each table lookup's chain.
template <bool kPairs>
bool DecodeHuffmanCodesPlain(const HuffmanTree& tree, const std::uint8_t* src, std::size_t size,
                             HuffmanChain* cursor, std::uint8_t* dest, std::uint64_t count) {
    return DecodeHuffmanCodesBody<kPairs>(tree, src, size, cursor, dest, count);
}

template <bool kPairs>
__attribute__((target("bmi2"))) bool DecodeHuffmanCodesBmi2(const HuffmanTree& tree, const std::uint8_t* src,
                                                            std::size_t size, HuffmanChain* cursor,
                                                            std::uint8_t* dest, std::uint64_t count) {
    return DecodeHuffmanCodesBody<kPairs>(tree, src, size, cursor, dest, count);
}

bool DecodeHuffmanCodes(const HuffmanTree& tree, const std::uint8_t* src, std::size_t size, HuffmanChain* cursor,
                        std::uint8_t* dest, std::uint64_t count) {
    static const bool bmi2 = __builtin_cpu_supports("bmi2") != 0;
    if (tree.HasPairs) {
        return bmi2 ? DecodeHuffmanCodesBmi2<true>(tree, src, size, cursor, dest, count)
                    : DecodeHuffmanCodesPlain<true>(tree, src, size, cursor, dest, count);
    }
    return bmi2 ? DecodeHuffmanCodesBmi2<false>(tree, src, size, cursor, dest, count)
                : DecodeHuffmanCodesPlain<false>(tree, src, size, cursor, dest, count);
}

// Decodes `count` bytes from code bytes whose end is not known, taking a
// byte only once the decode has shown that it exists. Every output byte
// takes at least one code bit, so while r bytes remain to be produced the
// next r code bits exist: the table path loads words while they lie inside
// those; the rest goes bit by bit, taking each byte when its first bit is
// needed.
void DecodeHuffmanCodesOnDemand(const HuffmanTree& tree, const std::uint8_t* src, std::uint8_t* dest,
                                std::uint64_t count) {
    std::uint64_t buffer = 0;  // bits above `available` are those of the next bytes, or zero
    int available = 0;
    std::uint64_t loaded = 0;
    auto bit = [&]() -> unsigned {
        if (available == 0) {
            buffer = src[loaded++];
            available = 8;
        }
        const auto b = static_cast<unsigned>(buffer & 1);
        buffer >>= 1;
        --available;
        return b;
    };
    // The rest of a code from `node` on.
    auto finish = [&](unsigned node) {
        while (node >= kLeafCount) node = tree.Child[node - kLeafCount][bit()];
        return static_cast<std::uint8_t>(node);
    };
    std::uint64_t i = 0;
    while (count - i >= 4) {
        const std::uint64_t consumed = loaded * 8 - static_cast<std::uint64_t>(available);
        const std::uint64_t known = (consumed + (count - i) + 7) / 8;  // bytes sure to exist
        if (loaded + 8 > known) break;
        std::uint64_t word;
        std::memcpy(&word, src + loaded, 8);
        buffer |= word << available;
        loaded += static_cast<unsigned>(63 - available) >> 3;
        available |= 56;
        for (int k = 0; k < 4; ++k) {
            const auto entry = tree.Table[buffer & tree.Mask];
            buffer >>= entry.Bits;
            available -= entry.Bits;
            if (entry.Node >= kLeafCount) {
                dest[i++] = finish(entry.Node);
                break;
            }
            dest[i++] = static_cast<std::uint8_t>(entry.Node);
        }
    }
    while (i < count) {
        unsigned node = kRoot;
        if (available >= tree.Bits) {
            const auto entry = tree.Table[buffer & tree.Mask];
            buffer >>= entry.Bits;
            available -= entry.Bits;
            node = entry.Node;
        }
        dest[i++] = finish(node);
    }
}

}  // namespace

std::int64_t GetHuffmanDecodedSize(const void* src, std::size_t srcSize) {
    HuffmanHeader header;
    if (!ParseHuffmanHeader(static_cast<const std::uint8_t*>(src), srcSize, &header)) return -1;
    // Every byte takes at least one code bit.
    const std::uint64_t codeBits = static_cast<std::uint64_t>(srcSize - header.CodeStart) * 8;
    if (header.DecodedSize > codeBits) return -1;
    return static_cast<std::int64_t>(header.DecodedSize);
}

int DecodeHuffmanBounded(const void* src, std::size_t srcSize, void* dest, std::size_t destSize) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    HuffmanHeader header;
    if (!ParseHuffmanHeader(s, srcSize, &header)) return -1;
    if (header.DecodedSize != destSize) return -1;
    if (header.DecodedSize > static_cast<std::uint64_t>(srcSize - header.CodeStart) * 8) return -1;
    if (destSize == 0) return 0;
    HuffmanTree tree;
    tree.Build(header.Counts, destSize >= kPairsFrom);
    HuffmanChain cursor;
    return DecodeHuffmanCodes(tree, s + header.CodeStart, srcSize - header.CodeStart, &cursor,
                              static_cast<std::uint8_t*>(dest), destSize)
               ? 0
               : -1;
}

int DecodeHuffmanLzBounded(const void* src, std::size_t srcSize, std::size_t lzSize, void* dest,
                           std::size_t destSize) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    HuffmanHeader header;
    if (!ParseHuffmanHeader(s, srcSize, &header)) return -1;
    if (header.DecodedSize != lzSize) return -1;
    if (header.DecodedSize > static_cast<std::uint64_t>(srcSize - header.CodeStart) * 8) return -1;
    if (lzSize < 9) return -1;  // no room for the LZ header
    HuffmanTree tree;
    tree.Build(header.Counts, lzSize >= kPairsFrom);
    const std::uint8_t* codes = s + header.CodeStart;
    const std::size_t codeSize = srcSize - header.CodeStart;
    HuffmanChain cursor;

    // The LZ codes pass through a piece that stays in the first-level
    // cache, each piece decoded by both before the next; a code the
    // piece's end cuts moves to its front for the next round.
    constexpr std::size_t kPiece = 16 * 1024;
    std::uint8_t piece[kPiece];
    std::size_t made = 0;   // LZ bytes decoded from the Huffman codes
    std::size_t base = 0;   // offset in the LZ block of piece[0]
    std::size_t carry = 0;  // bytes of a cut code at the piece's front
    std::size_t packed = 0;
    std::uint8_t escape = 0;
    std::size_t pos = 9;    // in the piece, where the LZ decode goes on
    std::size_t out = 0;
    bool first = true;
    bool lzDone = false;
    while (made < lzSize) {
        const std::size_t take = std::min(kPiece - carry, lzSize - made);
        if (!DecodeHuffmanCodes(tree, codes, codeSize, &cursor, piece + carry, take)) return -1;
        made += take;
        if (lzDone) continue;  // the codes past the LZ block are still checked
        const std::size_t have = carry + take;
        if (first) {
            first = false;
            const std::uint32_t unpacked = ReadU32(piece);
            packed = ReadU32(piece + 4);
            if (packed < 9 || packed > lzSize || unpacked != destSize) return -1;
            escape = piece[8];
        }
        const bool last = base + have >= packed;
        const std::size_t end = last ? packed - base : have;
        const std::ptrdiff_t stop =
            DecodeLzCodes(piece, pos, end, last, escape, static_cast<std::uint8_t*>(dest), destSize, &out);
        if (stop < 0) return -1;
        if (last) {
            lzDone = true;
            continue;
        }
        carry = end - static_cast<std::size_t>(stop);
        std::memmove(piece, piece + stop, carry);
        base += static_cast<std::size_t>(stop);
        pos = 0;
    }
    return out == destSize ? 0 : -1;
}

std::uint32_t DecodeHuffman(const void* src, void* dest) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    HuffmanHeader header;
    // The header is read bit by bit, so no byte past it is touched; its
    // packed-size field is not needed and not trusted.
    ParseHuffmanHeader(s, std::numeric_limits<std::uint64_t>::max(), &header);
    if (dest != nullptr && header.DecodedSize != 0) {
        HuffmanTree tree;
        tree.Build(header.Counts, false);
        DecodeHuffmanCodesOnDemand(tree, s + header.CodeStart, static_cast<std::uint8_t*>(dest), header.DecodedSize);
    }
    return static_cast<std::uint32_t>(header.DecodedSize);
}

// ---------------------------------------------------------------- Base64

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// The next character's value; at the terminator (or `end`) it stays there
// and gives 0.
int NextBase64(const char*& text, const char* end = nullptr) {
    if ((end != nullptr && text >= end) || *text == '\0') return 0;
    return Base64Value(*text++);
}

std::uint32_t ReadBase64Size(const char*& p, const char* end) {
    int v[6];
    for (int& x : v) x = NextBase64(p, end);
    return static_cast<std::uint32_t>((v[0] << 2) | (v[1] >> 4)) |
           static_cast<std::uint32_t>(((v[1] & 15) << 4) | (v[2] >> 2)) << 8 |
           static_cast<std::uint32_t>(((v[2] & 3) << 6) | v[3]) << 16 |
           static_cast<std::uint32_t>((v[4] << 2) | (v[5] >> 4)) << 24;
}

void DecodeBase64Body(const char* p, const char* end, std::uint8_t* out, std::uint32_t size) {
    std::uint32_t written = 0;
    while (written < size) {
        const int a = NextBase64(p, end);
        const int b = NextBase64(p, end);
        const int c = NextBase64(p, end);
        const int d = NextBase64(p, end);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((a << 2) | (b >> 4)),
                                       static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2)),
                                       static_cast<std::uint8_t>(((c & 3) << 6) | d)};
        for (int i = 0; i < 3 && written < size; ++i) out[written++] = bytes[i];
    }
}

}  // namespace

std::uint32_t DecodeBase64Text(const char* text, void* dest) {
    const char* p = text;
    const std::uint32_t size = ReadBase64Size(p, nullptr);
    if (dest != nullptr) DecodeBase64Body(p, nullptr, static_cast<std::uint8_t*>(dest), size);
    return size;
}

std::int64_t GetBase64TextDecodedSize(const char* text, std::size_t textLength) {
    if (text == nullptr) return -1;
    std::size_t length = 0;
    while (length < textLength && text[length] != '\0') ++length;
    if (length < 6) return -1;
    const char* p = text;
    const std::uint32_t size = ReadBase64Size(p, text + length);
    // Four characters give three bytes; a last group of two or three gives
    // one or two.
    const std::uint64_t body = length - 6;
    const std::uint64_t most = body / 4 * 3 + (body % 4 == 0 ? 0 : body % 4 - 1);
    if (size > most) return -1;
    return size;
}

int DecodeBase64TextBounded(const char* text, std::size_t textLength, void* dest, std::size_t destSize) {
    const std::int64_t size = GetBase64TextDecodedSize(text, textLength);
    if (size < 0 || static_cast<std::uint64_t>(size) != destSize || (dest == nullptr && destSize != 0)) return -1;
    std::size_t length = 0;
    while (length < textLength && text[length] != '\0') ++length;
    DecodeBase64Body(text + 6, text + length, static_cast<std::uint8_t*>(dest), static_cast<std::uint32_t>(size));
    return 0;
}

}  // namespace VuDav

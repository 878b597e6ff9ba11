#include "writers/lz_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace writers {

namespace {

constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kMaxMatch = 8195;
constexpr int kHashBits = 17;
constexpr std::size_t kWindow = std::size_t{1} << 20;  // distances fit in three bytes

std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint32_t Hash4(const std::uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHashBits); }

std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t max) {
    std::size_t n = 0;
    while (n + 8 <= max) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) >> 3);
        n += 8;
    }
    while (n < max && a[n] == b[n]) ++n;
    return n;
}

std::size_t DistanceBytes(std::size_t distance) {
    const std::size_t field = distance - 1;
    return field < 0x100 ? 1 : field < 0x10000 ? 2 : 3;
}

// Bytes a back reference takes: escape, control, extension, distance field.
std::size_t MatchCost(std::size_t length, std::size_t distance) {
    return 2 + (length - kMinMatch > 31 ? 1 : 0) + DistanceBytes(distance);
}

// The hash heads, kept per thread between runs: the writers pack many small
// files, and clearing (and, for a new table, faulting in) 512 KiB for each
// cost more than packing it. A run starts with every entry 0 and, on the way
// out, sets back to 0 the entries its positions filled; a run left unfinished
// (an allocation failure) leaves the table marked, and the next clears it.
class HeadTable {
public:
    HeadTable() {
        State& s = Shared();
        if (s.Entries.empty() || s.Dirty) s.Entries.assign(std::size_t{1} << kHashBits, 0);
        s.Dirty = true;
        Entries = s.Entries.data();
    }
    HeadTable(const HeadTable&) = delete;
    HeadTable& operator=(const HeadTable&) = delete;
    ~HeadTable() = default;

    // Every position up to the last four bytes was inserted: hashing them
    // again finds every entry set, cheaper than clearing the table when the
    // data are small.
    void Clear(const std::uint8_t* data, std::size_t size) {
        State& s = Shared();
        if (size >= s.Entries.size() / 4) {
            std::fill(s.Entries.begin(), s.Entries.end(), 0);
        } else {
            for (std::size_t i = 0; i + kMinMatch <= size; ++i) Entries[Hash4(data + i)] = 0;
        }
        s.Dirty = false;
    }

    std::uint32_t* Entries = nullptr;

private:
    struct State {
        std::vector<std::uint32_t> Entries;
        bool Dirty = false;
    };
    static State& Shared() {
        thread_local State state;
        return state;
    }
};

class LzEncoder {
public:
    LzEncoder(const std::uint8_t* data, std::size_t size, int level) : data_(data), size_(size) {
        static constexpr int kChain[] = {0, 4, 8, 12, 16, 32, 48, 96, 192, 1024};
        static constexpr std::size_t kNice[] = {0, 16, 24, 32, 64, 96, 128, 256, 1024, kMaxMatch};
        level = std::clamp(level, 0, 9);
        chain_ = kChain[level];
        nice_ = kNice[level];
        lazy_ = level >= 4;
    }

    std::vector<std::uint8_t> Run() {
        std::size_t histogram[256] = {};
        for (std::size_t i = 0; i < size_; ++i) ++histogram[data_[i]];
        escape_ = static_cast<std::uint8_t>(std::min_element(histogram, histogram + 256) - histogram);

        out_.reserve(size_ + size_ / 64 + 16);
        out_.resize(9);
        if (chain_ == 0) {
            for (std::size_t i = 0; i < size_; ++i) Literal(data_[i]);
        } else {
            Compress();
        }
        const auto unpacked = static_cast<std::uint32_t>(size_);
        const auto packed = static_cast<std::uint32_t>(out_.size());
        for (int i = 0; i < 4; ++i) {
            out_[i] = static_cast<std::uint8_t>(unpacked >> (8 * i));
            out_[4 + i] = static_cast<std::uint8_t>(packed >> (8 * i));
        }
        out_[8] = escape_;
        if (out_.size() > 0xFFFFFFFFu) return {};
        return std::move(out_);
    }

private:
    void Compress() {
        HeadTable table;
        head_ = table.Entries;
        prev_.assign(std::min(kWindow, std::bit_ceil(std::max<std::size_t>(size_, 1))), 0);
        mask_ = prev_.size() - 1;

        std::size_t i = 0;
        bool carried = false;
        std::size_t length = 0, distance = 0;
        while (i < size_) {
            if (!carried) {
                length = Find(i, &distance);
                Insert(i);
            }
            carried = false;
            if (length < kMinMatch) {
                Literal(data_[i++]);
                continue;
            }
            if (lazy_ && length < nice_ && i + 1 < size_) {
                std::size_t nextDistance = 0;
                const std::size_t next = Find(i + 1, &nextDistance);
                if (next > length) {
                    // A longer match one byte on: take the byte literally.
                    Literal(data_[i++]);
                    Insert(i);
                    length = next;
                    distance = nextDistance;
                    carried = true;
                    continue;
                }
            }
            Match(length, distance);
            for (std::size_t k = 1; k < length; ++k) Insert(i + k);
            i += length;
        }
        table.Clear(data_, size_);
        head_ = nullptr;
    }

    // The longest worthwhile earlier match at position i (0 when none).
    std::size_t Find(std::size_t i, std::size_t* distanceOut) {
        if (i + kMinMatch > size_) return 0;
        const std::size_t max = std::min(kMaxMatch, size_ - i);
        const std::uint8_t* here = data_ + i;
        std::size_t best = 0;
        std::uint32_t candidate = head_[Hash4(here)];
        for (int steps = chain_; candidate != 0 && steps > 0; --steps) {
            const std::size_t c = candidate - 1;
            const std::size_t distance = i - c;
            if (distance >= prev_.size()) break;
            if (data_[c + best] == here[best] || best == 0) {
                const std::size_t length = MatchLength(data_ + c, here, max);
                if (length >= kMinMatch && length > best && MatchCost(length, distance) < length) {
                    best = length;
                    *distanceOut = distance;
                    if (length >= nice_ || length == max) break;
                }
            }
            const std::uint32_t next = prev_[c & mask_];
            if (next == 0 || next - 1 >= c) break;  // end of chain, or a slot reused by a newer position
            candidate = next;
        }
        return best;
    }

    void Insert(std::size_t i) {
        if (i + kMinMatch > size_) return;
        std::uint32_t& slot = head_[Hash4(data_ + i)];
        prev_[i & mask_] = slot;
        slot = static_cast<std::uint32_t>(i + 1);
    }

    void Literal(std::uint8_t b) {
        out_.push_back(b);
        if (b == escape_) out_.push_back(b);
    }

    void Match(std::size_t length, std::size_t distance) {
        const std::size_t l = length - kMinMatch;
        const std::size_t fieldBytes = DistanceBytes(distance);
        unsigned v = static_cast<unsigned>(fieldBytes - 1);
        if (l > 31) {
            v |= 4 | static_cast<unsigned>((l & 31) << 3);
        } else {
            v |= static_cast<unsigned>(l << 3);
        }
        out_.push_back(escape_);
        out_.push_back(static_cast<std::uint8_t>(v < escape_ ? v : v + 1));  // skip the escape value
        if (l > 31) out_.push_back(static_cast<std::uint8_t>(l >> 5));
        const std::size_t field = distance - 1;
        for (std::size_t k = 0; k < fieldBytes; ++k) out_.push_back(static_cast<std::uint8_t>(field >> (8 * k)));
    }

    const std::uint8_t* data_;
    std::size_t size_;
    int chain_ = 0;
    std::size_t nice_ = 0;
    bool lazy_ = false;
    std::uint8_t escape_ = 0;
    std::vector<std::uint8_t> out_;
    std::uint32_t* head_ = nullptr;     // position + 1 of the newest entry per hash, 0 = none
    std::vector<std::uint32_t> prev_;  // per window slot: the previous position + 1 of that hash
    std::size_t mask_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeLz(const void* data, std::size_t size, int level) {
    if (size > 0xFFFFFFFFu - 9) return {};
    return LzEncoder(static_cast<const std::uint8_t*>(data), size, level).Run();
}

}  // namespace writers

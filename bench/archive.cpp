// Decoding a packed archive member of a few megabytes, side by side with
// zlib inflating the same content. Compare the rows' bytes_per_second (of
// decoded output); the figure is the ratio to the zlib row. The small-member
// rows (1 and 4 KB, what archives are mostly made of) load 64 members a
// repetition beside zlib inflating the same 64 pieces one by one, where
// each member's own set-up (its code table) weighs most.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vudav/file/archive.h"
#include "writers/archive_writer.h"

namespace {

// About 4 MB shaped like game data: event-script text, little-endian
// tile and record tables with repeats, and some noise (packed images).
const std::vector<std::uint8_t>& Content() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d;
        // Built once on first call, through a function-local static, so every row in this file
        // decodes the same bytes.
        std::uint32_t x = 2463534242u;
        // A 32-bit xorshift step (shifts 13, 17, 5). The fixed seed makes the content, and so
        // stored_ratio, the same on every run.
        auto next = [&] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        static const char* words[] = {"\\cself[0]", "Switch", "Variable", "Picture", "Message ",
                                      "\x82\xa0\x82\xa2", "\x8e\x9e\x8a\xd4", "\r\n", "Wait 30", "BGM"};
        // Each pass appends one whole block and the last one is never trimmed, so the content ends
        // a little past 4u << 20 = 4,194,304 bytes.
        while (d.size() < (4u << 20)) {
            // Values 0 to 4 (half the blocks) give text, 5 to 8 (four in ten) give a 1,024-byte
            // tile layer, and 9 gives 256 noise bytes.
            const unsigned kind = next() % 10;
            if (kind < 5) {  // text
                for (int i = 0; i < 64; ++i) {
                    const char* w = words[next() % 10];
                    // Each text block appends 64 words picked from the ten above, copied without
                    // their terminating zero.
                    d.insert(d.end(), w, w + std::strlen(w));
                }
            } else if (kind < 9) {  // a tile layer: runs and repeats
                std::uint16_t tile = static_cast<std::uint16_t>(next() % 2000);
                for (int i = 0; i < 512; ++i) {
                    // Each of the 512 entries keeps the previous tile with odds of 7 in 8, which
                    // leaves runs and repeats for the LZ stage to find.
                    if (next() % 8 == 0) tile = static_cast<std::uint16_t>(next() % 2000);
                    d.push_back(static_cast<std::uint8_t>(tile));
                    d.push_back(static_cast<std::uint8_t>(tile >> 8));
                }
            } else {  // already-packed bytes
                for (int i = 0; i < 256; ++i) d.push_back(static_cast<std::uint8_t>(next()));
            }
        }
        return d;
    }();
    return data;
}

// Builds a one-member archive in memory with the chosen packing and opens it. The member is looked
// up once, outside the timed loop, so each repetition times only LoadArchiveMember into a buffer
// the size of the content. keepKeyed reaches OpenArchiveFromMemImage as 1 or 0.
void ArchiveMember(benchmark::State& state, writers::ArchivePacking packing, bool keepKeyed) {
    const auto& data = Content();
    writers::ArchiveWriter writer;
    writer.AddFile("Data\\Map\\Map001.mps", data.data(), data.size(), packing);
    std::vector<std::uint8_t> image = writer.Build();
    VuDav::VDA_ARCHIVE archive;
    VuDav::InitializeArchiveRecord(&archive);
    if (VuDav::OpenArchiveFromMemImage(&archive, image.data(), image.size(), 0, keepKeyed ? 1 : 0, nullptr,
                                       nullptr) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::uint64_t dir = 0;
    // The member was added under a mixed-case name but is looked up in lower case. dir receives a
    // value that is handed to every load.
    const VuDav::VDA_FILE_ENTRY* e = VuDav::FindArchiveFileEntry(&archive, "data\\map\\map001.mps", &dir);
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        // A nonzero return from LoadArchiveMember marks the row as skipped with "load".
        // DoNotOptimize keeps the writes into out from being dropped.
        if (VuDav::LoadArchiveMember(&archive, e, dir, out.data(), out.size()) != 0) state.SkipWithError("load");
        benchmark::DoNotOptimize(out.data());
    }
    // Checks the last decode against the source after timing, so a fast but wrong decode is
    // reported instead of ranked.
    if (out != data) state.SkipWithError("wrong bytes");
    // Counts decoded output bytes, not stored ones, so every packing and the zlib row measure the
    // same work. For example, 100 iterations report about 419 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
    // Divides the whole built image, directory included, by the content size. A figure below 1
    // means the packing shrank the data.
    state.counters["stored_ratio"] = static_cast<double>(image.size()) / static_cast<double>(data.size());
    VuDav::CloseArchiveRecord(&archive);
}

// The four rows differ only in packing and in the open flag, which only the Keyed row sets.
void BM_ArchiveMemberLzHuffman(benchmark::State& s) { ArchiveMember(s, writers::ArchivePacking::LzHuffman, false); }
void BM_ArchiveMemberLzHuffmanKeyed(benchmark::State& s) { ArchiveMember(s, writers::ArchivePacking::LzHuffman, true); }
void BM_ArchiveMemberLz(benchmark::State& s) { ArchiveMember(s, writers::ArchivePacking::Lz, false); }
void BM_ArchiveMemberHuffman(benchmark::State& s) { ArchiveMember(s, writers::ArchivePacking::Huffman, false); }

void BM_ZlibInflate(benchmark::State& state) {
    const auto& data = Content();
    // compressBound is zlib's worst-case size. compress2 then writes the real length back into
    // packedSize, which becomes both uncompress's input length and stored_ratio's numerator.
    uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        // Reset on every pass, because uncompress overwrites outSize with the decoded length.
        uLongf outSize = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
    state.counters["stored_ratio"] = static_cast<double>(packedSize) / static_cast<double>(data.size());
}

// 64 members of `size` bytes, slices spread over the content.
std::vector<std::vector<std::uint8_t>> SmallPieces(std::size_t size) {
    const auto& data = Content();
    std::vector<std::vector<std::uint8_t>> pieces;
    // Slice k starts at k times one sixty-fourth of the content, about 65,536 bytes apart. A 1 or
    // 4 KB slice therefore never overlaps the next one and stays inside the content.
    for (std::size_t k = 0; k < 64; ++k) {
        const std::size_t at = k * (data.size() / 64);
        pieces.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                            data.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    return pieces;
}

void BM_ArchiveSmallMembersHuffman(benchmark::State& state) {
    // state.range(0) is the piece size registered with Arg: 1024 or 4096.
    const auto pieces = SmallPieces(static_cast<std::size_t>(state.range(0)));
    writers::ArchiveWriter writer;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        // Each piece is its own Huffman member, so every load in the loop builds its own code
        // table.
        writer.AddFile("Data\\m" + std::to_string(k) + ".bin", pieces[k].data(), pieces[k].size(),
                       writers::ArchivePacking::Huffman);
    }
    std::vector<std::uint8_t> image = writer.Build();
    VuDav::VDA_ARCHIVE archive;
    VuDav::InitializeArchiveRecord(&archive);
    if (VuDav::OpenArchiveFromMemImage(&archive, image.data(), image.size(), 0, 0, nullptr, nullptr) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<const VuDav::VDA_FILE_ENTRY*> entries;
    std::vector<std::uint64_t> dirs;
    // All 64 lookups happen before timing. entries and dirs are indexed by k in step with pieces.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::uint64_t dir = 0;
        entries.push_back(VuDav::FindArchiveFileEntry(&archive, ("data\\m" + std::to_string(k) + ".bin").c_str(), &dir));
        dirs.push_back(dir);
    }
    // One output buffer per piece, all sized from pieces[0], since SmallPieces cuts every piece to
    // the same size.
    std::vector<std::vector<std::uint8_t>> out(pieces.size(), std::vector<std::uint8_t>(pieces[0].size()));
    for (auto _ : state) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (VuDav::LoadArchiveMember(&archive, entries[k], dirs[k], out[k].data(), out[k].size()) != 0)
                state.SkipWithError("load");
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != pieces) state.SkipWithError("wrong bytes");
    // One iteration decodes 64 pieces, so it counts 64 × size bytes, for example 65,536 bytes in
    // the 1 KB row.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pieces.size() * pieces[0].size()));
    VuDav::CloseArchiveRecord(&archive);
}

void BM_ZlibInflateSmallPieces(benchmark::State& state) {
    const auto pieces = SmallPieces(static_cast<std::size_t>(state.range(0)));
    std::vector<std::vector<std::uint8_t>> packed;
    for (const auto& p : pieces) {
        uLongf packedSize = compressBound(static_cast<uLong>(p.size()));
        std::vector<std::uint8_t> z(packedSize);
        compress2(z.data(), &packedSize, p.data(), static_cast<uLong>(p.size()), Z_DEFAULT_COMPRESSION);
        // Shrunk to the real compressed length, so that packed[k].size() gives uncompress exactly
        // the stream's length.
        z.resize(packedSize);
        packed.push_back(std::move(z));
    }
    std::vector<std::vector<std::uint8_t>> out(pieces.size(), std::vector<std::uint8_t>(pieces[0].size()));
    for (auto _ : state) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            uLongf outSize = static_cast<uLongf>(out[k].size());
            if (uncompress(out[k].data(), &outSize, packed[k].data(), static_cast<uLong>(packed[k].size())) != Z_OK)
                state.SkipWithError("inflate");
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != pieces) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pieces.size() * pieces[0].size()));
}

BENCHMARK(BM_ArchiveMemberLzHuffman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberLzHuffmanKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberLz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberHuffman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
// Reported in microseconds, since one repetition decodes only 64 or 256 KB.
BENCHMARK(BM_ArchiveSmallMembersHuffman)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflateSmallPieces)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

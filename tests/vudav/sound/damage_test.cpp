// Damaged sound files: every decoder refuses them or ends cleanly, and no
// allocation exceeds what the file's bytes can justify.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sound_test_util.h"
#include "vudav/sound/sound_convert.h"
#include "writers/wave_writer.h"
#include "test_support/heap_region_hold.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::ReadFixture;
using writers::MakeWaveChunk;
using writers::WaveFileLayout;

// Opens, decodes by pump and whole, seeks about; tracked memory above the
// start stays within `bound` at every step.
void ExpectHandled(const Bytes& file, std::size_t bound, int flags = 0) {
    // The decoder's allocations are measured from after the source is built, so only what opening,
    // decoding and seeking take is held against `bound`.
    sound_test::CountingSource source(file);
    const std::size_t base = GetAllocatedTotalSize();
    const int blocks = GetAllocationCount();
    SOUND_CONVERT_DATA c;
    // A refused open must leave no tracked block behind: the allocation count must match the count
    // from before the call.
    if (OpenSoundDecoder(&c, source.Callbacks(), source.Data(), flags, 2, 0) != 0) {
        EXPECT_EQ(GetAllocationCount(), blocks);
        return;
    }
    EXPECT_LE(GetAllocatedTotalSize() - base, bound);
    host::WAVEFORMATEX f;
    GetSoundDecoderFormat(&c, &f);
    EXPECT_GE(f.nChannels, 1);
    EXPECT_GE(f.nSamplesPerSec, 1u);
    EXPECT_LE(f.nSamplesPerSec, kSoundMaxSampleRate);
    // The average byte rate must equal rate times block size, so a damaged header cannot yield a
    // format whose fields disagree.
    EXPECT_EQ(f.nAvgBytesPerSec, f.nSamplesPerSec * f.nBlockAlign);
    std::int64_t ls, le;
    GetSoundDecoderLoopArea(&c, &ls, &le);

    std::vector<std::uint8_t> buffer(5000);
    // Reads 5000 bytes at a time until a short read marks the end; the cap of 10000 reads only
    // stops a decoder that never ends.
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t got = DecodeSoundBytes(&c, buffer.data(), static_cast<std::int64_t>(buffer.size()));
        ASSERT_GE(got, 0);
        if (got < static_cast<std::int64_t>(buffer.size())) break;
    }
    // The seek targets include zero, a negative value, a point past any fixture's length and both
    // int64 extremes; after each one a read must not fail.
    for (std::int64_t sample : {std::int64_t{0}, std::int64_t{3}, std::int64_t{100000}, std::int64_t{-5}, INT64_MAX, INT64_MIN}) {
        SeekSoundDecoder(&c, sample);
        EXPECT_GE(DecodeSoundBytes(&c, buffer.data(), 1000), 0);
    }
    // The whole-sound decode runs after a seek, so it must cope with a decoder left partway
    // through the stream.
    SeekSoundDecoder(&c, 777);
    host::WAVEFORMATEX wf;
    void* block = nullptr;
    std::int64_t count = 0;
    if (DecodeSoundWhole(&c, &wf, &block, &count) == 0) {
        // The block grows by doubling as PCM arrives: at most twice what
        // decoding produced beyond its first size.
        EXPECT_LE(GetAllocatedTotalSize() - base, bound + 2 * static_cast<std::size_t>(count));
        EXPECT_GE(count, 0);
        // The whole-sound count may not exceed the reported output size; a negative reported size
        // counts as 0 here, so the count must then be 0.
        EXPECT_LE(count, std::max<std::int64_t>(GetSoundDecoderOutputSize(&c), 0));
        VD_FREE(block);
    }
    CloseSoundDecoder(&c);
    // Closing must return every tracked block, including those taken by the decode and seek paths.
    EXPECT_EQ(GetAllocationCount(), blocks);
}

// Three times the file size plus 4096 bytes; for example, a 1000-byte file is allowed 7096 bytes.
std::size_t WaveBound(const Bytes& file) { return 3 * file.size() + 4096; }
// The compressed decoders' 4 KiB step, and a whole-sound block that starts
// at 64 KiB or 16 times the file.
std::size_t OggBound(const Bytes& file) { return 17 * file.size() + (1 << 17); }

// Fills byte i with (i * 13 + 5) mod 256, for example 5, 18, 31, so chunk bodies are varied and
// nonzero.
Bytes Ramp(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return b;
}

std::vector<Bytes> WaveReferences() {
    std::vector<Bytes> files;
    // Builds two layouts, each in RIFF and RF64 form, for four files in all: an odd-sized junk
    // chunk before "fmt " and "smpl" after "data", then "smpl" before a float "fmt ", so the chunk
    // order varies.
    for (bool rf64 : {false, true}) {
        WaveFileLayout l;
        l.Rf64 = rf64;
        l.Chunks = {MakeWaveChunk("junk", Ramp(3)), MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 22050, 16, 0)),
                    MakeWaveChunk("LIST", Ramp(10)), MakeWaveChunk("data", Ramp(400)),
                    MakeWaveChunk("smpl", writers::WaveSmplBody(10, 90))};
        files.push_back(writers::WriteWaveFile(l));
        l.Chunks = {MakeWaveChunk("smpl", writers::WaveSmplBody(1, 2)), MakeWaveChunk("fmt ", writers::WaveFloatFormat(1, 8000)),
                    MakeWaveChunk("data", Ramp(4 * 50))};
        files.push_back(writers::WriteWaveFile(l));
    }
    return files;
}

// Chunk headers of a RIFF file after "WAVE": their offsets.
std::vector<std::size_t> ChunkHeaders(const Bytes& file) {
    std::vector<std::size_t> at;
    // Starts at 12, past the file id, its size field and "WAVE"; each chunk header is a 4-byte id
    // and a 4-byte little-endian size.
    std::size_t p = 12;
    while (p + 8 <= file.size()) {
        at.push_back(p);
        // The top byte is widened to 64 bits before the 24-bit shift, so a byte of 0x80 or more
        // does not overflow int.
        std::uint64_t size = file[p + 4] | (file[p + 5] << 8) | (file[p + 6] << 16) | (std::uint64_t{file[p + 7]} << 24);
        if (size == 0xFFFFFFFFu) size = 400;  // the RF64 data chunk of the references
        // An odd body is followed by one pad byte, so a size of 3 moves p on by 12; fewer than 8
        // bytes left ends the scan.
        p += 8 + size + (size & 1);
    }
    return at;
}

// Writes the low `n` bytes of `v` little-endian at `at`, with no bounds check, so the caller keeps
// at + n within `b`.
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(SoundDamage, WaveTruncatedAtEveryByte) {
    const test_support::HeapRegionHold hold;
    for (const Bytes& file : WaveReferences()) {
        // Every prefix from empty to whole is checked against the full file's bound, so a shorter
        // file never gets a tighter allowance.
        for (std::size_t n = 0; n <= file.size(); ++n) {
            SCOPED_TRACE(n);
            ExpectHandled(Bytes(file.begin(), file.begin() + n), WaveBound(file));
        }
    }
}

TEST(SoundDamage, WaveSizesNearTheLimits) {
    // Sizes at zero, one and on either side of the signed and unsigned 32-bit limits.
    const std::uint64_t sizes32[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const Bytes& file : WaveReferences()) {
        // Offsets come from the undamaged file, so each damaged size still lands in the right
        // header.
        for (std::size_t header : ChunkHeaders(file)) {
            for (std::uint64_t size : sizes32) {
                SCOPED_TRACE(testing::Message() << "chunk at " << header << " size " << size);
                Bytes damaged = file;
                PutLe(damaged, header + 4, size, 4);
                ExpectHandled(damaged, WaveBound(file));
            }
        }
        Bytes riffSize = file;
        PutLe(riffSize, 4, 0xFFFFFFFFu, 4);  // the RIFF size is never read
        ExpectHandled(riffSize, WaveBound(file));
    }
    // The RF64 data size near 2^63 and 2^64.
    const std::uint64_t sizes64[] = {0, 1, 399, 401, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFEull,
                                     0xFFFFFFFFFFFFFFFFull};
    for (const Bytes& file : WaveReferences()) {
        // Only the RF64 files have 'F' as their second byte; "RIFF" has 'I' there.
        if (file[1] != 'F') continue;
        for (std::uint64_t size : sizes64) {
            SCOPED_TRACE(size);
            Bytes damaged = file;
            // Offset 28 is past the 12-byte file header, the 8-byte ds64 chunk header and the ds64
            // body's 8-byte RIFF size, which relies on ds64 coming first.
            PutLe(damaged, 20 + 8, size, 8);  // ds64 body: RIFF size, then data size
            ExpectHandled(damaged, WaveBound(file));
        }
    }
}

TEST(SoundDamage, WaveFieldsZeroOrInconsistent) {
    // Every 16-bit and 32-bit field of "fmt " set to 0, 1 and all ones.
    for (const Bytes& file : WaveReferences()) {
        for (std::size_t header : ChunkHeaders(file)) {
            if (std::memcmp(&file[header], "fmt ", 4) != 0) continue;
            // Each 2-byte step of the first 18 body bytes is overwritten on its own, so a 32-bit
            // field is damaged one half at a time.
            for (std::size_t field = 0; field + 2 <= 18; field += 2) {
                for (std::uint64_t v : {0ull, 1ull, 0xFFFFull}) {
                    Bytes damaged = file;
                    PutLe(damaged, header + 8 + field, v, 2);
                    ExpectHandled(damaged, WaveBound(file));
                }
            }
        }
    }
}

// ---- Ogg pages ----

std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size) {
    // The table is filled on the first call and reused by later calls.
    static std::uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
        ready = true;
    }
    std::uint32_t crc = 0;
    // MSB-first, starting at zero with no final XOR; callers zero the page's checksum field before
    // computing.
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

struct Page {
    // `size` covers the 27-byte header, the segment table and all bodies.
    std::size_t offset, size;
};

std::vector<Page> OggPages(const Bytes& file) {
    std::vector<Page> pages;
    std::size_t p = 0;
    while (p + 27 <= file.size() && std::memcmp(&file[p], "OggS", 4) == 0) {
        // Byte 26 is the segment count; that many lacing values follow from byte 27, and their sum
        // is the body length.
        const std::size_t segments = file[p + 26];
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments && p + 27 + i < file.size(); ++i) size += file[p + 27 + i];
        pages.push_back({p, size});
        p += size;
    }
    return pages;
}

void FixCrc(Bytes& file, const Page& page) {
    // The checksum field at offset 22 is zeroed first, because the checksum is computed over the
    // page with that field empty.
    PutLe(file, page.offset + 22, 0, 4);
    PutLe(file, page.offset + 22, OggCrc(&file[page.offset], page.size), 4);
}

void SetGranuleAndCrc(Bytes& file, const Page& page, std::uint64_t granule) {
    // The granule position is 8 bytes at offset 6; the checksum is redone so the page is not
    // dropped as damaged.
    PutLe(file, page.offset + 6, granule, 8);
    FixCrc(file, page);
}

const char* const kOggFixtures[] = {"vorbis_stereo_loop.ogg", "vorbis_pages.ogg", "opus_mono_44k.opus",
                                    "opus_stereo.opus"};

TEST(SoundDamage, OggTruncatedAtPageBoundaries) {
    const test_support::HeapRegionHold hold;
    for (const char* name : kOggFixtures) {
        const Bytes file = ReadFixture(name);
        ASSERT_FALSE(file.empty()) << name;
        std::vector<std::size_t> cuts;
        for (const Page& page : OggPages(file)) {
            // Cuts fall at the page start, after its first byte, at 27 and 28 (the header without,
            // then with, the first lacing value) and one byte short of the page end.
            for (std::size_t d : {0, 1, 27, 28}) cuts.push_back(std::min(page.offset + d, file.size()));
            cuts.push_back(page.offset + page.size - 1);
        }
        // Adds 40 evenly spaced cuts as well; a 40000-byte file gets one every 1000 bytes.
        for (std::size_t i = 0; i < 40; ++i) cuts.push_back(file.size() * i / 40);
        for (std::size_t n : cuts) {
            SCOPED_TRACE(testing::Message() << name << " cut at " << n);
            ExpectHandled(Bytes(file.begin(), file.begin() + n), OggBound(file));
        }
    }
}

TEST(SoundDamage, OggClaimingHoursCostsNothing) {
    // Files with more than one audio page: the last page's granule position
    // gives the length.
    for (const char* name : {"vorbis_pages.ogg", "opus_mono_44k.opus", "opus_stereo.opus"}) {
        SCOPED_TRACE(name);
        Bytes file = ReadFixture(name);
        const std::vector<Page> pages = OggPages(file);
        ASSERT_GE(pages.size(), 3u);
        sound_test::OpenSound plain(file);
        ASSERT_EQ(plain.result, 0);
        // `real` is the size of the whole-sound PCM from the unforged file, the size that real
        // decoding yields.
        const std::size_t real = plain.Whole().size();
        // The block doubles as PCM arrives: at most twice what was decoded
        // beyond its first size.
        const std::size_t bound = OggBound(file) + 2 * real;
        // Ten hours, and the largest granules the formats allow.
        for (std::uint64_t granule : {48000ull * 3600 * 10, 0x7FFFFFFFFFFFFFFEull}) {
            SCOPED_TRACE(granule);
            Bytes forged = file;
            // Only the last page's granule changes, with a valid checksum, so the stated length
            // grows while the audio stays the same.
            SetGranuleAndCrc(forged, pages.back(), granule);
            sound_test::CountingSource source(forged);
            SOUND_CONVERT_DATA c;
            const int opened = OpenSoundDecoder(&c, source.Callbacks(), source.Data(), 0, 2, 0);
            EXPECT_EQ(opened, 0);
            if (opened == 0) {
                // The forged length is believed: the output size must pass 48000 * 2 * 3600 =
                // 345,600,000.
                EXPECT_GT(GetSoundDecoderOutputSize(&c), std::int64_t{48000} * 2 * 3600);
                const std::size_t base = GetAllocatedTotalSize();
                host::WAVEFORMATEX f;
                void* block = nullptr;
                std::int64_t count = 0;
                ASSERT_EQ(DecodeSoundWhole(&c, &f, &block, &count), 0);
                // Even so, the whole-sound block grows with the PCM actually decoded, not with the
                // stated length.
                EXPECT_LE(GetAllocatedTotalSize() - base, bound);
                // The count may pass the real size by at most 48000 * 4 = 192,000 bytes.
                EXPECT_LE(static_cast<std::size_t>(count), real + 48000 * 4);
                VD_FREE(block);
                CloseSoundDecoder(&c);
            }
            ExpectHandled(forged, bound);
        }
    }
}

TEST(SoundDamage, OggBrokenPages) {
    for (const char* name : kOggFixtures) {
        const Bytes file = ReadFixture(name);
        const std::vector<Page> pages = OggPages(file);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(testing::Message() << name << " page " << i);
            // A bad checksum (the page is lost: a hole), a page body of noise
            // with a good checksum, and a segment table that lies.
            Bytes badCrc = file;
            // Flips bits in the checksum field only; the page body stays intact.
            badCrc[pages[i].offset + 22] ^= 0x55;
            ExpectHandled(badCrc, OggBound(file));
            Bytes noise = file;
            // Seeded by the page index, so each page's noise is the same on every run.
            std::mt19937 rng(static_cast<unsigned>(i));
            // Noise runs from after the lacing table to the page end, so the page framing
            // survives.
            for (std::size_t k = pages[i].offset + 27 + file[pages[i].offset + 26]; k < pages[i].offset + pages[i].size; ++k)
                noise[k] = static_cast<std::uint8_t>(rng());
            FixCrc(noise, pages[i]);
            ExpectHandled(noise, OggBound(file));
            Bytes segments = file;
            // A count of 255 makes the lacing table claim bytes that belong to the body and the
            // pages after it.
            segments[pages[i].offset + 26] = 255;
            ExpectHandled(segments, OggBound(file));
        }
    }
}

TEST(SoundDamage, VorbisHoleIsSteppedOver) {
    // A lost audio page (bad checksum) is a hole: decoding goes on after it.
    const Bytes file = ReadFixture("vorbis_pages.ogg");
    const std::vector<Page> pages = OggPages(file);
    ASSERT_EQ(pages.size(), 5u);  // two header pages, three audio pages
    sound_test::OpenSound whole(file);
    const std::size_t full = whole.Pump().size();
    Bytes damaged = file;
    // Page 3 is the middle audio page, so audio comes both before and after the hole.
    damaged[pages[3].offset + 22] ^= 0x55;
    sound_test::OpenSound s(damaged);
    ASSERT_EQ(s.result, 0);
    const Bytes out = s.Pump();
    // The first page's samples, then the last page's after the hole.
    EXPECT_GT(out.size(), full / 2);
    EXPECT_LT(out.size(), full);
    EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 1);
}

TEST(SoundDamage, RandomByteFlips) {
    const test_support::HeapRegionHold hold;
    std::vector<std::pair<Bytes, std::size_t>> files;
    for (const Bytes& w : WaveReferences()) files.emplace_back(w, WaveBound(w));
    for (const char* name : kOggFixtures) {
        Bytes f = ReadFixture(name);
        files.emplace_back(f, OggBound(f));
    }
    // A fixed seed makes every round repeat exactly.
    std::mt19937 rng(20261212);
    for (const auto& [file, bound] : files) {
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = file;
            const int flips = 1 + static_cast<int>(rng() % 8);
            // XOR with 1 to 255 always changes the byte, though two flips can land on the same
            // byte and cancel.
            for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            SCOPED_TRACE(round);
            ExpectHandled(damaged, bound);
        }
    }
}

}  // namespace

// Damaged movies: refused with the system's lines, or played as far as they
// decode; nothing crashes and no table grows past what the bytes justify.
#include "movie_fixture.h"

namespace movie_test {
namespace {

// The log line an open from a file must leave when it is refused; kMemoryRefused is the one for an
// open from memory.
constexpr const char* kFileRefused = "ムービーファイルオープン処理時にエラーが発生しました";
constexpr const char* kMemoryRefused = "ムービーファイルオープン処理時に失敗しました";

// The base for damage: 20 frames, a key frame every 4, and two packets per page so that there are
// many page boundaries to cut at; vorbis 0 gives a video-only movie.
std::vector<std::uint8_t> DamageBase(int vorbis = 2) {
    writers::OggTheoraOptions o;
    o.Frames = 20;
    o.KeyFrameInterval = 4;
    o.PacketsPerPage = 2;
    o.Vorbis = vorbis;
    return writers::WriteOggTheora(o);
}

// The offsets of the video stream's pages after its three header pages.
std::vector<std::size_t> VideoDataPages(const std::vector<std::uint8_t>& b) {
    // Serials are read little-endian from header bytes 14 to 17 of each Ogg page; pages of any
    // other stream are skipped.
    std::vector<std::size_t> pages;
    int headers = 0;
    for (const std::size_t at : writers::OggPageOffsets(b)) {
        const std::uint32_t serial = static_cast<std::uint32_t>(b[at + 14]) | static_cast<std::uint32_t>(b[at + 15]) << 8 |
                                     static_cast<std::uint32_t>(b[at + 16]) << 16 |
                                     static_cast<std::uint32_t>(b[at + 17]) << 24;
        if (serial != writers::kTheoraWriterVideoSerial) continue;
        if (headers < 2) {  // the first page, then the page of the other two headers
            ++headers;
            continue;
        }
        pages.push_back(at);
    }
    return pages;
}

class MovieDamage : public MovieFixture {
protected:
    // Opens the image; when it opens, plays it through with the clock and
    // looks at every frame. Returns whether it opened.
    bool OpenAndPlay(const std::vector<std::uint8_t>& bytes, int noSound = 1) {
        // OpenMemory keeps the bytes in the fixture, so the movie's memory image outlives this
        // call.
        const int movie = OpenMemory(bytes, noSound);
        if (movie < 0) return false;
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
        EXPECT_NE(m, nullptr);
        // A null handle record is already reported by EXPECT_NE; the function still answers true
        // because the open itself succeeded.
        if (!m) return true;
        // The tables never outgrow the bytes: a time frame per packet at
        // most, plus the one jump ahead a granule may make.
        EXPECT_LE(m->TotalFrames, static_cast<int>(bytes.size()) + 65537);
        // Thirty steps of 40 ms move the virtual clock 1.2 s on, updating and decoding each time;
        // the seek to 0 then decodes again, so damaged data is read both going forward and after a
        // jump back.
        VuDav::PlayMovieHandle(movie, 1, 0);
        for (int i = 0; i < 30; ++i) {
            AdvanceMs(40);
            VuDav::UpdateMovieHandle(movie);
            VuDav::GetTheoraFrameImage(Decoder(movie));
        }
        VuDav::SeekMovieHandle(movie, 0);
        VuDav::GetTheoraFrameImage(Decoder(movie));
        VuDav::DeleteHandle(movie);
        return true;
    }
};

TEST_F(MovieDamage, TruncationAtEveryPageAndInsidePagesIsRefusedOrPlayed) {
    const auto full = DamageBase();
    ASSERT_FALSE(full.empty());
    std::vector<std::size_t> cuts;
    // Cuts fall at each page's start, 13 bytes in (inside the granule position) and 40 bytes in
    // (past the fixed header), plus one byte short of the end.
    for (const std::size_t at : writers::OggPageOffsets(full)) {
        cuts.push_back(at);
        cuts.push_back(at + 13);
        cuts.push_back(at + 40);
    }
    cuts.push_back(full.size() - 1);
    for (const std::size_t cut : cuts) {
        // A cut at 0 would be empty input, covered by the refused-stream cases; at + 40 can pass
        // the end of the last page.
        if (cut == 0 || cut >= full.size()) continue;
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> cutBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        // Either outcome passes, but a refusal must leave the memory-open line in the log.
        if (!OpenAndPlay(cutBytes)) {
            EXPECT_NE(Log().find(kMemoryRefused), std::string::npos);
        }
    }
    // The whole file still opens.
    EXPECT_TRUE(OpenAndPlay(full));
}

TEST_F(MovieDamage, RefusedStreamsGiveTheirLines) {
    const auto full = DamageBase();
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Case> cases;
    // A RIFF header with no OggS capture pattern; empty input follows.
    cases.push_back({"no OggS", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}});
    cases.push_back({"empty", {}});
    // The base movie with its video pages taken out, so only the sound stream remains.
    cases.push_back({"Vorbis only", writers::FilterOggPages(full, writers::kTheoraWriterVideoSerial, false)});
    {
        writers::OggTheoraOptions o;
        o.Frames = 5;
        o.RateNumerator = 0;
        // Rates with a zero numerator or a zero denominator, each of which must be refused at
        // open.
        cases.push_back({"zero numerator", writers::WriteOggTheora(o)});
        o.RateNumerator = 25;
        o.RateDenominator = 0;
        cases.push_back({"zero denominator", writers::WriteOggTheora(o)});
    }
    {
        // A coded frame of 16,384 x 16,384 in the identification header.
        auto b = DamageBase(0);
        // The first page's body starts after the 27-byte header and the segment table, whose
        // length is byte 26. Bytes 10 to 13 of the identification header are the frame width and
        // height in macroblocks, big-endian: 0x0400 is 1024, times 16 pixels is 16,384.
        const std::size_t body = 27 + b[26];
        b[body + 10] = 0x04;
        b[body + 11] = 0x00;
        b[body + 12] = 0x04;
        b[body + 13] = 0x00;
        // Checksums are recomputed so the pages stay well formed and only the header's content is
        // wrong.
        writers::RestoreOggChecksums(b);
        cases.push_back({"giant frame", b});
    }
    {
        // The setup header's bytes scrambled.
        auto b = DamageBase(0);
        const auto pages = writers::OggPageOffsets(b);
        ASSERT_GE(pages.size(), 2u);
        // The second page holds the remaining headers; scrambling starts 60 bytes into its body,
        // flips every third byte with 0x5a, and stops at the third page or 400 bytes on.
        const std::size_t at = pages[1] + 27 + b[pages[1] + 26];
        for (std::size_t i = at + 60; i < pages[2] && i < at + 400; i += 3) b[i] ^= 0x5a;
        writers::RestoreOggChecksums(b);
        cases.push_back({"broken setup header", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case is opened from memory and then from a file, and each road must log its own
        // refusal line.
        EXPECT_LT(OpenMemory(c.Bytes), 0);
        EXPECT_NE(Log().find(kMemoryRefused), std::string::npos);
        const std::u16string path = Put("damaged.ogv", c.Bytes);
        // Ninth argument 1 opens without sound, as OpenMemory's default does.
        EXPECT_LT(VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr), 0);
        EXPECT_NE(Log().find(kFileRefused), std::string::npos);
    }
    // A path that is not there at all.
    EXPECT_LT(VuDav::OpenMovieHandle(-1, nullptr, u"/nonexistent/none.ogv", nullptr, 0, nullptr, nullptr, 0, 1, nullptr),
              0);
}

TEST_F(MovieDamage, WildGranulesAndCorruptPacketsStillPlay) {
    const auto full = DamageBase(0);
    struct Granule {
        const char* Name;
        std::int64_t Value;
    };
    // Granules written onto every video data page: the int64 maximum, 2^40, 0, the Ogg value −1,
    // and 70000 shifted left by 3.
    for (const Granule g : {Granule{"huge", 0x7fffffffffffffffLL}, Granule{"far ahead", 1LL << 40},
                            Granule{"behind", 0}, Granule{"none", -1}, Granule{"just ahead", 70000LL << 3}}) {
        SCOPED_TRACE(g.Name);
        auto b = full;
        for (const std::size_t at : VideoDataPages(b))
            for (int i = 0; i < 8; ++i) b[at + 6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(g.Value) >> (8 * i));
        writers::RestoreOggChecksums(b);
        EXPECT_TRUE(OpenAndPlay(b));
    }
    for (int seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        auto b = full;
        for (const std::size_t at : VideoDataPages(b)) {
            const std::size_t body = at + 27 + b[at + 26];
            std::size_t bodyLength = 0;
            // The body's length is the sum of the lacing values in the segment table.
            for (std::size_t k = 0; k < b[at + 26]; ++k) bodyLength += b[at + 27 + k];
            // Within the first 200 body bytes, from offset seed and every 7 + seed bytes, each
            // byte becomes b × 31 + seed modulo 256; seed 1 touches bytes 1, 9, 17 and on.
            for (std::size_t i = body + static_cast<std::size_t>(seed); i < body + bodyLength && i < body + 200;
                 i += static_cast<std::size_t>(7 + seed))
                b[i] = static_cast<std::uint8_t>(b[i] * 31 + static_cast<unsigned>(seed));
        }
        writers::RestoreOggChecksums(b);
        EXPECT_TRUE(OpenAndPlay(b));
    }
}

TEST_F(MovieDamage, ExtremeRatesGiveDefinedAnswers) {
    // Frame times and lengths far outside the int range (or far below one
    // microsecond) come out as defined values, never as undefined casts.
    for (const auto& [num, den] : {std::pair<std::uint32_t, std::uint32_t>{1, 0xFFFFFFFFu},
                                   std::pair<std::uint32_t, std::uint32_t>{0xFFFFFFFFu, 1}}) {
        SCOPED_TRACE(num);
        writers::OggTheoraOptions o;
        o.Frames = 4;
        o.RateNumerator = num;
        o.RateDenominator = den;
        const int movie = OpenMemory(writers::WriteOggTheora(o));
        ASSERT_GE(movie, 0);
        // Results go unchecked: the calls run each time conversion, and the only demand is a
        // current frame that is not negative after a rate of 1e300 and 500 ms.
        VuDav::GetMovieFrameTime(movie);
        VuDav::SetTheoraFrame(Decoder(movie), 3);
        VuDav::TellMovieTime(movie);
        VuDav::SeekMovieHandle(movie, 1);
        VuDav::PlayMovieHandle(movie, 3, 0);
        VuDav::SetMoviePlayRate(movie, 1e300);
        AdvanceMs(500);
        VuDav::UpdateMovieHandle(movie);
        EXPECT_GE(VuDav::GetTheoraCurrentFrame(Decoder(movie)), 0);
        VuDav::DeleteHandle(movie);
    }
}

TEST_F(MovieDamage, ASoundTrackAfterTheVideoOrABrokenOneLeavesThePicturesPlaying) {
    writers::OggTheoraOptions o;
    o.Frames = 20;
    o.Vorbis = 2;
    // Without interleaving the sound pages follow all the video pages.
    o.Interleave = false;
    EXPECT_TRUE(OpenAndPlay(writers::WriteOggTheora(o), 0));
    auto b = writers::WriteOggTheora(o);
    // The sound's pages scrambled.
    for (const std::size_t at : writers::OggPageOffsets(b)) {
        // Only the low byte of each page's serial is read and compared with the low byte of the
        // sound serial.
        const std::uint32_t serial = b[at + 14];
        if (serial != (writers::kTheoraWriterSoundSerial & 0xff)) continue;
        const std::size_t body = at + 27 + b[at + 26];
        std::size_t bodyLength = 0;
        for (std::size_t k = 0; k < b[at + 26]; ++k) bodyLength += b[at + 27 + k];
        // Every fifth byte of the first 64 body bytes is inverted.
        for (std::size_t i = body; i < body + bodyLength && i < body + 64; i += 5) b[i] ^= 0xff;
    }
    writers::RestoreOggChecksums(b);
    // The damaged movie must play with sound off and then with sound on; the log is printed on
    // failure.
    EXPECT_TRUE(OpenAndPlay(b, 1)) << Log();
    EXPECT_TRUE(OpenAndPlay(b, 0)) << Log();
}

}  // namespace
}  // namespace movie_test

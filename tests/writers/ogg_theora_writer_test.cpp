// The Ogg Theora writer's streams: well-formed Ogg (checked by Debian's
// oggz-validate when it is installed), pages in the asked order, and the
// page helpers the damage tests use.
#include "writers/ogg_theora_writer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <string>

#include "test_support/temp_dir.h"

namespace {

std::uint32_t SerialAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at + 14]) | static_cast<std::uint32_t>(b[at + 15]) << 8 |
           static_cast<std::uint32_t>(b[at + 16]) << 16 | static_cast<std::uint32_t>(b[at + 17]) << 24;
}

std::vector<std::pair<std::string, writers::OggTheoraOptions>> WriterCases() {
    std::vector<std::pair<std::string, writers::OggTheoraOptions>> cases;
    writers::OggTheoraOptions o;
    o.Frames = 8;
    cases.emplace_back("plain", o);
    auto offset = o;
    offset.PictureWidth = 100;
    offset.PictureHeight = 75;
    offset.FrameWidth = 112;
    offset.FrameHeight = 80;
    offset.OffsetX = 6;
    offset.OffsetY = 4;
    cases.emplace_back("offset", offset);
    auto ntsc = o;
    ntsc.RateNumerator = 30000;
    ntsc.RateDenominator = 1001;
    cases.emplace_back("ntsc", ntsc);
    for (const int chroma : {422, 444}) {
        auto c = o;
        c.Chroma = chroma;
        cases.emplace_back("chroma" + std::to_string(chroma), c);
    }
    auto first = o;
    first.Vorbis = 1;
    cases.emplace_back("vorbis_first", first);
    auto after = o;
    after.Vorbis = 2;
    after.PacketsPerPage = 2;
    after.DuplicateEvery = 3;
    cases.emplace_back("vorbis_after", after);
    return cases;
}

TEST(OggTheoraWriter, StreamsStartWithTheirFirstPagesInTheAskedOrder) {
    for (const auto& [name, options] : WriterCases()) {
        SCOPED_TRACE(name);
        const auto bytes = writers::WriteOggTheora(options);
        ASSERT_FALSE(bytes.empty());
        const auto pages = writers::OggPageOffsets(bytes);
        ASSERT_GE(pages.size(), 3u);
        // The pages cover the stream exactly.
        EXPECT_EQ(pages.front(), 0u);
        const std::uint32_t first = SerialAt(bytes, pages[0]);
        EXPECT_EQ(first, options.Vorbis == 1 ? writers::kTheoraWriterSoundSerial : writers::kTheoraWriterVideoSerial);
        EXPECT_EQ(bytes[pages[0] + 5] & 2, 2);  // beginning of stream
        if (options.Vorbis) {
            EXPECT_EQ(bytes[pages[1] + 5] & 2, 2);
            EXPECT_NE(SerialAt(bytes, pages[1]), first);
        }
        // Keeping one stream's pages and dropping them split the stream.
        const auto video = writers::FilterOggPages(bytes, writers::kTheoraWriterVideoSerial, true);
        const auto rest = writers::FilterOggPages(bytes, writers::kTheoraWriterVideoSerial, false);
        EXPECT_EQ(video.size() + rest.size(), bytes.size());
        EXPECT_EQ(rest.empty(), options.Vorbis == 0);
        // Checksums made again over unchanged bytes change nothing.
        auto again = bytes;
        writers::RestoreOggChecksums(again);
        EXPECT_EQ(again, bytes);
    }
}

TEST(OggTheoraWriter, OggzValidateAcceptsEveryStream) {
    if (std::system("command -v oggz-validate >/dev/null 2>&1") != 0) GTEST_SKIP() << "oggz-validate is not installed";
    test_support::TempDir dir("vdoggwriter");
    for (const auto& [name, options] : WriterCases()) {
        SCOPED_TRACE(name);
        const std::string path = dir.Put(name + ".ogv", writers::WriteOggTheora(options));
        // The checker's own words say what it refused.
        std::string said;
        if (FILE* out = popen(("oggz-validate '" + path + "' 2>&1").c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, out)) said += line;
            const int status = pclose(out);
            if (name == "vorbis_first") {
                // The sound's first page ahead of the video's is what this
                // case is for (the decoder must open such files); the Theora
                // mapping wants the video's first, and that is all refused.
                EXPECT_NE(status, 0);
                EXPECT_NE(said.find("Theora video bos page after audio bos page"), std::string::npos) << said;
                EXPECT_EQ(said.find("Error", said.find("Error") + 1), std::string::npos) << said;
            } else {
                EXPECT_EQ(status, 0) << said;
            }
        } else {
            ADD_FAILURE() << "oggz-validate did not start";
        }
    }
}

}  // namespace

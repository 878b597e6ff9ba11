// The stocked planes against Debian's own Theora decoder: each written movie
// is decoded by theora_dump_video into YUV4MPEG2, and every frame the decode
// thread stocks (in order and after seeks) equals that frame's Y, U and V
// planes byte for byte. Skipped where the tool is not installed.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "movie_fixture.h"

namespace movie_test {
namespace {

// One frame's planes, each row-major with no padding, as cut from the stream.
struct Y4mFrame {
    std::vector<std::uint8_t> Y, U, V;
};

// Width and Height are the whole coded frame from the header. The chroma size comes from the
// header's C tag.
struct Y4mMovie {
    int Width = 0, Height = 0, ChromaWidth = 0, ChromaHeight = 0;
    std::vector<Y4mFrame> Frames;
};

// command -v exits with 0 only when the tool is found on PATH.
bool HaveDumpTool() { return std::system("command -v theora_dump_video >/dev/null 2>&1") == 0; }

// The tool's output for the file at `path`, parsed; false when it is not
// a YUV4MPEG2 stream of whole frames.
bool DumpY4m(const std::string& path, Y4mMovie* movie) {
    // The single quotes keep spaces in the path together. Standard error is thrown away, so only
    // the stream reaches the pipe.
    const std::string command = "theora_dump_video '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    // The whole output is read into memory before parsing, and pclose then waits for the tool to
    // exit.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    pclose(pipe);
    std::size_t at = 0;
    // Returns the bytes up to the next newline and steps past it. Without a newline before the end
    // it returns false and writes nothing.
    auto line = [&](std::string* out) {
        const std::size_t start = at;
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        if (at >= bytes.size()) return false;
        out->assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        ++at;
        return true;
    };
    std::string header;
    // rfind with position 0 works as a prefix test.
    if (!line(&header) || header.rfind("YUV4MPEG2", 0) != 0) return false;
    std::istringstream fields(header);
    std::string field;
    // 4:2:0 is assumed when the header has no C tag. atoi stops at the first non-digit, so a tag
    // such as "C420jpeg" still reads as 420.
    int chroma = 420;
    while (fields >> field) {
        if (field[0] == 'W') movie->Width = std::atoi(field.c_str() + 1);
        if (field[0] == 'H') movie->Height = std::atoi(field.c_str() + 1);
        if (field[0] == 'C') chroma = std::atoi(field.c_str() + 1);
    }
    // 4:4:4 halves nothing, 4:2:2 halves only the width, and 4:2:0 halves both, rounding up. A
    // 112x80 coded frame in 4:2:0 gives 56x40 chroma.
    const int sx = chroma == 444 ? 0 : 1, sy = chroma == 420 ? 1 : 0;
    movie->ChromaWidth = (movie->Width + sx) >> sx;
    movie->ChromaHeight = (movie->Height + sy) >> sy;
    const std::size_t ySize = static_cast<std::size_t>(movie->Width) * static_cast<std::size_t>(movie->Height);
    const std::size_t cSize = static_cast<std::size_t>(movie->ChromaWidth) * static_cast<std::size_t>(movie->ChromaHeight);
    std::string frameLine;
    // Parsing ends exactly at the end of the bytes. A header followed by no frames gives an empty
    // Frames and still returns true.
    while (at < bytes.size()) {
        if (!line(&frameLine) || frameLine.rfind("FRAME", 0) != 0) return false;
        // A last frame shorter than one Y and two chroma planes makes the whole parse fail, so no
        // partial frame is ever kept.
        if (bytes.size() - at < ySize + 2 * cSize) return false;
        Y4mFrame f;
        const auto take = [&](std::vector<std::uint8_t>& plane, std::size_t size) {
            plane.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        };
        take(f.Y, ySize);
        take(f.U, cSize);
        take(f.V, cSize);
        movie->Frames.push_back(std::move(f));
    }
    return true;
}

struct Y4mCase {
    const char* Name;
    writers::OggTheoraOptions Options;
};

// Every variant copies the base of 24 frames, key interval 8 and quality 40, then changes one or
// two options.
std::vector<Y4mCase> Y4mCases() {
    std::vector<Y4mCase> cases;
    writers::OggTheoraOptions o;
    o.Frames = 24;
    o.KeyFrameInterval = 8;
    o.Quality = 40;
    cases.push_back({"64x48 4:2:0", o});
    {
        auto c = o;
        c.PictureWidth = 100;
        c.PictureHeight = 75;
        c.FrameWidth = 112;
        c.FrameHeight = 80;
        c.OffsetX = 6;
        c.OffsetY = 4;
        cases.push_back({"100x75 at an offset in 112x80", c});
    }
    {
        auto c = o;
        c.Chroma = 422;
        cases.push_back({"4:2:2", c});
    }
    {
        auto c = o;
        c.Chroma = 444;
        c.Vorbis = 1;
        cases.push_back({"4:4:4 with sound", c});
    }
    {
        auto c = o;
        c.DuplicateEvery = 5;
        c.PacketsPerPage = 3;
        cases.push_back({"duplicates, three packets a page", c});
    }
    return cases;
}

TEST_F(MovieFixture, StockedPlanesEqualTheDumpToolsFrames) {
    if (!HaveDumpTool()) GTEST_SKIP() << "theora_dump_video is not installed";
    int n = 0;
    for (const Y4mCase& c : Y4mCases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::uint8_t> bytes = writers::WriteOggTheora(c.Options);
        ASSERT_FALSE(bytes.empty());
        const std::string name = "y4m" + std::to_string(n++) + ".ogv";
        const std::u16string path = Put(name, bytes);
        Y4mMovie y4m;
        // The UTF-16 path is turned into UTF-8 for the shell command. The frame count must match
        // before any frame is indexed by k.
        ASSERT_TRUE(DumpY4m(host::Utf16ToUtf8(path), &y4m));
        ASSERT_EQ(static_cast<int>(y4m.Frames.size()), c.Options.Frames);
        const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
        ASSERT_GE(movie, 0);
        VuDav::THEORA_DECODER* d = Decoder(movie);
        // In order, then a few frames again after seeks backwards and on.
        std::vector<int> order;
        for (int k = 0; k < c.Options.Frames; ++k) order.push_back(k);
        // After the in-order pass, the test seeks back and forth to frames it has already shown.
        for (int k : {17, 3, 11, 23, 0}) order.push_back(k);
        for (int k : order) {
            SCOPED_TRACE(k);
            ASSERT_EQ(VuDav::SetTheoraFrame(d, k), 0);
            VuDav::THEORA_FRAME_PLANES planes;
            ASSERT_EQ(VuDav::CopyTheoraFramePlanes(d, &planes), 0);
            ASSERT_EQ(planes.YWidth, c.Options.PictureWidth);
            ASSERT_EQ(planes.YHeight, c.Options.PictureHeight);
            // The tool writes the whole coded frame: the picture is cut from
            // it at its offset from the top-left.
            const Y4mFrame& f = y4m.Frames[static_cast<std::size_t>(k)];
            // The subsampling is recovered from the dump's chroma size compared with its luma
            // size, not taken from the options.
            const int sx = y4m.ChromaWidth == y4m.Width ? 0 : 1, sy = y4m.ChromaHeight == y4m.Height ? 0 : 1;
            const int ox = c.Options.OffsetX, oy = c.Options.OffsetY;
            // The picture's chroma size rounds up the same way: 100x75 in 4:2:0 gives 50x38.
            ASSERT_EQ(planes.UVWidth, (planes.YWidth + sx) >> sx);
            ASSERT_EQ(planes.UVHeight, (planes.YHeight + sy) >> sy);
            // The picture must fit inside the coded frame at its offset, otherwise the index loops
            // below would read past a row or plane.
            ASSERT_LE(ox + planes.YWidth, y4m.Width);
            ASSERT_LE(oy + planes.YHeight, y4m.Height);
            std::vector<std::uint8_t> y, u, v;
            for (int r = 0; r < planes.YHeight; ++r)
                for (int x = 0; x < planes.YWidth; ++x)
                    y.push_back(f.Y[static_cast<std::size_t>((oy + r) * y4m.Width + ox + x)]);
            for (int r = 0; r < planes.UVHeight; ++r)
                for (int x = 0; x < planes.UVWidth; ++x) {
                    // The chroma origin is the luma offset shifted by the subsampling: offset 6,4
                    // in 4:2:0 starts at column 3, row 2 of a 56-wide plane.
                    const std::size_t at = static_cast<std::size_t>(((oy >> sy) + r) * y4m.ChromaWidth + (ox >> sx) + x);
                    u.push_back(f.U[at]);
                    v.push_back(f.V[at]);
                }
            ASSERT_EQ(planes.Y, y);
            // The stocked chroma is interleaved, with U at even indices and V at odd ones, so it
            // is twice the length of one plane.
            ASSERT_EQ(planes.UV.size(), 2 * u.size());
            std::vector<std::uint8_t> su(u.size()), sv(v.size());
            for (std::size_t i = 0; i < u.size(); ++i) {
                su[i] = planes.UV[2 * i];
                sv[i] = planes.UV[2 * i + 1];
            }
            ASSERT_EQ(su, u);
            ASSERT_EQ(sv, v);
        }
        VuDav::DeleteHandle(movie);
    }
}

}  // namespace
}  // namespace movie_test

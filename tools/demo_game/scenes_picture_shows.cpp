// The demo's scenes of shown pictures: the title's banner, which fades away
// once a new game starts, and a signpost that lays a map of the valley over
// the screen and takes it away with a fade. Both images are drawn here.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>

#include <gif_lib.h>

#include "feature_scenes.h"
#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

namespace fs = std::filesystem;

// The title's variable (1: the title is over) and this scene's own: 1 once
// the banner is gone.
constexpr std::int32_t kTitleOver = 2000001;
constexpr std::int32_t kBannerGone = 2000035;
constexpr int kBannerCleanupEvent = 12;
constexpr std::int32_t kBannerPicture = 30;
constexpr std::int32_t kMapPicture = 40;
constexpr std::int32_t kSealPicture = 41;
constexpr int kMapSignEvent = 40;

// Colour and alpha of pixel (x, y) into p[0..3].
using Painter = std::function<void(int x, int y, double* p)>;

bool WriteRgba(const fs::path& path, int width, int height, const Painter& paint) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double c[4] = {0, 0, 0, 255};
            paint(x, y, c);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint16_t>(std::lround(std::fmin(255.0, std::fmax(0.0, c[k]))));
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void Mix(double* p, double r, double g, double b, double amount) {
    p[0] += (r - p[0]) * amount;
    p[1] += (g - p[1]) * amount;
    p[2] += (b - p[2]) * amount;
}

// A small scatter of numbers from a cell, for stars and trees.
std::uint32_t Scatter(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Block letters five wide and seven high, a row a byte (bit 4 the left).
bool LetterPixel(char letter, int column, int row) {
    static const struct {
        char letter;
        std::uint8_t rows[7];
    } kLetters[] = {
        {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    };
    for (const auto& l : kLetters)
        if (l.letter == letter) return (l.rows[row] >> (4 - column)) & 1;
    return false;
}

// The title's banner, 400 x 150 with rounded corners: a night sky with
// stars and a moon over two mountain ridges, "DEMO GAME" in gold block
// letters with a shadow, and a gold rim.
bool WriteBanner(const fs::path& path) {
    constexpr int kW = 400, kH = 150, kRadius = 18, kScale = 5;
    const char* const kWords = "DEMO GAME";
    constexpr int kLetterStep = 6 * kScale, kTextLeft = (kW - 9 * kLetterStep + kScale) / 2, kTextTop = 24;
    const auto letterAt = [&](int x, int y) {
        const int lx = x - kTextLeft, ly = y - kTextTop;
        if (lx < 0 || ly < 0 || ly >= 7 * kScale || lx >= 9 * kLetterStep) return false;
        const int column = (lx % kLetterStep) / kScale;
        return column < 5 && LetterPixel(kWords[lx / kLetterStep], column, ly / kScale);
    };
    return WriteRgba(path, kW, kH, [&](int x, int y, double* p) {
        // Distance inside the rounded rectangle (negative outside).
        const double cx = std::fmax(std::fmax(kRadius - x, x - (kW - 1 - kRadius)), 0.0);
        const double cy = std::fmax(std::fmax(kRadius - y, y - (kH - 1 - kRadius)), 0.0);
        const double inside = kRadius - std::hypot(cx, cy);
        const double edge = std::fmin(inside, std::fmin(std::fmin(x, kW - 1 - x), std::fmin(y, kH - 1 - y)) + 0.0);
        if (inside < 0) {
            p[3] = 0;
            return;
        }
        const double t = static_cast<double>(y) / kH;
        p[0] = 18 + 70 * t, p[1] = 24 + 40 * t, p[2] = 70 + 60 * t;
        if (Scatter(x, y) % 97 == 0 && y < 100) Mix(p, 255, 250, 220, 0.8);
        // The moon, a crescent.
        const double moon = std::hypot(x - 366.0, y - 40.0), bite = std::hypot(x - 376.0, y - 34.0);
        if (moon < 16 && bite > 14) Mix(p, 250, 240, 190, 1);
        // The ridges.
        const double far = 104 - 18 * std::sin(x / 37.0) - 10 * std::sin(x / 13.0 + 1);
        const double near = 122 - 14 * std::sin(x / 53.0 + 2) - 6 * std::sin(x / 9.0);
        if (y > far) Mix(p, 60, 60, 115, 1);
        if (y > near) Mix(p, 28, 34, 64, 1);
        // The words, their shadow first.
        if (letterAt(x - 3, y - 3)) Mix(p, 10, 10, 25, 0.8);
        if (letterAt(x, y)) {
            const double shine = static_cast<double>(y - kTextTop) / (7 * kScale);
            p[0] = 255, p[1] = 226 - 60 * shine, p[2] = 120 - 70 * shine;
        }
        // The rim, softened at its very edge.
        if (edge < 5) Mix(p, 236, 196, 96, 1);
        if (edge < 1.5) Mix(p, 150, 110, 40, 1);
        // Opaque inside, clear outside: no pixel half seen, so the banner
        // drawn over the map replaces what it covers.
        p[3] = inside >= 0.5 ? 255 : 0;
    });
}

// A map of the valley, 480 x 360 on parchment: a winding river into a
// lake, woods, mountains, a road over a bridge, a red mark and a compass,
// in a dark frame.
bool WriteValleyMap(const fs::path& path) {
    constexpr int kW = 480, kH = 360;
    return WriteRgba(path, kW, kH, [&](int x, int y, double* p) {
        const double grain = 8 * std::sin(x * 0.31 + y * 0.17) + 6 * std::sin(x * 0.07 - y * 0.23);
        p[0] = 226 + grain, p[1] = 204 + grain, p[2] = 156 + grain * 0.7;
        const double border = std::fmin(std::fmin(x, kW - 1 - x), std::fmin(y, kH - 1 - y));
        if (border < 40) Mix(p, 170, 130, 80, (40 - border) / 80);  // browned toward the edges
        // Mountains: three peaks in the top right, snow on their tops.
        static constexpr double kPeaks[3][3] = {{330, 95, 55}, {390, 105, 45}, {270, 110, 38}};
        for (const auto& peak : kPeaks) {
            const double rise = peak[1] - y, half = peak[2] - std::fabs(x - peak[0]);
            if (rise < 0 || rise > half * 1.1 || rise > peak[2]) continue;
            if (rise > peak[2] * 0.75) Mix(p, 245, 245, 250, 1);
            else Mix(p, 120, 110, 100, 1);
        }
        // Woods: round trees in the left half.
        const int tx = x / 22, ty = y / 22;
        if (x < 200 && y > 40 && y < 210 && Scatter(tx, ty) % 3 != 0) {
            const double ox = tx * 22 + 11 + static_cast<double>(Scatter(tx, ty) % 7) - 3;
            const double oy = ty * 22 + 11 + static_cast<double>(Scatter(ty, tx) % 7) - 3;
            const double d = std::hypot(x - ox, y - oy);
            if (d < 8) Mix(p, 50, 120 + d * 6, 60, 1);
            else if (d < 9.5) Mix(p, 30, 70, 35, 1);
        }
        // The river, winding down into the lake.
        const double riverX = 250 + 45 * std::sin(y / 48.0);
        const double lake = std::hypot((x - 360.0) / 70, (y - 280.0) / 40);
        if (std::fabs(x - riverX) < 8 && y < 270) Mix(p, 70, 120, 200, 1);
        if (lake < 1) Mix(p, 60 + 40 * lake, 110 + 40 * lake, 200, 1);
        // The road: across from the left, over the bridge, to the lake shore.
        const double roadY = 250 - 0.25 * x;
        const bool onRoad = std::fabs(y - roadY) < 3 && x > 30 && x < 320;
        if (onRoad) {
            if (std::fabs(x - (250 + 45 * std::sin(roadY / 48.0))) < 12) Mix(p, 90, 60, 30, 1);  // the bridge
            else if ((x / 8) % 2 == 0) Mix(p, 130, 80, 40, 1);
        }
        // A red cross where the player stands.
        const int rx = x - 120, ry = y - 230;
        if ((std::abs(rx - ry) < 3 || std::abs(rx + ry) < 3) && std::abs(rx) < 12 && std::abs(ry) < 12)
            Mix(p, 200, 30, 30, 1);
        // The compass: a ring and the north needle.
        const double cd = std::hypot(x - 420.0, y - 300.0);
        if (std::fabs(cd - 26) < 1.5) Mix(p, 80, 50, 30, 1);
        if (y < 300 && y > 276 && std::fabs(x - 420.0) < (y - 276) * 0.25) Mix(p, 180, 40, 30, 1);
        if (y >= 300 && y < 324 && std::fabs(x - 420.0) < (324 - y) * 0.25) Mix(p, 60, 40, 30, 1);
        // The frame.
        if (border < 10) Mix(p, 90, 55, 30, 1);
        if (border >= 10 && border < 12) Mix(p, 200, 170, 110, 1);
    });
}

// The surveyor's seal stamped on the map: a GIF (a paletted picture the
// platform image loader decodes), a red ring with a star, transparent
// outside the ring.
bool WriteSeal(const fs::path& path) {
    constexpr int kSize = 64;
    const GifColorType colours[4] = {{0, 0, 0}, {170, 30, 30}, {240, 220, 160}, {120, 20, 20}};
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.string().c_str(), false, &error);
    if (!gif) return false;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, colours);
    const GifByteType control[4] = {1, 0, 0, 0};  // index 0 transparent
    bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 8, 0, map) == GIF_OK &&
              EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(kSize);
    for (int y = 0; ok && y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double dx = x - 31.5, dy = y - 31.5, d = std::hypot(dx, dy);
            // A five-pointed star: its radius swings with the angle.
            const double star = 12 + 8 * std::cos(5 * std::atan2(dx, -dy));
            GifPixelType c = 0;
            if (d < 30) c = d > 26 ? 3 : (d < star ? 2 : 1);
            row[static_cast<std::size_t>(x)] = c;
        }
        ok = EGifPutLine(gif, row.data(), kSize) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

// A picture line: show (operation 0) of an image file centred on (x, y),
// opacity 255, at `zoom` percent, fading in over `frames`.
writers::EventCommand ShowCentred(std::int32_t number, const std::string& file, std::int32_t x, std::int32_t y,
                                  std::int32_t frames, std::int32_t zoom = 100) {
    //       settings: anchor 1 (centre)   number  frames  div  pattern opacity x  y  zoom angle var colour
    return Command({150, 0x1000, number, frames, 1, 1, 1, 255, x, y, zoom, 0, 0, 0x646464}, 0, {file});
}

// Runs beside the title and the game (in parallel) until the banner is
// gone: once a new game has begun, it fades the banner out.
writers::CommonEvent BannerCleanup() {
    writers::CommonEvent e;
    e.id = kBannerCleanupEvent;
    e.name = "タイトル画像の片付け";
    e.startCondition = 0x22;  // in parallel while the variable equals the value
    e.conditionVariable = kBannerGone;
    e.conditionValue = 0;
    e.commands = {
        Command({170}),
        Command({111, 1, kTitleOver, 1, 0x10 | 1}, 1),  // the title is over
        Command({401, 1}, 1),
        Command({171}, 2),
        Command({499}, 1),
        Command({180, 1}, 1),
        Command({498}),
        // Erased over 30 frames, 2 frames on: the new game's transfer first
        // captures the screen with the banner whole and fades that out, and
        // the banner fades away under it. Queued in the picture, the erase
        // runs while the transfer holds the events.
        Command({150, 2, kBannerPicture, 30, 2}),
        Command({121, kBannerGone, 1, 0, 0x0C}),
        writers::EventCommand(),
    };
    return e;
}

}  // namespace

writers::EventCommand TitleBannerShow() { return ShowCentred(kBannerPicture, "Picture/demo_title.png", 320, 92, 0); }

bool AddPictureShowScenes(Scenes& scenes) {
    const fs::path folder = scenes.data / "Picture";
    if (!WriteBanner(folder / "demo_title.png") || !WriteValleyMap(folder / "demo_map.png") ||
        !WriteSeal(folder / "demo_seal.gif"))
        return false;
    if (scenes.title) scenes.commonEvents.push_back(BannerCleanup());
    // A signpost beside the room: the map of the valley over the screen,
    // faded in, read, and faded out again.
    writers::MapEvent sign = DemoEvent(kMapSignEvent, 36, 6, "CharaChip/demo_sign$.png", 0);
    sign.pages[0].commands = {
        ShowCentred(kMapPicture, "Picture/demo_map.png", 320, 160, 20, 80),
        ShowCentred(kSealPicture, "Picture/demo_seal.gif", 500, 70, 20),
        Command({180, 20}),
        Command({101}, 0, {"谷の地図だ。赤い印が今いるところらしい。"}),
        Command({150, 2, kMapPicture, 40}),  // erased over 40 frames
        Command({150, 2, kSealPicture, 40}),
        Command({180, 40}),
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(sign));
    return true;
}

}  // namespace demo_game

// The demo's showcase row, a line of signposts right of the bushes below the
// shop (row 16 of the start map), each showing one road of the runtime by walking up
// to it and pressing the decision key:
//   (24, 16) a transition through a rule image: the screen wipes into night
//            and back through the brightness of demo_rule.png;
//   (28, 16) a picture sequence over the map: three pictures moved, turned
//            and erased by commands given at once with growing delays;
//   (32, 16) a picture of the map capture ("<MAP_SCREENSHOT>"): the map as
//            it was drawn when the game began, shown small like a photo;
//   (34, 16) the picture filter switch: the seal drawn four times its size,
//            smooth on the left, sharp (nearest neighbour) on the right;
//   (36, 16) the gallery: a map drawn from whole images (map-image mode),
//            its meadow, trees and lanterns, and a way back.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "feature_scenes.h"
#include "writers/png_file_writer.h"

namespace demo_game {

// The scenes' own helpers, named apart: the writer's files are compiled a
// few to a unit.
namespace showcase {

namespace fs = std::filesystem;

constexpr int kRuleSign = 80, kParadeSign = 81, kPhotoSign = 82, kFilterSign = 83, kGallerySign = 84;
constexpr int kGalleryReturn = 85;  // on the gallery map
constexpr const char* kSign = "CharaChip/demo_sign$.png";
// Pictures of these scenes.
constexpr std::int32_t kParadeFirst = 80, kPhoto = 84, kSmooth = 85, kSharp = 86;
// The picture filter switch: system variable 123, the first screen
// setting (0 smooth, 1 nearest neighbour), copied into every picture shown.
constexpr std::int32_t kPictureFilterSwitch = 9000123;
// The maps: 0 the start map, 3 the gallery.
constexpr std::int32_t kStartMap = 0, kGalleryMap = 3;
constexpr std::int32_t kNightTone = 90 << 16 | 35 << 8 | 35, kNeutralTone = 0x646464;

bool WritePng(const fs::path& path, int width, int height, bool alpha,
              const std::function<void(int, int, double*)>& paint) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = alpha ? 6 : 2;
    const int channels = alpha ? 4 : 3;
    png.Samples.resize(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double c[4] = {0, 0, 0, 255};
            paint(x, y, c);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * channels];
            for (int k = 0; k < channels; ++k)
                p[k] = static_cast<std::uint16_t>(std::lround(std::fmin(255.0, std::fmax(0.0, c[k]))));
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The rule image, screen-sized grey: a spiral from the centre with a soft
// ripple, so the wipe opens from the middle and turns outward.
bool WriteRuleImage(const fs::path& path) {
    constexpr int kW = 640, kH = 480;
    return WritePng(path, kW, kH, false, [](int x, int y, double* p) {
        const double dx = x - kW / 2.0, dy = y - kH / 2.0;
        const double r = std::hypot(dx, dy) / std::hypot(kW / 2.0, kH / 2.0);
        const double turn = (std::atan2(dy, dx) + M_PI) / (2 * M_PI);
        const double v = std::fmod(0.7 * r + 0.3 * turn, 1.0);
        p[0] = p[1] = p[2] = 255 * v;
    });
}

// The gallery's images: a meadow the size of the screen (one frame), a
// tree (one frame, two tiles tall) and a lantern of four frames stacked.
bool WriteGalleryImages(const fs::path& folder) {
    const bool meadow = WritePng(folder / "demo_meadow.png", 640, 480, false, [](int x, int y, double* p) {
        const double wave = 10 * std::sin(x * 0.05 + y * 0.02) + 8 * std::sin(y * 0.11 - x * 0.03);
        p[0] = 70 + wave, p[1] = 150 + wave, p[2] = 70 + wave / 2;
        // A stone path across the middle, and a pond in the top left.
        if (std::fabs(y - 240 - 30 * std::sin(x / 90.0)) < 18) p[0] = 190 + wave, p[1] = 170 + wave, p[2] = 130;
        if (std::hypot((x - 150) / 1.6, y - 110.0) < 60) p[0] = 60, p[1] = 110 + wave, p[2] = 210;
    });
    const bool tree = WritePng(folder / "demo_tree.png", 32, 64, true, [](int x, int y, double* p) {
        const double crown = std::hypot(x - 15.5, y - 22.0);
        if (crown < 15) {
            p[0] = 30, p[1] = 110 + 4 * (15 - crown), p[2] = 40;
        } else if (std::fabs(x - 15.5) < 4 && y > 30 && y < 62) {
            p[0] = 110, p[1] = 70, p[2] = 30;
        } else {
            p[3] = 0;
        }
    });
    const bool lantern = WritePng(folder / "demo_lantern.png", 32, 4 * 32, true, [](int x, int y, double* p) {
        const int frame = y / 32, fy = y % 32;
        const double glow = std::hypot(x - 15.5, fy - 12.0);
        if (std::fabs(x - 15.5) < 2 && fy >= 20) {
            p[0] = p[1] = p[2] = 60;  // the post
        } else if (glow < 7) {
            p[0] = 255, p[1] = 200 + 15 * frame, p[2] = 80 + 40 * frame;  // the flame, brightening
        } else if (glow < 9 + frame) {
            p[0] = 255, p[1] = 230, p[2] = 150, p[3] = 120;  // its halo, growing
        } else {
            p[3] = 0;
        }
    });
    return meadow && tree && lantern;
}

writers::EventCommand SetSystemVariable(std::int32_t variable, std::int32_t value) {
    return Command({121, variable, value, 0, 0x0C});
}

// A picture line: settings, then parameters 2.. as given, the rest 0, and
// `count` integers in all.
writers::EventCommand Picture(std::int32_t settings, std::vector<std::int32_t> parameters, std::size_t count,
                              std::vector<std::string> texts = {}) {
    std::vector<std::int32_t> arguments{150, settings};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    arguments.resize(count, 0);
    return Command(std::move(arguments), 0, std::move(texts));
}
// Shows `file` centred on (x, y) at `zoom` percent, fading in over `frames`.
writers::EventCommand ShowCentred(std::int32_t number, const std::string& file, std::int32_t x, std::int32_t y,
                                  std::int32_t frames, std::int32_t zoom) {
    return Picture(0x1000, {number, frames, 1, 1, 1, 255, x, y, zoom, 0, 0, 0x646464}, 14, {file});
}
// Moves picture `number` to (x, y) at `zoom` and `angle` over `frames`,
// anchored at its centre, after `delay` frames.
writers::EventCommand MoveAfter(std::int32_t number, std::int32_t x, std::int32_t y, std::int32_t zoom,
                                std::int32_t angle, std::int32_t frames, std::int32_t delay) {
    return Picture(0x1001, {number, frames, 1, 1, 1, 255, x, y, zoom, angle, 0, 0x646464, delay}, 15);
}
// Erases picture `number` over `frames` after `delay` frames.
writers::EventCommand EraseAfter(std::int32_t number, std::int32_t frames, std::int32_t delay) {
    return Picture(2, {number, frames, delay}, 5);
}
// A picture effect of `kind` on picture `number` over `frames`.
writers::EventCommand Effect(std::int32_t number, std::int32_t kind, std::int32_t frames, std::int32_t a) {
    return Command({290, kind << 4, frames, number, number, a, 0, 0});
}

// (24, 16): the rule transition. The rule (system database type 11, data
// 0) chosen for 60 frames; the map captured, tinted night and wiped in
// through the rule; then the same back to day; then the plain fade again.
writers::MapEvent RuleTransitionSign() {
    writers::MapEvent sign = DemoEvent(kRuleSign, 24, 16, kSign, 0);
    sign.name = "ルール画像の画面切替";
    sign.pages[0].commands = {
        Command({101}, 0, {"ルール画像で画面を切り替えます。"}),
        Command({160, 0, 60}),
        Command({161}),
        Command({151, kNightTone, 0}),
        Command({162}),
        Command({180, 60}),
        Command({101}, 0, {"夜になった。"}),
        Command({161}),
        Command({151, kNeutralTone, 0}),
        Command({162}),
        Command({180, 60}),
        Command({160, -1, 20}),
        writers::EventCommand(),
    };
    return sign;
}

// (28, 16): the parade. Everything is given at once and the event ends:
// the glow circles the screen's middle by four delayed moves, the seal
// grows and turns by two, the colour bands turn their hues over a second,
// and each is erased after its last move.
writers::MapEvent PictureParadeSign() {
    writers::MapEvent sign = DemoEvent(kParadeSign, 28, 16, kSign, 0);
    sign.name = "ピクチャの行進";
    const std::int32_t glow = kParadeFirst, seal = kParadeFirst + 1, bands = kParadeFirst + 2;
    sign.pages[0].commands = {
        ShowCentred(glow, "Picture/demo_glow.png", 200, 160, 20, 100),
        ShowCentred(seal, "Picture/demo_seal.gif", 440, 160, 20, 100),
        ShowCentred(bands, "Picture/demo_filters.png", 320, 360, 20, 200),
        MoveAfter(glow, 440, 160, 100, 0, 30, 20),
        MoveAfter(glow, 440, 320, 100, 0, 30, 50),
        MoveAfter(glow, 200, 320, 100, 0, 30, 80),
        MoveAfter(glow, 200, 160, 100, 0, 30, 110),
        MoveAfter(seal, 440, 160, 200, 180, 60, 30),
        MoveAfter(seal, 320, 240, 100, 360, 60, 90),
        Effect(bands, 21, 60, 180),
        EraseAfter(glow, 30, 150),
        EraseAfter(seal, 30, 160),
        EraseAfter(bands, 30, 170),
        writers::EventCommand(),
    };
    return sign;
}

// (32, 16): the photo. The map capture drawn at 40 percent in a corner.
writers::MapEvent MapPhotoSign() {
    writers::MapEvent sign = DemoEvent(kPhotoSign, 32, 16, kSign, 0);
    sign.name = "旅の始まりの写真";
    sign.pages[0].commands = {
        ShowCentred(kPhoto, "<MAP_SCREENSHOT>", 480, 130, 20, 40),
        Command({180, 20}),
        Command({101}, 0, {"旅の始まりの写真だ。\n（マップの画面を写したピクチャ）"}),
        EraseAfter(kPhoto, 20, 0),
        Command({180, 20}),
        writers::EventCommand(),
    };
    return sign;
}

// (34, 16): the filter switch. The seal four times its size twice: shown
// with the switch off (smoothed), then on (each pixel a sharp square); the
// switch is put back off.
writers::MapEvent FilterSwitchSign() {
    writers::MapEvent sign = DemoEvent(kFilterSign, 34, 16, kSign, 0);
    sign.name = "拡大の補間";
    sign.pages[0].commands = {
        SetSystemVariable(kPictureFilterSwitch, 0),
        ShowCentred(kSmooth, "Picture/demo_seal.gif", 180, 180, 0, 400),
        SetSystemVariable(kPictureFilterSwitch, 1),
        ShowCentred(kSharp, "Picture/demo_seal.gif", 460, 180, 0, 400),
        SetSystemVariable(kPictureFilterSwitch, 0),
        Command({101}, 0, {"左はなめらかに、右はくっきりと拡大した。"}),
        EraseAfter(kSmooth, 0, 0),
        EraseAfter(kSharp, 0, 0),
        writers::EventCommand(),
    };
    return sign;
}

// The image settings of the gallery (the special command's "file=>slot,
// frames,interval/x,y"): image 3 the meadow (stored value 300000 on layer
// 0 of cell (0, 0)), image 34 the tree (value 1), image 35 the lantern
// (value 2), four frames changing every 12 map frames.
const char* const kGalleryImages[] = {
    "MapChip/demo_meadow.png=>2,1,1/1,1",
    "MapChip/demo_tree.png=>33,1,1/1,1",
    "MapChip/demo_lantern.png=>34,4,12/1,1",
};
constexpr std::int32_t kMeadowValue = 300000, kTreeValue = 1, kLanternValue = 2;

// (36, 16): to the gallery. The images named, then the transfer with one
// fade; the gallery is drawn from them.
writers::MapEvent GallerySign() {
    writers::MapEvent sign = DemoEvent(kGallerySign, 36, 16, kSign, 0);
    sign.name = "ギャラリーへ";
    sign.pages[0].commands = {Command({101}, 0, {"絵で描かれた庭へ行きます。"})};
    for (const char* setting : kGalleryImages) sign.pages[0].commands.push_back(Command({10001, 20}, 0, {setting}));
    sign.pages[0].commands.push_back(Command({160, -1, 30}));
    sign.pages[0].commands.push_back(Command({130, -1, 10, 12, kGalleryMap, 1 << 4}));
    sign.pages[0].commands.push_back(writers::EventCommand());
    return sign;
}

// The gallery, 20 x 15 tiles: the meadow image from cell (0, 0), trees along
// the top and bottom edges, lanterns either side of the path, and a
// signpost that leads back (the images given up, the start map drawn from
// its tileset again).
writers::MapFile GalleryMap() {
    constexpr int kW = 20, kH = 15;
    writers::MapFile map;
    map.width = kW;
    map.height = kH;
    map.cells.assign(3u * kW * kH, 100000);
    auto cell = [&map](int layer, int x, int y) -> std::int32_t& {
        return map.cells[static_cast<std::size_t>((layer * kW + x) * kH + y)];
    };
    cell(0, 0, 0) = kMeadowValue;
    for (int x = 1; x < kW; x += 3) {
        cell(1, x, 1) = kTreeValue;
        cell(1, x, 13) = kTreeValue;
    }
    for (int x = 3; x < kW; x += 5) {
        cell(1, x, 5) = kLanternValue;
        cell(1, x, 9) = kLanternValue;
    }
    writers::MapEvent back = DemoEvent(kGalleryReturn, 10, 11, kSign, 0);
    back.name = "もとの地図へ";
    back.pages[0].commands = {
        Command({101}, 0, {"もとの場所へ戻ります。"}),
        Command({160, -1, 30}),
        Command({130, -1, 36, 17, kStartMap, 1 << 4}),
        Command({10001, 20}, 0, {"RESET"}),
        writers::EventCommand(),
    };
    map.events.push_back(back);
    return map;
}

}  // namespace showcase

const char* GalleryMapFile() { return "MapData/Gallery.mps"; }
const char* RuleImageFile() { return "SystemFile/demo_rule.png"; }

bool AddShowcaseScenes(Scenes& scenes) {
    using namespace showcase;
    for (writers::MapEvent sign : {RuleTransitionSign(), PictureParadeSign(), MapPhotoSign(), FilterSwitchSign(),
                                   GallerySign()})
        scenes.startMap.events.push_back(std::move(sign));
    std::error_code error;
    fs::create_directories((scenes.data / GalleryMapFile()).parent_path(), error);
    std::ofstream gallery(scenes.data / GalleryMapFile(), std::ios::binary);
    const std::vector<std::uint8_t> bytes = writers::BuildMapFile(GalleryMap());
    gallery.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(gallery) && WriteRuleImage(scenes.data / RuleImageFile()) &&
           WriteGalleryImages(scenes.data / "MapChip");
}

}  // namespace demo_game

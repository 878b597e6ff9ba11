/*
 * Draws the demo game's chip-set pictures as RGBA PNG bytes. Canvas keeps the samples in a PngSpec
 * and encodes them with WritePngBytes. DrawFigure and DrawFace paint one figure into a 32 × 48
 * cell at a given origin. ChipSet lays the cells out with one row per direction pair and one
 * column per pattern, and ChipSets names each picture and collects it, together with a signpost, a
 * shadow and a hat sized to match the chip sets.
 */
#include "chip_sets.h"

#include <cstdlib>
#include <initializer_list>

#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

// These are the cell sizes that ChipSet and Hat use to grid their canvases and that DrawFigure's
// offsets fit within.
constexpr int kCellW = 32, kCellH = 48;

struct Rgba {
    int r, g, b, a;
};

class Canvas {
public:
    // The samples start at zero, so every pixel no shape touches stays fully transparent.
    Canvas(int width, int height) : width_(width), height_(height) {
        png_.Width = width;
        png_.Height = height;
        png_.ColorType = 6;
        png_.Samples.assign(static_cast<std::size_t>(width) * height * 4, 0);
    }
    void Put(int x, int y, Rgba c) {
        // Put drops points outside the canvas without error, so a shape may run past the canvas
        // edges.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::uint16_t* p = &png_.Samples[(static_cast<std::size_t>(y) * width_ + x) * 4];
        p[0] = static_cast<std::uint16_t>(c.r);
        p[1] = static_cast<std::uint16_t>(c.g);
        p[2] = static_cast<std::uint16_t>(c.b);
        p[3] = static_cast<std::uint16_t>(c.a);
    }
    // Box fills the half-open area x1 ≤ x < x2, y1 ≤ y < y2.
    void Box(int x1, int y1, int x2, int y2, Rgba c) {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) Put(x, y, c);
    }
    // An ellipse inside (x1, y1)-(x2, y2).
    void Oval(int x1, int y1, int x2, int y2, Rgba c) {
        // The centre is taken between the middle pixels. For 8 to 24 this gives cx = 15.5 and rx =
        // 8, so column 8 has dx = −0.9375 and falls inside, and so does column 23.
        const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
        const double rx = (x2 - x1) / 2.0, ry = (y2 - y1) / 2.0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) Put(x, y, c);
            }
    }
    std::vector<std::uint8_t> Png() const { return writers::WritePngBytes(png_); }

private:
    int width_, height_;
    writers::PngSpec png_;
};

// Which way the figure looks: eyes, and the brim of its hat.
void DrawFace(Canvas& c, int ox, int oy, int direction) {
    const Rgba eye{20, 20, 30, 255}, brim{200, 40, 40, 255};
    // The head's centre is at (16, 13) within the cell. Direction 8 draws no eyes; 7 and 9 raise
    // one eye and put the brim low as 8 does. Any other value draws nothing.
    const int hx = ox + 16, hy = oy + 13;
    auto eyes = [&](std::initializer_list<int> xs, int y) {
        // Each eye is a 2 × 2 box around (hx + x, hy + y).
        for (int x : xs) c.Box(hx + x - 1, hy + y - 1, hx + x + 1, hy + y + 1, eye);
    };
    switch (direction) {
    case 2: eyes({-4, 4}, 1); c.Box(hx - 8, oy + 4, hx + 8, oy + 6, brim); break;
    case 8: c.Box(hx - 8, oy + 6, hx + 8, oy + 8, brim); break;
    case 4: eyes({-5}, 1); c.Box(hx - 10, oy + 4, hx + 2, oy + 6, brim); break;
    case 6: eyes({5}, 1); c.Box(hx - 2, oy + 4, hx + 10, oy + 6, brim); break;
    case 1: eyes({-6, 0}, 2); c.Box(hx - 10, oy + 4, hx + 4, oy + 6, brim); break;
    case 3: eyes({0, 6}, 2); c.Box(hx - 4, oy + 4, hx + 10, oy + 6, brim); break;
    case 7: eyes({-6}, -2); c.Box(hx - 10, oy + 6, hx + 4, oy + 8, brim); break;
    case 9: eyes({6}, -2); c.Box(hx - 4, oy + 6, hx + 10, oy + 8, brim); break;
    default: break;
    }
}

// One figure: `step` moves the legs (0 both under the body), `arms` lifts
// the arms (the standing animation).
void DrawFigure(Canvas& c, int ox, int oy, int direction, int step, bool arms, Rgba body) {
    const Rgba skin{240, 200, 160, 255}, legs{60, 50, 40, 255}, outline{30, 30, 30, 255};
    // The outline shapes are drawn one pixel larger before the skin and the body, so the later
    // fill leaves a 1-pixel border; swapping the order would hide the filled shape under the
    // outline.
    c.Oval(ox + 7, oy + 3, ox + 25, oy + 22, outline);
    c.Oval(ox + 8, oy + 4, ox + 24, oy + 21, skin);
    c.Box(ox + 9, oy + 21, ox + 23, oy + 37, outline);
    c.Box(ox + 10, oy + 22, ox + 22, oy + 36, body);
    const int lift = arms ? -6 : 0;
    c.Box(ox + 5, oy + 23 + lift, ox + 9, oy + 33 + lift, skin);
    c.Box(ox + 23, oy + 23 + lift, ox + 27, oy + 33 + lift, skin);
    // The legs move in opposite directions by `step`, and the leg moving right ends 2 pixels
    // higher. With step 2, the left leg spans 13–17 and ends at 44, and the right leg spans 15–19
    // and ends at 46.
    c.Box(ox + 11 + step, oy + 36, ox + 15 + step, oy + 46 - (step > 0 ? 2 : 0), legs);
    c.Box(ox + 17 - step, oy + 36, ox + 21 - step, oy + 46 - (step < 0 ? 2 : 0), legs);
    DrawFace(c, ox, oy, direction);
}

// Gives even offsets centred on the middle pattern: 3 patterns give −2, 0, 2, and 5 give −4 … 4.
int Step(int pattern, int patterns) { return (pattern - (patterns - 1) / 2) * 2; }

// A chip set of `kind` (0, 1, 2) with four or eight directions and
// `patterns` walking patterns.
std::vector<std::uint8_t> ChipSet(int kind, bool eight, int patterns, Rgba body) {
    // These are the cells per direction. Kind 0 walks `patterns` cells. Kind 1 adds a standing
    // cell first. Kind 2 has `patterns` standing cells whose odd ones lift the arms, then the
    // walk. With 3 patterns this is 3, 4 or 6 cells, doubled by `eight`.
    const int half = kind == 1 ? patterns + 1 : kind == 2 ? 2 * patterns : patterns;
    const int columns = eight ? 2 * half : half;
    Canvas c(columns * kCellW, 4 * kCellH);
    // Row r holds straight[r] on the left half and, with eight directions, diagonal[r] on the
    // right half.
    static const int straight[4] = {2, 4, 6, 8}, diagonal[4] = {1, 3, 7, 9};
    for (int row = 0; row < 4; ++row)
        for (int side = 0; side < (eight ? 2 : 1); ++side) {
            const int direction = side == 0 ? straight[row] : diagonal[row];
            for (int k = 0; k < half; ++k) {
                const int ox = (side * half + k) * kCellW, oy = row * kCellH;
                if (kind == 1 && k == 0) DrawFigure(c, ox, oy, direction, 0, false, body);
                else if (kind == 1) DrawFigure(c, ox, oy, direction, Step(k - 1, patterns), false, body);
                else if (kind == 2 && k < patterns) DrawFigure(c, ox, oy, direction, 0, k % 2 == 1, body);
                else DrawFigure(c, ox, oy, direction, Step(kind == 2 ? k - patterns : k, patterns), false, body);
            }
        }
    return c.Png();
}

// A signpost: the single-picture kind.
std::vector<std::uint8_t> SignPost() {
    Canvas c(40, 56);
    c.Box(18, 20, 22, 56, {110, 70, 30, 255});
    c.Box(2, 4, 38, 24, {60, 40, 20, 255});
    c.Box(4, 6, 36, 22, {200, 160, 90, 255});
    // This draws four text lines at x = 8, 14, 20 and 26.
    for (int x = 8; x < 32; x += 6) c.Box(x, 12, x + 4, 14, {60, 40, 20, 255});
    return c.Png();
}

// A crown for each cell of a chip set of `columns` columns, over the head
// and transparent elsewhere, to lie over the figure.
std::vector<std::uint8_t> Hat(int columns) {
    // Every cell gets the same crown whatever its direction, in rows 1–5 with gems at x = 10, 15
    // and 20.
    Canvas c(columns * kCellW, 4 * kCellH);
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < columns; ++k) {
            const int ox = k * kCellW, oy = row * kCellH;
            c.Box(ox + 8, oy + 1, ox + 24, oy + 6, {240, 210, 40, 255});
            for (int x = 10; x < 24; x += 5) c.Box(ox + x, oy + 2, ox + x + 2, oy + 4, {200, 30, 60, 255});
        }
    return c.Png();
}

// The shadow: a dark, half-transparent ellipse per cell, P columns.
std::vector<std::uint8_t> Shadow(int patterns) {
    // Shadow cells are 32 × 12, and each holds a 24 × 10 ellipse at alpha 110.
    constexpr int kW = 32, kH = 12;
    Canvas c(patterns * kW, 4 * kH);
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < patterns; ++k) c.Oval(k * kW + 4, row * kH + 1, k * kW + 28, row * kH + 11, {0, 0, 0, 110});
    return c.Png();
}

}  // namespace

std::vector<ChipSetFile> ChipSets(bool eightFive) {
    std::vector<ChipSetFile> files;
    const Rgba colours[3] = {{60, 110, 200, 255}, {70, 160, 70, 255}, {170, 90, 190, 255}};
    // Kind 1 ends in "T", kind 2 in "TX": the runtime reads the kind from the name.
    static const char* const suffix[3] = {"", "T", "TX"};
    // This makes 12 pictures (2 pattern counts × 3 kinds × 2 direction counts), named for example
    // CharaChip/demo_eight_p5_kind1T.png.
    for (int patterns : {3, 5})
        for (int kind = 0; kind < 3; ++kind)
            for (bool eight : {false, true}) {
                const std::string name = std::string("CharaChip/demo_") + (eight ? "eight" : "four") + "_p" +
                                         std::to_string(patterns) + "_kind" + std::to_string(kind) + suffix[kind] + ".png";
                // With eightFive, each of these pictures is drawn with eight directions and 5
                // patterns, whatever its name says.
                files.push_back({name, eightFive ? ChipSet(kind, true, 5, colours[kind])
                                                 : ChipSet(kind, eight, patterns, colours[kind])});
            }
    files.push_back({"CharaChip/demo_sign$.png", SignPost()});
    // The shadow has a cell per pattern and, with eight directions, per side.
    const bool eight = eightFive;
    const int patterns = eightFive ? 5 : 3;
    files.push_back({kPlayerChipSet, ChipSet(0, eight, patterns, {220, 130, 40, 255})});
    // The shadow and hat columns match the kind-0 chip sets' columns: with eightFive, half = 5, so
    // there are 10 columns.
    files.push_back({kShadowGraphic, Shadow(eight ? 2 * patterns : patterns)});
    files.push_back({kPersonChipSet, ChipSet(0, eight, patterns, {150, 150, 160, 255})});
    files.push_back({kPersonHat, Hat(eight ? 2 * patterns : patterns)});
    return files;
}

}  // namespace demo_game

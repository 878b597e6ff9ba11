// A message of 400 characters (ten lines of 40) holding 40 markers (colour,
// edge, size and letter spacing changes), laid out and drawn with IPA
// Gothic at 16 pixels on a 640x480 software screen of 32 bits, beside the
// least its per-character drawing costs: the same characters drawn one
// `DrawStringWithFont` call each at the same places in the same fonts, and
// one call per line (plain font only).
// The layout pass alone stands beside `MeasureStringWidth` per character.
// Glyphs are cached before timing. Compare items_per_second (characters);
// the figures are the ratios.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/graphics_system.h"

namespace {

constexpr int kChars = 400;
constexpr int kLines = 10;

// Forty characters a line, four markers in each, the marker's effect undone
// within the line so every line looks alike.
const char* const kLine = "かな漢字とABC\\c[2]xyz0123。文字列の\\E描画速度を測る\\N一行です\\c[0]。あいうえおかきく";

std::string Written() {
    std::string text;
    for (int l = 0; l < kLines; ++l) text += std::string(kLine) + (l + 1 < kLines ? "\n" : "");
    return text;
}

// Each character of the written text without codes, line by line.
std::vector<std::vector<std::string>> Characters() {
    std::vector<std::vector<std::string>> lines(kLines);
    std::string plain;
    for (const char* p = kLine; *p;) {
        if (*p == '\\') {
            while (*p && *p != ']' && !(p[1] == 'E' || p[1] == 'N')) ++p;
            p += *p == ']' ? 1 : 2;
            continue;
        }
        const int n = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, p);
        plain.append(p, static_cast<std::size_t>(n));
        p += n;
    }
    for (auto& line : lines)
        for (std::size_t i = 0; i < plain.size();) {
            const int n = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, plain.data() + i);
            line.push_back(plain.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        }
    return lines;
}

// The characters of each line the edge markers enclose.
constexpr std::size_t kEdgedFrom = 20, kEdgedTo = 27;

struct Screen {
    bool ok = false;
    runtime::Message_Text text;
    int font = -1, edgedFont = -1;
    Screen() {
        using namespace runtime;
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        if (VuDav::InitializeGraphics() < 0) return;
        VuDav::InitializeFontSystem();
        InitGameBasicData();
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        TileSize = 32;
        FrameFactor = 1;
        GameScreenState.defaultFontSize = 16;
        MessageFontCache = Message_FontCache();
        MessageFontCache.faces.assign(4, "IPAGothic");
        MessageFontCache.defaultFace = "IPAGothic";
        text.Construct();
        text.OriginX = 8;
        text.OriginY = 8;
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, Written());
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
        text.Revealed = 1e9;
        RenderMessageText(text, true, 0.0, 1.0, 1.0);  // every glyph cached
        font = GetMessageFontHandle(0, 16, GetMessageFontThickness(), 0, -1);
        edgedFont = GetMessageFontHandle(0, 16, GetMessageFontThickness(), 1, -1);
        ok = font > 0 && edgedFont > 0 && text.MaxLineWidth > 0;
    }
    ~Screen() {
        VuDav::TerminateFontSystem();
        VuDav::TerminateGraphics();
    }
};

void BM_MessageLayoutAndDraw(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    for (auto _ : state) {
        s.text.PreparedText.clear();  // a new text: the layout pass runs again
        runtime::RenderMessageText(s.text, false, 0.0, 1.0, 1.0);
        s.text.Revealed = 1e9;
        runtime::RenderMessageText(s.text, true, 0.0, 1.0, 1.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_MessageLayoutAndDraw);

void BM_MessageDrawOnly(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    for (auto _ : state) {
        runtime::RenderMessageText(s.text, true, 0.0, 1.0, 1.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_MessageDrawOnly);

// The model: one call per character at its place in the font the message
// uses for it (the edged one between the edge markers), the pen moved by
// the measured width.
void BM_ModelCallPerCharacter(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    const auto lines = Characters();
    std::vector<std::vector<int>> widths;
    for (const auto& line : lines) {
        widths.emplace_back();
        for (std::size_t i = 0; i < line.size(); ++i)
            widths.back().push_back(VuDav::MeasureStringWidth(
                line[i].c_str(), static_cast<int>(line[i].size()), i >= kEdgedFrom && i < kEdgedTo ? s.edgedFont : s.font, 0));
    }
    for (auto _ : state) {
        int y = 8;
        for (std::size_t l = 0; l < lines.size(); ++l, y += 22) {
            int x = 8;
            for (std::size_t i = 0; i < lines[l].size(); ++i) {
                VuDav::DrawStringWithFont(x, y, lines[l][i].c_str(), 0xFFFFFF,
                                          i >= kEdgedFrom && i < kEdgedTo ? s.edgedFont : s.font, 0, 0);
                x += widths[l][i];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_ModelCallPerCharacter);

void BM_ModelCallPerLine(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    std::vector<std::string> lines;
    for (const auto& line : Characters()) {
        lines.emplace_back();
        for (const std::string& c : line) lines.back() += c;
    }
    for (auto _ : state) {
        int y = 8;
        for (const std::string& line : lines) {
            VuDav::DrawStringWithFont(8, y, line.c_str(), 0xFFFFFF, s.font, 0, 0);
            y += 22;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_ModelCallPerLine);

void BM_MessageLayoutOnly(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    for (auto _ : state) {
        s.text.PreparedText.clear();
        runtime::RenderMessageText(s.text, false, 0.0, 1.0, 1.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_MessageLayoutOnly);

void BM_ModelMeasurePerCharacter(benchmark::State& state) {
    Screen s;
    if (!s.ok) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    const auto lines = Characters();
    for (auto _ : state) {
        int total = 0;
        for (const auto& line : lines)
            for (std::size_t i = 0; i < line.size(); ++i)
                total += VuDav::MeasureStringWidth(line[i].c_str(), static_cast<int>(line[i].size()),
                                                   i >= kEdgedFrom && i < kEdgedTo ? s.edgedFont : s.font, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_ModelMeasurePerCharacter);

}  // namespace

// Shift-JIS text to UTF-16 to UTF-8, side by side with glibc iconv.
// Compare the two rows' bytes_per_second; the figure is the ratio.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/codepage/codepage.h"
#include "vudav/base/charcode.h"

namespace {

// About 4 MB of Japanese-looking text: mostly kanji and kana with ASCII
// words, punctuation and line ends, from a fixed pseudo-random sequence over
// the characters code page 932 maps.
const std::string& JapaneseText() {
    static const std::string text = [] {
        // Only codes whose toUnicode entry is nonzero are used, so the gaps in the lead and trail
        // ranges are skipped and every generated character has a mapping.
        const host::CodePageTables* t = host::GetCodePageTables(932);
        std::vector<unsigned> kanji, kana;
        // The tables are indexed by the whole two-byte code, lead byte high.
        for (unsigned c = 0x889F; c <= 0x9FFC; ++c)
            if (t->toUnicode[c]) kanji.push_back(c);
        for (unsigned c = 0x829F; c <= 0x8396; ++c)
            if (t->toUnicode[c]) kana.push_back(c);
        std::string s;
        std::uint32_t x = 12345;
        auto next = [&] {
            // A linear congruential step. Shifting out the low 8 bits drops the bits that cycle
            // with short periods.
            x = x * 1103515245u + 12345u;
            return x >> 8;
        };
        while (s.size() < 4u << 20) {
            // The mix is 45% kanji, 40% kana, 10% lower-case ASCII letters, 3% the full stop and
            // 2% line feeds.
            const unsigned r = next() % 100;
            unsigned c;
            if (r < 45) c = kanji[next() % kanji.size()];
            else if (r < 85) c = kana[next() % kana.size()];
            else if (r < 95) c = 'a' + next() % 26;
            else if (r < 98) c = 0x8142;  // ideographic full stop
            else c = '\n';
            // Two-byte codes go out lead byte first. ASCII letters and the line feed take a single
            // byte.
            if (c >= 256) s += static_cast<char>(c >> 8);
            s += static_cast<char>(c & 0xFF);
        }
        return s;
    }();
    return text;
}

void BM_Charcode_Sjis_Utf16_Utf8(benchmark::State& state) {
    const std::string& src = JapaneseText();
    // One UTF-16 unit per source byte is enough, since every character takes at least one byte.
    // The size argument is in bytes, hence wide.size() * 2.
    std::vector<char16_t> wide(src.size() + 1);
    std::vector<char> utf8(src.size() * 3 + 1);
    for (auto _ : state) {
        const int w = VuDav::ConvertCharcodeString(src.data(), static_cast<int>(src.size()), 932, wide.data(),
                                                   wide.size() * 2, 1200);
        const int u = VuDav::ConvertCharcodeString(wide.data(), -1, 1200, utf8.data(), utf8.size(), 65001);
        benchmark::DoNotOptimize(w + u);
    }
    // Both rows count Shift-JIS input bytes, so their bytes_per_second figures compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

void BM_Iconv_Sjis_Utf16_Utf8(benchmark::State& state) {
    const std::string& src = JapaneseText();
    std::vector<char16_t> wide(src.size() + 1);
    std::vector<char> utf8(src.size() * 3 + 1);
    iconv_t toWide = iconv_open("UTF-16LE", "CP932");
    iconv_t toUtf8 = iconv_open("UTF-8", "UTF-16LE");
    // iconv_open returns (iconv_t)-1 when the system cannot convert that pair.
    if (toWide == reinterpret_cast<iconv_t>(-1) || toUtf8 == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert CP932");
        return;
    }
    for (auto _ : state) {
        char* in = const_cast<char*>(src.data());
        std::size_t inLeft = src.size();
        char* out = reinterpret_cast<char*>(wide.data());
        std::size_t outLeft = wide.size() * 2;
        iconv(toWide, &in, &inLeft, &out, &outLeft);
        char* in2 = reinterpret_cast<char*>(wide.data());
        // The second pass reads exactly what the first wrote: the buffer's bytes minus those left
        // unused.
        std::size_t in2Left = wide.size() * 2 - outLeft;
        char* out2 = utf8.data();
        std::size_t out2Left = utf8.size();
        iconv(toUtf8, &in2, &in2Left, &out2, &out2Left);
        benchmark::DoNotOptimize(out2Left);
    }
    iconv_close(toWide);
    iconv_close(toUtf8);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

BENCHMARK(BM_Charcode_Sjis_Utf16_Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Sjis_Utf16_Utf8)->Unit(benchmark::kMillisecond);

}  // namespace

// Text-code expansion beside the least the codes cost: a 2,000-byte text
// holding 200 variable codes expanded, beside a model that copies the text
// once and formats 200 integers with the library's formatter. A mixed text
// (values, colours, sizes, icons, layout codes) is expanded too, and its
// result unexpanded. Before timing, the expansion is checked against the
// values it must write.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/data/text_code_markers.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/format.h"

namespace {

constexpr int kCodes = 200;

// "abcd\v[NN]" ten bytes at a time: 2,000 bytes, 200 codes.
std::string ValueText() {
    std::string text;
    for (int k = 0; k < kCodes; ++k) text += "abcd\\v[" + std::to_string(10 + k % 90) + "]";
    return text;
}

std::string MixedText() {
    static const char* const kForms[] = {"\\v[12]", "\\c[3]", "\\f[24]", "\\i[7]", "\\E", "<C>", "\\sp[2]", "\\\\"};
    std::string text;
    for (int k = 0; k < kCodes; ++k) text += std::string("word") + kForms[k % 8];
    return text;
}

void MakeStore() {
    runtime::GameVariables.variableSets.assign(1, std::vector<std::int32_t>(100, 0));
    for (int n = 0; n < 100; ++n) runtime::GameVariables.variableSets[0][static_cast<std::size_t>(n)] = n * 1234567;
}

std::string Expand(const std::string& text) {
    return runtime::ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, text);
}

void BM_ExpandValueCodes(benchmark::State& state) {
    MakeStore();
    const std::string text = ValueText();
    std::string want;
    for (int k = 0; k < kCodes; ++k) want += "abcd" + std::to_string((10 + k % 90) * 1234567);
    if (Expand(text) != want) {
        state.SkipWithError("the expansion does not write the values");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Expand(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ExpandValueCodes);

// The model: one copy of the text and 200 integers formatted.
void BM_ModelCopyAndFormat(benchmark::State& state) {
    const std::string text = ValueText();
    for (auto _ : state) {
        std::string copy = text;
        char buffer[32];
        for (int k = 0; k < kCodes; ++k) {
            VuDav::CharcodeSnprintf(65001, 0, 65001, 1200, buffer, sizeof buffer, "%d", (10 + k % 90) * 1234567);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ModelCopyAndFormat);

void BM_ExpandMixedCodes(benchmark::State& state) {
    MakeStore();
    const std::string text = MixedText();
    for (auto _ : state) benchmark::DoNotOptimize(Expand(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ExpandMixedCodes);

void BM_UnexpandMixedResult(benchmark::State& state) {
    MakeStore();
    const std::string expanded = Expand(MixedText());
    for (auto _ : state) benchmark::DoNotOptimize(runtime::UnexpandTextCodes(expanded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(expanded.size()));
}
BENCHMARK(BM_UnexpandMixedResult);

}  // namespace

// Replays saved inputs through a fuzz target without the fuzzer: the first
// argument names the target, each further one is a file or a folder of files
// (missing folders are skipped).
// Built with the test build, so seeds and saved reproducers run under the
// sanitizers at every test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Every target's entry point, renamed from LLVMFuzzerTestOneInput by the build.
#define VUDAV_FUZZ_TARGET(name) extern "C" int FuzzTarget_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef VUDAV_FUZZ_TARGET

namespace {

struct FuzzTarget {
    const char* Name;
    int (*TestOneInput)(const std::uint8_t* data, std::size_t size);
};

const FuzzTarget kTargets[] = {
#define VUDAV_FUZZ_TARGET(name) {#name, FuzzTarget_##name},
#include "fuzz_targets.inc"
#undef VUDAV_FUZZ_TARGET
};

}  // namespace

// The fuzz runs refuse any one allocation past 1 GiB; so does the replay
// (sanitizer builds only), so that a saved input that once asked for more
// fails the test run as it failed the fuzzer. ASAN_OPTIONS adds to this.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const FuzzTarget* target = nullptr;
    for (const FuzzTarget& t : kTargets)
        if (argc > 1 && std::string(argv[1]) == t.Name) target = &t;
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz_replay: name a target: fuzz_replay TARGET [FILE | FOLDER]...\n");
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        const fs::path p = argv[i];
        if (fs::is_directory(p, ec)) {
            for (const auto& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file()) inputs.push_back(e.path());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back(p);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A copy of exactly the input's size, so a read past it is caught.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        target->TestOneInput(exact.data(), exact.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}

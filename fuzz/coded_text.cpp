// Fuzz target: the runtime utilities that walk texts from game data, saves
// and event commands (internal code markers with signed length bytes, path
// checks, encoders). The first byte splits the input into text and search.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/data/runtime_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size > 0 ? data[0] % 8 : 0;
    const std::string_view search = all.substr(size > 0 ? 1 : 0, split);
    const std::string_view text = all.substr(std::min(size, 1 + split));
    (void)FindInCodedText(text, search, size > 1 ? static_cast<int>(data[1]) - 8 : 0);
    (void)StripTextCodes(text);
    (void)ReplaceAll(text, search, "xy");
    (void)UrlEncode(text);
    (void)EncodeBase64(text.data(), text.size());
    (void)IsSafeRelativePath(text);
    (void)IsMovieFileName(text);
    return 0;
}

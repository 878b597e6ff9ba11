// Fuzzes the sound channels' readers of outside bytes: the loop tags in the
// head of a BGM or BGS file image, and the name text of a sound named by
// file (an event command's text).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/presentation/sound_channels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so any read past it is caught.
    const std::vector<std::uint8_t> image(data, data + size);
    const runtime::SoundLoopTags tags = runtime::ScanLoopTags(image.data(), image.size());
    if (tags.restart < 0 || tags.length < 0 || tags.restart > INT32_MAX || tags.length > INT32_MAX) __builtin_trap();

    const std::string text(reinterpret_cast<const char*>(data), size);
    // The reader's rule: carriage returns are dropped, then a name that is
    // empty or whose first line ends at position 0 or 1 is refused; the file
    // is the first line, so it is 2 bytes or more when a line feed follows
    // it and 1 byte or more when it is the whole text.
    std::string plain;
    for (const char c : text)
        if (c != '\r') plain += c;
    const std::size_t feed = plain.find('\n');
    const bool valid = !plain.empty() && feed != 0 && feed != 1;
    runtime::SoundNameText name;
    const bool read = runtime::ReadSoundNameText(text, &name);
    if (read != valid) __builtin_trap();
    if (read) {
        const std::string first = plain.substr(0, feed);
        // One line more than the line feeds, four at most.
        const auto feeds = std::count(plain.begin(), plain.end(), '\n');
        if (name.lines != std::min<std::ptrdiff_t>(feeds + 1, 4) || name.file != first) __builtin_trap();
    }
    return 0;
}

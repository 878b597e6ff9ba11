// Fuzzes the sound channels' readers of outside bytes: the loop tags in the
// head of a BGM or BGS file image, and the name text of a sound named by
// file (an event command's text).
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
    runtime::SoundNameText name;
    if (runtime::ReadSoundNameText(text, &name)) {
        if (name.lines < 1 || name.lines > 4 || name.file.size() < 2 || name.file.size() > size ||
            name.file.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    }
    return 0;
}

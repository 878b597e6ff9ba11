// An archive opened over a memory image, in each form of that open, then
// walked: every row, every member loaded and streamed, a folder search.
#include <cstdint>
#include <vector>

#include "archive_walk.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int form = in.U8();
    std::vector<std::uint8_t> image = in.Rest();
    VuDav::VDA_ARCHIVE a;
    VuDav::InitializeArchiveRecord(&a);
    const char* key = (form & 4) ? "fuzzkey" : nullptr;
    if (VuDav::OpenArchiveFromMemImage(&a, image.data(), image.size(), form & 1, (form >> 1) & 1, key, nullptr) == 0) {
        fuzz::WalkArchive(&a);
        VuDav::CloseArchiveRecord(&a);
    }
    VuDav::TerminateArchiveRecord(&a);
    return 0;
}

// The icon list file: any bytes give pairs whose names are the lines behind
// the icon folder and whose numbers come from at most four digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/presentation/icons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const auto& [file, number] : runtime::ParseIconList(bytes)) {
        if (file.compare(0, 10, "BasicData/") != 0 || file.size() <= 14) std::abort();
        if (number < -999 || number > 9999) std::abort();
    }
    return 0;
}

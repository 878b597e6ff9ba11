// The shader descriptor parser over any bytes: whatever it accepts must
// write back to the same bytes and parse again to the same descriptor.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/gl/shader_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::gl::ShaderDescriptor d;
    std::string error;
    if (!host::gl::ParseShaderDescriptor(data, size, &d, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const auto bytes = host::gl::SerializeShaderDescriptor(d);
    if (bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0) std::abort();
    return 0;
}

// Texts of any bytes through the Live2D framework's string: set, hash, both
// conversions, the compares and the JSON values' text slots.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/charcode.h"
#include "vudav/live2d/live2d_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VuDav;
    static const CHARCODE_FORMAT kNarrow[] = {932, 936, 949, 950, 1252, 65001};
    fuzz::Input in(data, size);
    SetCharCharcode(kNarrow[in.U8() % 6]);
    const std::size_t split = in.U8();
    const std::vector<std::uint8_t> bytes = in.Rest();
    // Two texts, each ending at its first zero byte as a C text does.
    const std::string all(bytes.begin(), bytes.end());
    const std::string a = all.substr(0, split < all.size() ? split : all.size()).c_str();
    const std::string b = all.substr(split < all.size() ? split : all.size()).c_str();
    D_csmString first(a.c_str());
    D_csmString second;
    second = b.c_str();
    second.SetText(a.data(), static_cast<int>(a.size()));
    second = first;
    D_csmString::ComputeHash(b.data(), static_cast<int>(b.size()));
    first.ConvertToCharCode();
    first.ConvertToWideCharCode();
    first.Equals(b.c_str());
    first.Equals(second);
    CreateJsonStaticValues();
    D_JsonString json(first);
    json.AsTextInCharCode();
    json.AsTextInWideCharCode();
    json.EqualsText(b.c_str());
    json.EqualsString(second);
    json.ByString(second);
    if (Live2DFrameworkStatics.ErrorValue) Live2DFrameworkStatics.ErrorValue->SetErrorText(b.c_str());
    ReleaseJsonStaticValues();
    return 0;
}

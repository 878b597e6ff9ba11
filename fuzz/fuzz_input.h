// Reading a fuzzer's bytes as parameters and data: every Take... is
// bounded by the bytes left (missing bytes read as 0), so one input always
// gives one run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16; }
    // A value in [low, high].
    int Range(int low, int high) {
        const std::uint32_t span = static_cast<std::uint32_t>(high - low) + 1;
        return low + static_cast<int>(U32() % span);
    }
    // Up to `most` bytes.
    std::vector<std::uint8_t> Bytes(std::size_t most) {
        const std::size_t n = std::min(most, size_ - pos_);
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    std::vector<std::uint8_t> Rest() { return Bytes(size_ - pos_); }
    std::size_t Left() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A folder made under $TMPDIR (else /tmp) for targets that need files,
// removed when the program ends normally.
inline std::string ScratchFolder(const char* prefix) {
    static std::vector<std::string> made;
    const char* tmp = std::getenv("TMPDIR");
    std::string t = (tmp && tmp[0] == '/' ? tmp : "/tmp") + std::string("/") + prefix + "XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    if (made.empty()) std::atexit([] {
        for (const std::string& m : made) std::filesystem::remove_all(m);
    });
    made.push_back(t);
    return t;
}

}  // namespace fuzz

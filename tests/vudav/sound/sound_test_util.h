// Helpers for the sound tests: sources in memory (with a call-counting
// wrapper), whole decodes, committed fixtures and the Debian decoders to
// compare with.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vudav/base/memory.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

// A memory source whose every call is counted, so a test can see whether a
// decoder touched it.
class CountingSource {
public:
    // The bytes are copied into bytes_ and the memory stream opens over that copy, so the caller's
    // vector may go away. The size is cast to 32 bits.
    explicit CountingSource(const Bytes& bytes) : bytes_(bytes) {
        mem_ = VuDav::OpenMemStream(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    }
    ~CountingSource() {
        if (mem_) VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem_));
    }
    // Copying is disabled: a copy would hold the same mem_ and close it a second time.
    CountingSource(const CountingSource&) = delete;
    CountingSource& operator=(const CountingSource&) = delete;

    const VuDav::STREAM_CALLBACKS* Callbacks() const {
        // One callback table serves every instance. Data() passes this as the stream data, so each
        // callback finds its own instance again through Self.
        static const VuDav::STREAM_CALLBACKS callbacks = {Tell, Seek, Read, Eof, Idle, Close};
        return &callbacks;
    }
    VuDav::STREAM_DATA Data() { return reinterpret_cast<VuDav::STREAM_DATA>(this); }
    int Calls() const { return calls_; }
    int Closes() const { return closes_; }

private:
    static CountingSource* Self(VuDav::STREAM_DATA d) { return reinterpret_cast<CountingSource*>(d); }
    // Each callback except Close goes through here, so calls_ counts each read, seek, tell, eof
    // and idle check.
    static VuDav::STREAM_DATA Mem(VuDav::STREAM_DATA d) {
        ++Self(d)->calls_;
        return reinterpret_cast<VuDav::STREAM_DATA>(Self(d)->mem_);
    }
    static std::int64_t Tell(VuDav::STREAM_DATA d) { return VuDav::TellMemStream(Mem(d)); }
    static int Seek(VuDav::STREAM_DATA d, std::int64_t o, int w) { return VuDav::SeekMemStream(Mem(d), o, w); }
    static std::size_t Read(void* b, std::uint32_t s, std::uint32_t n, VuDav::STREAM_DATA d) {
        return VuDav::ReadMemStream(b, s, n, Mem(d));
    }
    static int Eof(VuDav::STREAM_DATA d) { return VuDav::EofMemStream(Mem(d)); }
    static int Idle(VuDav::STREAM_DATA d) { return VuDav::IdleCheckMemStream(Mem(d)); }
    // Close only counts. The memory stream stays open until the destructor, so a test can check
    // closes_ after a decoder has let go.
    static int Close(VuDav::STREAM_DATA d) {
        ++Self(d)->closes_;
        return 0;
    }

    Bytes bytes_;
    VuDav::MEMORY_STREAM* mem_ = nullptr;
    int calls_ = 0;
    int closes_ = 0;
};

// An open decoder over a counting source, closed at the end of scope.
struct OpenSound {
    explicit OpenSound(const Bytes& bytes, int disableFlags = 0, int parameterA = 2)
        : source(bytes),
          result(VuDav::OpenSoundDecoder(&context, source.Callbacks(), source.Data(), disableFlags, parameterA, 0)) {}
    ~OpenSound() {
        // The decoder is closed only when opening it succeeded.
        if (result == 0) VuDav::CloseSoundDecoder(&context);
    }
    host::WAVEFORMATEX Format() {
        host::WAVEFORMATEX f{};
        VuDav::GetSoundDecoderFormat(&context, &f);
        return f;
    }
    // Pulls everything left through the byte pump, `step` bytes at a time.
    Bytes Pump(std::int64_t step = 4093) {
        Bytes out;
        for (;;) {
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(step));
            const std::int64_t got = VuDav::DecodeSoundBytes(&context, out.data() + at, step);
            out.resize(at + static_cast<std::size_t>(got));
            if (got < step) return out;
        }
    }
    Bytes Whole() {
        host::WAVEFORMATEX f{};
        void* block = nullptr;
        std::int64_t count = -1;
        // count starts at -1, so a count that is never written shows up. The block is released
        // with VD_FREE after its bytes are copied, and no block gives an empty result.
        EXPECT_EQ(VuDav::DecodeSoundWhole(&context, &f, &block, &count), 0);
        if (block == nullptr) return {};
        const auto* p = static_cast<const std::uint8_t*>(block);
        Bytes out(p, p + count);
        VD_FREE(block);
        return out;
    }

    CountingSource source;
    VuDav::SOUND_CONVERT_DATA context{};
    int result;
};

inline Bytes ReadFixture(const std::string& name) {
    // A missing fixture gives an empty vector, since the stream yields no bytes.
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/vudav/sound/data/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string FixturePath(const std::string& name) {
    return std::string(TEST_SOURCE_DIR) + "/vudav/sound/data/" + name;
}

// Runs a Debian tool; false when it is missing or fails.
inline bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::int16_t> AsInt16(const Bytes& b) {
    std::vector<std::int16_t> s(b.size() / 2);
    // Each sample is put together little-endian from two bytes, low byte first; an odd last byte
    // is ignored.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

}  // namespace sound_test

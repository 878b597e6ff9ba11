// The MPEG Layer-3 driver: the Debian decoder library in feed mode. Gapless
// trimming is off and an info frame decodes as an ordinary frame, so a
// stream gives the samples of every frame the file holds.
#include <mpg123.h>

#include <algorithm>
#include <mutex>

#include "host/acm/acm_codecs_internal.h"

namespace host {
namespace {

constexpr DWORD kMpegRates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Source bytes are fed in pieces, a piece only as large as the output has
// room for every frame it can complete: the shortest frame is 13 bytes (a
// free-format frame of a header and the shortest side information), the
// longest output 1152 stereo samples, and a piece completes at most one
// frame more than it holds whole. So whatever the library decodes from the
// bytes counted as used fits the output, and nothing is left inside it
// when the last source bytes have been used.
constexpr DWORD kShortestFrame = 13;
constexpr DWORD kLongestFrameOutput = 1152 * 2 * 2;

class Mp3Codec final : public AcmCodec {
public:
    Mp3Codec(mpg123_handle* handle, int channels, DWORD frameBytes)
        : handle_(handle), outputFrame_(static_cast<DWORD>(1152 * channels * 2)), frameBytes_(frameBytes) {}
    ~Mp3Codec() override { mpg123_delete(handle_); }

    bool Convert(const BYTE* source, DWORD sourceLength, BYTE* destination, DWORD destinationLength, DWORD* used,
                 DWORD* produced) override {
        DWORD in = 0, out = 0;
        bool failed = false;
        for (;;) {
            while (out < destinationLength) {
                std::size_t done = 0;
                const int r = mpg123_read(handle_, destination + out, destinationLength - out, &done);
                out += static_cast<DWORD>(done);
                if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
                    if (done == 0 && r == MPG123_OK) break;
                    continue;
                }
                if (r != MPG123_NEED_MORE) failed = (r != MPG123_DONE);
                break;
            }
            const DWORD frames = (destinationLength - out) / kLongestFrameOutput;
            if (failed || in == sourceLength || frames < 2) break;
            const DWORD piece = std::min(sourceLength - in, (frames - 1) * kShortestFrame);
            if (mpg123_feed(handle_, source + in, piece) != MPG123_OK) {
                failed = true;
                break;
            }
            in += piece;
        }
        *used = in;
        *produced = out;
        return !failed || out > 0 || in > 0;
    }
    DWORD OutputFor(DWORD input) const override {
        const std::uint64_t bytes = (std::uint64_t{input} / frameBytes_ + 1) * outputFrame_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }
    DWORD SourceFor(DWORD output) const override {
        const std::uint64_t bytes = (std::uint64_t{output} / outputFrame_ + 1) * frameBytes_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }

private:
    mpg123_handle* handle_;
    DWORD outputFrame_;
    DWORD frameBytes_;
};

}  // namespace

std::unique_ptr<AcmCodec> CreateMp3Codec(const WAVEFORMATEX* f) {
    const int ch = f->nChannels;
    if (ch < 1 || ch > 2 || f->cbSize < kMpegLayer3ExtraSize) return nullptr;
    if (std::find(std::begin(kMpegRates), std::end(kMpegRates), f->nSamplesPerSec) == std::end(kMpegRates))
        return nullptr;
    const BYTE* extra = WaveFormatExtra(f);
    const WORD id = static_cast<WORD>(extra[0] | (extra[1] << 8));
    const WORD blockSize = static_cast<WORD>(extra[6] | (extra[7] << 8));
    if (id != MPEGLAYER3_ID_MPEG || blockSize == 0) return nullptr;

    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return nullptr;
    const long flags = MPG123_IGNORE_INFOFRAME | MPG123_QUIET;
    if (mpg123_param(handle, MPG123_FLAGS, flags, 0) != MPG123_OK || mpg123_format_none(handle) != MPG123_OK ||
        mpg123_format(handle, static_cast<long>(f->nSamplesPerSec), ch == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(handle) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::make_unique<Mp3Codec>(handle, ch, blockSize);
}

}  // namespace host

// One run of a sound decoder over fuzz input: open from memory with every
// other decoder disabled, read the format and loop area, pump, seek forward
// and to before the start, decode whole, close.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vudav/base/memory.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"

inline void FuzzSoundDecoder(const std::uint8_t* data, std::size_t size, int enabledBit) {
    if (size > 0xFFFFFFFFu) return;
    VuDav::MEMORY_STREAM* mem = VuDav::OpenMemStream(data, static_cast<std::uint32_t>(size));
    if (mem == nullptr) return;
    const auto handle = reinterpret_cast<VuDav::STREAM_DATA>(mem);
    VuDav::SOUND_CONVERT_DATA context;
    const int disable = 0x7F & ~enabledBit;
    if (VuDav::OpenSoundDecoder(&context, VuDav::GetMemStreamCallbacks(), handle, disable, 2, 0) == 0) {
        host::WAVEFORMATEX format;
        VuDav::GetSoundDecoderFormat(&context, &format);
        std::int64_t loopStart, loopEnd;
        VuDav::GetSoundDecoderLoopArea(&context, &loopStart, &loopEnd);
        std::vector<std::uint8_t> buffer(8192);
        for (int i = 0; i < 64; ++i) {
            if (VuDav::DecodeSoundBytes(&context, buffer.data(), static_cast<std::int64_t>(buffer.size())) <
                static_cast<std::int64_t>(buffer.size()))
                break;
        }
        VuDav::SeekSoundDecoder(&context, size % 5000);
        VuDav::DecodeSoundBytes(&context, buffer.data(), 1000);
        // Back to before the start, near and far, which every decoder must
        // take as the start.
        for (const std::int64_t back : {-1 - static_cast<std::int64_t>(size % 3000), INT64_MIN}) {
            VuDav::SeekSoundDecoder(&context, size % 5000);
            VuDav::DecodeSoundBytes(&context, buffer.data(), 1000);
            VuDav::SeekSoundDecoder(&context, back);
            VuDav::DecodeSoundBytes(&context, buffer.data(), 1000);
        }
        void* block = nullptr;
        std::int64_t count = 0;
        if (VuDav::DecodeSoundWhole(&context, &format, &block, &count) == 0) VD_FREE(block);
        VuDav::CloseSoundDecoder(&context);
    }
    VuDav::CloseMemStream(handle);
}

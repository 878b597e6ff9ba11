// The Windows description of a PCM stream: what decoders produce, what the
// mixer reads and what an output endpoint asks for.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace host {

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The in-file form is 18 little-endian bytes in this order; the in-memory
// record keeps the fields only (its size is not pinned).
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

}  // namespace host

// The audio compression manager the host provides as "msacm32.dll": streams
// that turn compressed sound (IMA ADPCM, MS ADPCM, A-law, mu-law and MPEG
// Layer-3) into 16-bit PCM at the source's rate and channels.
//
// A format block is a WAVEFORMATEX record followed directly by its cbSize
// extra bytes (the tag's own fields, in their little-endian file order).
// Stream handles live in the host's handle table: a closed or foreign handle
// is refused, never dereferenced.
#pragma once
#include "host/audio/wave_format.h"
#include "host/mm_result.h"
#include "host/win_types.h"

namespace host {

using HACMSTREAM = HANDLE;
using HACMDRIVER = HANDLE;
using HACMOBJ = HANDLE;

inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_BUSY = 513;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;

inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;
inline constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;

// The MPEG Layer-3 extra bytes.
inline constexpr WORD MPEGLAYER3_ID_MPEG = 1;
inline constexpr WORD kMpegLayer3ExtraSize = 12;

// The largest MS ADPCM coefficient table a stream takes.
inline constexpr WORD kAdpcmMaxCoefficients = 256;

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
};

// The extra bytes of a format block.
inline BYTE* WaveFormatExtra(WAVEFORMATEX* format) { return reinterpret_cast<BYTE*>(format + 1); }
inline const BYTE* WaveFormatExtra(const WAVEFORMATEX* format) {
    return reinterpret_cast<const BYTE*>(format + 1);
}
// Bytes of a format block with `extra` extra bytes.
inline constexpr DWORD WaveFormatBlockSize(DWORD extra) { return static_cast<DWORD>(sizeof(WAVEFORMATEX)) + extra; }

MMRESULT acmFormatSuggest(HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD destinationSize,
                          DWORD flags);
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value);
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);

}  // namespace host

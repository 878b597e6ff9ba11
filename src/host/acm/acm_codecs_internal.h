// The drivers behind the host's compression manager streams: each checks a
// source format against its tag and turns whole source units into 16-bit PCM.
#pragma once
#include <memory>

#include "host/acm/acm.h"

namespace host {

class AcmCodec {
public:
    virtual ~AcmCodec() = default;
    // Converts from `source` into `destination`: whole blocks only, never
    // reading or writing outside either buffer. Gives the bytes used and
    // produced; false when the codec failed for good.
    virtual bool Convert(const BYTE* source, DWORD sourceLength, BYTE* destination, DWORD destinationLength,
                         DWORD* used, DWORD* produced) = 0;
    // Output bytes for `input` source bytes (source query), or source bytes
    // needed for `input` output bytes (destination query); 0 when none.
    virtual DWORD OutputFor(DWORD input) const = 0;
    virtual DWORD SourceFor(DWORD output) const = 0;
};

// Null when the format is not one a driver takes (checked field by field
// against its tag: channels, rate, block align, samples per block, the
// coefficient table, the extra bytes' size).
std::unique_ptr<AcmCodec> CreateAcmCodec(const WAVEFORMATEX* source);
bool IsAcmSourceFormat(const WAVEFORMATEX* source);
// The largest format block any driver takes.
DWORD AcmMaxFormatSize();

// MPEG Layer-3 through the Debian decoder library, in acm_mp3.cpp.
std::unique_ptr<AcmCodec> CreateMp3Codec(const WAVEFORMATEX* source);

}  // namespace host

// The compression manager's entry points over the drivers. Streams are
// objects in the host's handle table; every call looks its handle up.
#include "host/acm/acm.h"

#include <cstring>

#include "host/acm/acm_codecs_internal.h"
#include "host/kernel/object.h"

namespace host {
namespace {

// A stream in the host's handle table. It never reports itself signaled, and it owns the one codec
// that every size and convert call on the handle uses.
struct AcmStreamObject final : KernelObject {
    bool Signaled() const override { return false; }
    std::unique_ptr<AcmCodec> codec;
};

// Gives an empty pointer for a handle that is closed or belongs to another object type; each entry
// point below turns that into MMSYSERR_INVALHANDLE before touching the codec.
std::shared_ptr<AcmStreamObject> Lookup(HACMSTREAM stream) { return LookupObjectAs<AcmStreamObject>(stream); }

// Accepts only the one output the codecs produce: 16-bit PCM with the source's channels and rate,
// and 2 bytes per channel per frame (stereo gives nBlockAlign 4); nAvgBytesPerSec and cbSize are
// not checked.
bool IsPcm16(const WAVEFORMATEX* f, const WAVEFORMATEX* source) {
    return f->wFormatTag == WAVE_FORMAT_PCM && f->wBitsPerSample == 16 && f->nChannels == source->nChannels &&
           f->nSamplesPerSec == source->nSamplesPerSec && f->nBlockAlign == 2 * source->nChannels;
}

// A buffer pointer may be null only when its length is zero, so the codecs never read or write
// through null; a cbStruct smaller than the record refuses the header.
bool HeaderUsable(const ACMSTREAMHEADER* h) {
    return h != nullptr && h->cbStruct >= sizeof(ACMSTREAMHEADER) && (h->pbSrc != nullptr || h->cbSrcLength == 0) &&
           (h->pbDst != nullptr || h->cbDstLength == 0);
}

}  // namespace

// The driver argument is ignored; the source is judged by trying to build a codec for it, so this
// accepts exactly the sources acmStreamOpen accepts.
MMRESULT acmFormatSuggest(HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD destinationSize,
                          DWORD flags) {
    if (source == nullptr || destination == nullptr || destinationSize < 18) return MMSYSERR_INVALPARAM;
    if (!IsAcmSourceFormat(source)) return ACMERR_NOTPOSSIBLE;
    // Every driver gives 16-bit PCM at the source's rate and channels; a
    // restriction the caller asks for must match that.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
    // Each requested field is compared with what will be written below; a mismatch refuses rather
    // than adjusting it.
    if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && destination->nChannels != source->nChannels) return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && destination->nSamplesPerSec != source->nSamplesPerSec)
        return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && destination->wBitsPerSample != 16) return ACMERR_NOTPOSSIBLE;
    // The answer is always PCM at the source's layout, e.g. 22050 Hz stereo gives nBlockAlign 4
    // and nAvgBytesPerSec 88200, with no extra bytes.
    destination->wFormatTag = WAVE_FORMAT_PCM;
    destination->nChannels = source->nChannels;
    destination->nSamplesPerSec = source->nSamplesPerSec;
    destination->wBitsPerSample = 16;
    destination->nBlockAlign = static_cast<WORD>(2 * source->nChannels);
    destination->nAvgBytesPerSec = destination->nBlockAlign * source->nSamplesPerSec;
    destination->cbSize = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, void* filter,
                       DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
    // Cleared first so every failing path leaves the caller's handle null.
    if (stream) *stream = nullptr;
    if ((!query && stream == nullptr) || source == nullptr || destination == nullptr) return MMSYSERR_INVALPARAM;
    // Filters and callbacks are not provided: only synchronous conversion.
    if (filter != nullptr || callback != 0) return MMSYSERR_INVALFLAG;
    // The destination must already be the exact PCM layout; no rate or channel conversion is
    // offered.
    if (!IsPcm16(destination, source)) return ACMERR_NOTPOSSIBLE;
    // Building the codec is the full check of the source format; in query mode it is then dropped
    // without a handle being made.
    auto codec = CreateAcmCodec(source);
    if (!codec) return ACMERR_NOTPOSSIBLE;
    if (query) return MMSYSERR_NOERROR;
    auto object = std::make_shared<AcmStreamObject>();
    object->codec = std::move(codec);
    // The handle table holds the shared object from here on; a null handle means no slot could be
    // taken.
    HANDLE handle = InsertObject(object);
    if (handle == nullptr) return MMSYSERR_NOMEM;
    *stream = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) {
    if (flags != 0) return MMSYSERR_INVALFLAG;
    // Checking the type first keeps this call from closing a handle that belongs to some other
    // object.
    if (!Lookup(stream)) return MMSYSERR_INVALHANDLE;
    return CloseHandle(stream) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT acmMetrics(HACMOBJ, UINT metric, LPVOID value) {
    if (value == nullptr) return MMSYSERR_INVALPARAM;
    // Only the largest format block size is answered; the object argument is not used.
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
    *static_cast<DWORD*>(value) = AcmMaxFormatSize();
    return MMSYSERR_NOERROR;
}

// SOURCE asks how many PCM bytes a given source length yields, DESTINATION how many source bytes a
// wanted PCM length needs; a zero from the codec (less than one block, or beyond 32 bits) becomes
// ACMERR_NOTPOSSIBLE.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (output == nullptr) return MMSYSERR_INVALPARAM;
    auto object = Lookup(stream);
    if (!object) return MMSYSERR_INVALHANDLE;
    if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
    const DWORD size = flags == ACM_STREAMSIZEF_SOURCE ? object->codec->OutputFor(input) : object->codec->SourceFor(input);
    if (size == 0) return ACMERR_NOTPOSSIBLE;
    *output = size;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    if (flags != 0) return MMSYSERR_INVALFLAG;
    if (!Lookup(stream)) return MMSYSERR_INVALHANDLE;
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    // Preparing only sets the status word, replacing any earlier DONE bit; nothing is locked or
    // copied.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    auto object = Lookup(stream);
    if (!object) return MMSYSERR_INVALHANDLE;
    // The three accepted flags are checked here and not passed on: each codec converts whole
    // blocks and keeps no state between calls, so start and end change nothing.
    if (flags & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
        return MMSYSERR_INVALFLAG;
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Every driver converts whole blocks only, as the block-align flag asks;
    // a partial block at the end gives nothing.
    DWORD used = 0, produced = 0;
    const bool ok = object->codec->Convert(header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength,
                                           &used, &produced);
    // The used and produced lengths are written even when the codec reports failure.
    header->cbSrcLengthUsed = used;
    header->cbDstLengthUsed = produced;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return ok ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    if (flags != 0) return MMSYSERR_INVALFLAG;
    if (!Lookup(stream)) return MMSYSERR_INVALHANDLE;
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Only the prepared bit is cleared, so a DONE bit from an earlier convert stays set.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

}  // namespace host

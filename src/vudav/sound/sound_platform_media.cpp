// The media-framework sound decoders. MP3 through a decoding graph: the
// whole file is read into memory and offered to the graph by the library's
// memory source; the graph's own null renderer and filter graph come from
// the host's object creation, which has neither, so that set-up refuses
// with the line of the object it could not make. The second framework's
// source reader reads through the library's byte stream, decoding into a
// carry-over buffer that the output buffer is filled from.
#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/media/media_foundation.h"
#include "vudav/media/mem_stream.h"
#include "vudav/media/mf_byte_stream.h"
#include "vudav/base/win_api.h"
#include <cstring>
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Reads are never held back.
constexpr std::uint32_t kUnlimitedRate = 0xFFFFFFFFu;

host::IUnknown* CreateNullRenderer() {
    host::IUnknown* filter = nullptr;
    const HRESULT hr = CallCoCreateInstance_ASync(&CLSID_NullRenderer, nullptr, host::CLSCTX_INPROC_SERVER,
                                                  &IID_IBaseFilter, reinterpret_cast<void**>(&filter), 0);
    return host::Failed(hr) ? nullptr : filter;
}

}  // namespace

int OpenGraphMp3Decoder(SOUND_CONVERT_DATA* c) {
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = c->Stream.Tell(c->StreamData);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    if (size <= 0 || size > 0x7FFFFFFF) return -1;
    auto* file = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size)));
    if (!file) return -1;
    if (c->Stream.Read(file, 1, static_cast<std::uint32_t>(size), c->StreamData) != static_cast<std::size_t>(size)) {
        VD_FREE(file);
        return -1;
    }
    int result = -1;
    D_CMemReader* reader = nullptr;
    host::IUnknown* nullRenderer = nullptr;
    D_CMemStream* stream = NewMemStream(file, size, kUnlimitedRate);
    if (!stream) {
        AddLogW(u"MP3変換用 D_CMemStream の作成に失敗しました");
    } else {
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_MPEG1Audio;
        HRESULT hr = host::S_OK;
        reader = NewMemReader(stream, &type, &hr);
        if (!reader) {
            AddLogW(u"MP3変換用 D_CMemReader の作成に失敗しました");
        } else {
            nullRenderer = CreateNullRenderer();
            if (!nullRenderer) {
                // Object creation may fail only because this thread has not
                // set up COM: set it up and try once more.
                InitializeComOnThisThread();
                nullRenderer = CreateNullRenderer();
            }
            if (!nullRenderer) {
                AddLogW(u"MP3変換用 NullRender の作成に失敗しました");
            } else {
                host::IUnknown* graph = nullptr;
                const HRESULT made = CallCoCreateInstance_ASync(&CLSID_FilterGraph, nullptr,
                                                                host::CLSCTX_INPROC_SERVER, &IID_IGraphBuilder,
                                                                reinterpret_cast<void**>(&graph), 0);
                if (host::Failed(made) || !graph) {
                    AddLogW(u"MP3変換用 IGraphBuilder の作成に失敗しました");
                } else {
                    // The library's memory source is no filter object a graph
                    // of this host could take, so nothing can be rendered.
                    graph->Release();
                    AddLogW(u"グラフの構築に失敗しました");
                }
            }
        }
    }
    if (nullRenderer) nullRenderer->Release();
    DeleteBaseFilter(reader);
    DeleteMemStream(stream);
    VD_FREE(file);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    return result;
}

namespace {

using MF_CREATE_MEDIA_TYPE_FUNCTION = HRESULT (*)(host::IMFMediaType** type);
using MF_CREATE_READER_FROM_BYTE_STREAM_FUNCTION = HRESULT (*)(host::IMFByteStream* stream,
                                                               host::IMFAttributes* attributes,
                                                               host::IMFSourceReader** reader);
using MF_CREATE_WAVE_FORMAT_FUNCTION = HRESULT (*)(host::IMFMediaType* type, host::WAVEFORMATEX** format,
                                                   std::uint32_t* size, std::uint32_t flags);

constexpr std::int64_t kCarryStart = 4096;

struct MF_SOUND_DECODER {
    host::IMFSourceReader* Reader;
    host::IMFMediaType* CurrentType;
    host::IMFMediaType* RequestedType;
    D_SoundConvertMFByteStream* ByteStream;
    MF_BYTE_STREAM_SOURCE Source;  // what the byte stream reads through
    std::int64_t Length;
    std::int64_t Duration;  // 100 ns
    std::int64_t CarryCapacity;
    std::uint8_t* Carry;
    std::int64_t CarryOffset;
    std::int64_t CarryLength;
};

template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

void DropReader(MF_SOUND_DECODER* d) {
    ReleaseInterface(d->Reader);
    ReleaseInterface(d->CurrentType);
    ReleaseInterface(d->RequestedType);
    if (d->ByteStream) d->ByteStream->Release();
    d->ByteStream = nullptr;
}

// A byte stream over the source and a reader over it, asked for PCM from
// the first audio stream, which is selected.
bool BuildReader(MF_SOUND_DECODER* d) {
    d->ByteStream = NewSoundConvertMFByteStream(&d->Source, static_cast<std::uint32_t>(d->Length),
                                                static_cast<std::uint32_t>(static_cast<std::uint64_t>(d->Length) >> 32));
    if (!d->ByteStream) return false;
    if (d->ByteStream->Initialize() != host::S_OK) return false;
    auto* create = reinterpret_cast<MF_CREATE_READER_FROM_BYTE_STREAM_FUNCTION>(WinAPIData.MFCreateSourceReaderFromByteStream);
    if (host::Failed(create(d->ByteStream, nullptr, &d->Reader))) return false;
    auto* createType = reinterpret_cast<MF_CREATE_MEDIA_TYPE_FUNCTION>(WinAPIData.MFCreateMediaType);
    if (host::Failed(createType(&d->RequestedType))) return false;
    d->RequestedType->SetGUID(host::MF_MT_MAJOR_TYPE, host::MFMediaType_Audio);
    d->RequestedType->SetGUID(host::MF_MT_SUBTYPE, host::MFAudioFormat_PCM);
    if (host::Failed(d->Reader->SetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, d->RequestedType)))
        return false;
    if (host::Failed(d->Reader->GetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, &d->CurrentType)))
        return false;
    return !host::Failed(d->Reader->SetStreamSelection(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, host::TRUE));
}

bool SetReaderPosition(MF_SOUND_DECODER* d, std::int64_t position) {
    host::PROPVARIANT at{};
    at.vt = host::VT_I8;
    at.uhVal = static_cast<std::uint64_t>(position);
    return !host::Failed(d->Reader->SetCurrentPosition(host::MF_GUID_NULL, at));
}

// The PCM format the current type describes, or false.
bool ReadFormat(MF_SOUND_DECODER* d, host::WAVEFORMATEX* out) {
    auto* make = reinterpret_cast<MF_CREATE_WAVE_FORMAT_FUNCTION>(WinAPIData.MFCreateWaveFormatExFromMFMediaType);
    host::WAVEFORMATEX* format = nullptr;
    std::uint32_t size = 0;
    if (host::Failed(make(d->CurrentType, &format, &size, 0)) || !format) return false;
    *out = *format;
    host::CoTaskMemFree(format);
    return true;
}

}  // namespace

int OpenMediaFoundationSoundDecoder(SOUND_CONVERT_DATA* c) {
    EnsureWinApiTable();
    if (!HasMediaFoundationSoundEntryPoints()) return -1;
    const std::int64_t length = SoundSourceLength(c);
    if (length <= 0 || length == INT64_MAX) return -1;
    if (StartMediaFoundationOnce() != host::S_OK) return -1;
    auto* d = new (c->DecoderArea) MF_SOUND_DECODER{};
    d->Source.Callbacks = c->Stream;
    d->Source.Data = c->StreamData;
    d->Length = length;
    host::WAVEFORMATEX format{};
    auto refuse = [&]() {
        DropReader(d);
        if (d->Carry) VD_FREE(d->Carry);
        d->Carry = nullptr;
        return -1;
    };
    if (!BuildReader(d) || !ReadFormat(d, &format)) return refuse();
    // One sample read: a reader that changes its type on the first sample
    // tells the type it really gives.
    host::DWORD flags = 0;
    host::IMFSample* sample = nullptr;
    if (host::Failed(d->Reader->ReadSample(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, nullptr, &sample)))
        return refuse();
    if (sample) sample->Release();
    if (flags & host::MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
        ReleaseInterface(d->CurrentType);
        if (host::Failed(d->Reader->GetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, &d->CurrentType)) ||
            !ReadFormat(d, &format))
            return refuse();
    }
    if (!SetReaderPosition(d, 0)) return refuse();
    host::PROPVARIANT duration{};
    if (host::Failed(d->Reader->GetPresentationAttribute(host::MF_SOURCE_READER_MEDIASOURCE, host::MF_PD_DURATION, &duration)))
        return refuse();
    d->Duration = static_cast<std::int64_t>(duration.uhVal);
    if (format.wBitsPerSample == 0 || format.wBitsPerSample % 8 != 0 ||
        !IsSoundRateAndChannelsValid(format.nSamplesPerSec, format.nChannels))
        return refuse();
    d->Carry = static_cast<std::uint8_t*>(VD_ALLOC(kCarryStart));
    if (!d->Carry) return refuse();
    d->CarryCapacity = kCarryStart;
    SetSoundPcmFormat(&c->OutFormat, format.nChannels, format.nSamplesPerSec, format.wBitsPerSample / 8);
    const std::int64_t block = c->OutFormat.nBlockAlign;
    c->OutputBufferSize = (kCarryStart + block - 1) / block * block;
    c->DataSize = static_cast<std::int64_t>(static_cast<__int128>(c->OutFormat.nAvgBytesPerSec) * d->Duration / 10000000);
    c->DecoderKind = SOUND_DECODER_MEDIA_FOUNDATION;
    return 0;
}

int DecodeMediaFoundationBlock(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    const std::int64_t block = c->OutFormat.nBlockAlign;
    if (d->CarryOffset >= d->CarryLength) {
        d->CarryOffset = d->CarryLength = 0;
        bool rebuilt = false;
        for (;;) {
            if (!d->Reader) return -1;
            host::DWORD flags = 0;
            std::int64_t time = 0;
            host::IMFSample* sample = nullptr;
            if (host::Failed(d->Reader->ReadSample(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time,
                                                   &sample))) {
                // One new reader over the same source, at the place reached.
                if (rebuilt) return -1;
                rebuilt = true;
                DropReader(d);
                if (!BuildReader(d)) return -1;
                const std::int64_t at = (c->OutputPosition + c->AvailableBytes) / block;
                SetReaderPosition(d, static_cast<std::int64_t>(static_cast<__int128>(at) * 10000000 / c->OutFormat.nSamplesPerSec));
                continue;
            }
            if ((flags & host::MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
                if (sample) sample->Release();
                return -1;
            }
            // The sample's place in bytes, to the nearest sample frame: its
            // time stamp is truncated to 100 ns, and taken as it is it would
            // fall a byte short of the position and drop every other sample.
            const std::int64_t frames = static_cast<std::int64_t>(
                (static_cast<__int128>(time) * c->OutFormat.nSamplesPerSec + 5000000) / 10000000);
            if ((flags & host::MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) || frames * block < c->OutputPosition) {
                sample->Release();
                continue;
            }
            host::IMFMediaBuffer* buffer = nullptr;
            std::uint8_t* data = nullptr;
            host::DWORD length = 0;
            if (host::Failed(sample->ConvertToContiguousBuffer(&buffer)) || host::Failed(buffer->Lock(&data, nullptr, &length))) {
                if (buffer) buffer->Release();
                sample->Release();
                return -1;
            }
            if (length == 0) {
                buffer->Unlock();
                buffer->Release();
                sample->Release();
                return -1;
            }
            if (length > d->CarryCapacity) {
                auto* grown = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(length) + kCarryStart));
                if (!grown) {
                    buffer->Unlock();
                    buffer->Release();
                    sample->Release();
                    return -1;
                }
                VD_FREE(d->Carry);
                d->Carry = grown;
                d->CarryCapacity = static_cast<std::int64_t>(length) + kCarryStart;
            }
            std::memcpy(d->Carry, data, length);
            d->CarryLength = length;
            buffer->Unlock();
            buffer->Release();
            sample->Release();
            break;
        }
    }
    std::int64_t n = d->CarryLength - d->CarryOffset;
    if (n > c->OutputBufferSize) n = c->OutputBufferSize;
    n = (n + block - 1) / block * block;
    // Never past what the carry-over holds or the output buffer takes.
    if (n > d->CarryLength - d->CarryOffset) n = (d->CarryLength - d->CarryOffset) / block * block;
    if (n <= 0) {
        d->CarryOffset = d->CarryLength;
        return -1;
    }
    std::memcpy(c->OutputBuffer, d->Carry + d->CarryOffset, static_cast<std::size_t>(n));
    c->AvailableBytes = n;
    d->CarryOffset += n;
    return 0;
}

int SeekMediaFoundationDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    if (!d->Reader) return -1;
    SetReaderPosition(d, static_cast<std::int64_t>(static_cast<__int128>(sample) * 10000000 / c->OutFormat.nSamplesPerSec));
    d->CarryOffset = d->CarryLength = 0;
    ResetSoundOutputAt(c, sample);
    return 0;
}

int CloseMediaFoundationDecoder(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    DropReader(d);
    if (d->Carry) VD_FREE(d->Carry);
    d->Carry = nullptr;
    d->CarryCapacity = d->CarryOffset = d->CarryLength = 0;
    return 0;
}

std::int64_t GetMediaFoundationOutputSize(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    return static_cast<std::int64_t>(static_cast<__int128>(c->OutFormat.nAvgBytesPerSec) * d->Duration / 10000000);
}

}  // namespace VuDav

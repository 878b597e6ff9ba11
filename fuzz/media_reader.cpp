// Fuzzes the media framework over FFmpeg: damaged containers through the
// library's byte stream into the source reader, as the sound decoder reads
// them (pumped, sought, read whole) and as a movie's video track (frames
// read, the start and a later place sought).
#include "host/media/media.h"
#include "sound_fuzz_common.h"
#include "vudav/base/win_api.h"
#include "vudav/media/mf_byte_stream.h"

namespace {

// Wraps the input in a memory stream, then a byte stream, then a source reader, and asks for IYUV
// video. It reads up to 12 samples in each of three rounds and seeks after each round. Teardown
// runs in reverse order: reader, then byte stream, then the memory stream that both were built on.
void FuzzVideo(const std::uint8_t* data, std::size_t size) {
    VuDav::MEMORY_STREAM* mem = VuDav::OpenMemStream(data, static_cast<std::uint32_t>(size));
    if (!mem) return;
    // The memory handle must stay open until the byte stream is released; it is closed last, at
    // the end of this function.
    VuDav::MF_BYTE_STREAM_SOURCE source{*VuDav::GetMemStreamCallbacks(), reinterpret_cast<VuDav::STREAM_DATA>(mem)};
    VuDav::D_SoundConvertMFByteStream* stream =
        VuDav::NewSoundConvertMFByteStream(&source, static_cast<std::uint32_t>(size), 0);
    host::IMFSourceReader* reader = nullptr;
    // The checks short-circuit: Initialize runs only on a non-null stream, and the reader is
    // created only after Initialize succeeds.
    if (stream && stream->Initialize() == host::S_OK &&
        host::MFCreateSourceReaderFromByteStream(stream, nullptr, &reader) == host::S_OK) {
        host::IMFMediaType* type = nullptr;
        if (host::MFCreateMediaType(&type) == host::S_OK) {
            type->SetGUID(host::MF_MT_MAJOR_TYPE, host::MFMediaType_Video);
            type->SetGUID(host::MF_MT_SUBTYPE, host::MFVideoFormat_IYUV);
            // The result is not checked, so a refused type still leaves the reader to deliver
            // samples in whatever type it chose.
            reader->SetCurrentMediaType(host::MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type);
            type->Release();
        }
        host::PROPVARIANT duration{};
        reader->GetPresentationAttribute(host::MF_SOURCE_READER_MEDIASOURCE, host::MF_PD_DURATION, &duration);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 12; ++i) {
                host::DWORD flags = 0;
                host::IMFSample* sample = nullptr;
                // A failed read or a null sample ends only the current round. The seek below still
                // runs, and the next round reads again.
                if (host::Failed(reader->ReadSample(host::MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, nullptr,
                                                    &sample)))
                    break;
                if (!sample) break;
                host::IMFMediaBuffer* buffer = nullptr;
                if (sample->ConvertToContiguousBuffer(&buffer) == host::S_OK) {
                    std::uint8_t* bytes = nullptr;
                    host::DWORD length = 0;
                    // Every byte the buffer claims is there to read.
                    if (buffer->Lock(&bytes, nullptr, &length) == host::S_OK && length > 0) {
                        volatile std::uint8_t sum = 0;
                        // Reads every 509th byte and then the last one, so a claimed length longer
                        // than the real buffer is touched at its end. For length 1000, bytes 0,
                        // 509 and 999 are read. The volatile sum keeps these reads from being
                        // dropped.
                        for (host::DWORD b = 0; b < length; b += 509) sum = static_cast<std::uint8_t>(sum + bytes[b]);
                        sum = static_cast<std::uint8_t>(sum + bytes[length - 1]);
                        buffer->Unlock();
                    }
                    buffer->Release();
                }
                sample->Release();
            }
            host::PROPVARIANT at{};
            at.vt = host::VT_I8;
            // Round 0 seeks back to the start. Later rounds seek to (size % 20) * 1000000; a
            // 1234-byte input gives 14000000. The last round's seek has no read after it.
            at.uhVal = round == 0 ? 0 : static_cast<std::uint64_t>(size % 20) * 1000000;
            reader->SetCurrentPosition(host::MF_GUID_NULL, at);
        }
        reader->Release();
    }
    if (stream) stream->Release();
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Runs once per process. The input is fed through even if the converter failed to start.
    static const int started = VuDav::InitializeSoundConverter();
    (void)started;
    // Inputs over 16 MiB are skipped, which keeps the uint32 size casts in FuzzVideo exact.
    if (size == 0 || size > 0x1000000) return 0;
    FuzzSoundDecoder(data, size, VuDav::SOUND_DISABLE_MEDIA_FOUNDATION);
    // The video path runs only when the media libraries load; the sound decoder path above runs
    // regardless.
    if (host::media::LoadLibraries()) FuzzVideo(data, size);
    return 0;
}

/*
 * Builds WAVE and RF64 files as byte vectors through a ByteWriter. Small helpers make the "fmt "
 * and "smpl" bodies, and MakeWaveChunk wraps a body with no size override. WriteWaveFile writes
 * the header, then for RF64 a ds64 chunk, then every chunk in the given order, and patches the
 * size fields once the total length is known. WritePcmWave and WriteFloatWave build a "fmt " then
 * "data" layout and hand it to WriteWaveFile.
 */
#include "writers/wave_writer.h"

#include <cstring>

#include "writers/byte_writer.h"

namespace writers {
namespace {

void WriteChunk(ByteWriter& w, const std::string& id, std::uint32_t sizeField, const std::vector<std::uint8_t>& body) {
    // substr keeps at most four characters of the id.
    w.Text(id.substr(0, 4));
    w.U32(sizeField);
    w.Bytes(body.data(), body.size());
    // An odd-sized body gets one pad byte that its size field does not count, so a 3-byte body
    // takes 4 bytes in the file but still reads size 3.
    if (body.size() & 1) w.U8(0);
}

void FormatFields(ByteWriter& w, std::uint16_t tag, int channels, std::uint32_t rate, int bits) {
    // blockAlign is bytes per frame: 2 channels of 16 bits give 4, so at 44100 Hz the byte rate is
    // 176400.
    const auto blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    w.U16(tag);
    w.U16(static_cast<std::uint16_t>(channels));
    w.U32(rate);
    w.U32(rate * blockAlign);
    w.U16(blockAlign);
    w.U16(static_cast<std::uint16_t>(bits));
}

}  // namespace

std::vector<std::uint8_t> WavePcmFormat(int channels, std::uint32_t rate, int bitsPerSample,
                                        std::optional<std::uint16_t> cbSize) {
    ByteWriter w;
    FormatFields(w, 1, channels, rate, bitsPerSample);
    // With cbSize the body grows from 16 to 18 bytes.
    if (cbSize) w.U16(*cbSize);
    return w.Take();
}

std::vector<std::uint8_t> WaveFloatFormat(int channels, std::uint32_t rate) {
    ByteWriter w;
    FormatFields(w, 3, channels, rate, 32);
    // The float body always carries a zero cbSize, so it is always 18 bytes.
    w.U16(0);
    return w.Take();
}

std::vector<std::uint8_t> WaveSmplBody(std::uint32_t loopStart, std::uint32_t loopEnd) {
    ByteWriter w;
    // Manufacturer, product, sample period, MIDI unity note, pitch fraction,
    // SMPTE format and offset, loop count, sampler data.
    w.U32(0);
    w.U32(0);
    w.U32(22675);
    w.U32(60);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    // The loop count of 1 matches the single loop record written below.
    w.U32(1);
    w.U32(0);
    // One loop: cue id, type, start, end, fraction, play count.
    w.U32(0);
    w.U32(0);
    w.U32(loopStart);
    w.U32(loopEnd);
    w.U32(0);
    w.U32(0);
    return w.Take();
}

WaveChunk MakeWaveChunk(const std::string& id, std::vector<std::uint8_t> body) {
    // SizeField stays empty, so WriteWaveFile writes the body's own size, or 0xFFFFFFFF for an
    // RF64 data chunk.
    return WaveChunk{id, std::move(body), std::nullopt};
}

std::vector<std::uint8_t> WriteWaveFile(const WaveFileLayout& layout) {
    ByteWriter w;
    // Room for the header first: growing the empty writer by a text here
    // draws a false overflow warning from the optimiser.
    w.Reserve(64);
    w.Text(layout.Rf64 ? "RF64" : "RIFF");
    // This field covers everything after the first 8 bytes, so it can only be known once all
    // chunks are written.
    w.U32(0);  // patched below
    w.Text("WAVE");
    std::uint64_t dataSize = 0;
    for (const WaveChunk& chunk : layout.Chunks) {
        // The last "data" chunk in the list sets dataSize; with none it stays 0.
        if (chunk.Id == "data") dataSize = chunk.Body.size();
    }
    if (layout.Rf64) {
        ByteWriter ds64;
        ds64.U64(0);  // RIFF size: patched below
        ds64.U64(layout.Ds64DataSize.value_or(dataSize));
        ds64.U64(0);  // sample count
        ds64.U32(0);  // table length
        // The ds64 body is three 64-bit values and one 32-bit value, 28 bytes, so it never needs
        // padding.
        WriteChunk(w, "ds64", static_cast<std::uint32_t>(ds64.Size()), ds64.Data());
    }
    for (const WaveChunk& chunk : layout.Chunks) {
        std::uint32_t size = static_cast<std::uint32_t>(chunk.Body.size());
        // An explicit SizeField still overrides this marker value in the call below.
        if (layout.Rf64 && chunk.Id == "data") size = 0xFFFFFFFFu;
        WriteChunk(w, chunk.Id, chunk.SizeField.value_or(size), chunk.Body);
    }
    // The count includes the 4 bytes of "WAVE" and every chunk with its pad byte.
    const std::uint64_t riffSize = w.Size() - 8;
    if (layout.Rf64) {
        w.PatchU32(4, 0xFFFFFFFFu);
        // The ds64 body starts at byte 20.
        w.PatchU32(20, static_cast<std::uint32_t>(riffSize));
        // The high half of the 64-bit RIFF size goes in the four bytes after the low half.
        w.PatchU32(24, static_cast<std::uint32_t>(riffSize >> 32));
    } else {
        w.PatchU32(4, static_cast<std::uint32_t>(riffSize));
    }
    return w.Take();
}

std::vector<std::uint8_t> WritePcmWave(int channels, std::uint32_t rate, int bitsPerSample,
                                       const std::vector<std::uint8_t>& data) {
    WaveFileLayout layout;
    layout.Chunks.push_back(MakeWaveChunk("fmt ", WavePcmFormat(channels, rate, bitsPerSample)));
    layout.Chunks.push_back(MakeWaveChunk("data", data));
    return WriteWaveFile(layout);
}

std::vector<std::uint8_t> WriteFloatWave(int channels, std::uint32_t rate, const std::vector<float>& samples) {
    std::vector<std::uint8_t> data(samples.size() * 4);
    // The floats are copied byte for byte, in the host's own byte order. The copy is skipped when
    // there are no samples.
    if (!samples.empty()) std::memcpy(data.data(), samples.data(), data.size());
    WaveFileLayout layout;
    layout.Chunks.push_back(MakeWaveChunk("fmt ", WaveFloatFormat(channels, rate)));
    layout.Chunks.push_back(MakeWaveChunk("data", std::move(data)));
    return WriteWaveFile(layout);
}

}  // namespace writers

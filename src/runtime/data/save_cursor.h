// The save-file cursors the game-data readers and writers share with the
// save code: a checked reader over a save image in memory and a two-pass
// writer (a measuring pass, then a writing pass).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// Every read first checks that position + width stays within the size; a
// read that would pass it sets `failed`, yields zeros and advances nothing,
// and the record reader that made it returns false.
struct SaveDataReader {
    const std::uint8_t* buffer = nullptr;
    std::int32_t position = 0;
    std::int32_t size = 0;
    std::int32_t lastWidth = 0;  // width of the last item read
    bool failed = false;
    int utf8 = 1;                // the save's texts are UTF-8
    std::int32_t version = 0;    // version number of the save being read

    void Attach(const std::uint8_t* data, std::int32_t bytes);
    // Whether `bytes` more can be read; sets `failed` when not.
    bool Need(std::int64_t bytes);
    bool ReadByte(std::uint8_t& value);
    bool ReadShort(std::int16_t& value);
    bool ReadInt(std::int32_t& value);
    bool ReadBytes(void* dest, std::int32_t bytes);
    // A text as a 32-bit length counting its terminating zero, then the
    // bytes; the raw bytes up to the first zero (no conversion).
    bool ReadRawText(std::string& value);
    // The same, keeping every byte but the terminating zero (texts with
    // internal code markers may hold zero bytes).
    bool ReadCountedText(std::string& value);
    // Whether `count` items of at least `minBytes` each can still follow;
    // sets `failed` when not.
    bool CountFits(std::int64_t count, std::int64_t minBytes);
};

// In the measuring pass nothing is stored and only the position advances;
// in the writing pass bytes are stored at the position (the image grows as
// needed, so a writing pass never stores outside it).
struct SaveDataWriter {
    std::vector<std::uint8_t> image;
    std::int32_t position = 0;
    bool measuring = false;

    void Begin(bool measuringPass);
    void WriteBytes(const void* data, std::int32_t bytes);
    void WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }
    void WriteShort(std::int16_t value);
    void WriteInt(std::int32_t value);
    // The length (byte count + 1), the bytes and a zero byte.
    void WriteText(const std::string& value);
};

extern SaveDataReader gSaveDataReader;
extern SaveDataWriter gSaveDataWriter;

}  // namespace runtime

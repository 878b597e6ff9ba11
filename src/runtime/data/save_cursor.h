// The one save cursor: every section of a save is written and read through
// it, the game-data records (database types, move routes, the replay record)
// as well as the state's own. Writing takes two passes over it, a counting
// pass that only advances the position and a filling pass that stores the
// same bytes; reading checks every item against the bytes there are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// The version a save is written with.
constexpr std::int16_t kSaveFormatVersion = 140;

struct SaveDataCursor {
    // Writing: the filling pass stores here (it grows as needed, so a
    // filling pass never stores outside it). Reading: `buffer` and `size`
    // name the bytes attached.
    std::vector<std::uint8_t> image;
    const std::uint8_t* buffer = nullptr;
    std::int32_t position = 0;
    std::int32_t size = 0;
    std::int32_t lastWidth = 0;  // width of the item last written or read
    bool counting = false;       // writers only advance the position
    // Set by a read that would pass the size (and by a count that the bytes
    // left cannot hold); such a read yields zeros and advances nothing.
    bool overrun = false;
    std::int16_t formatVersion = kSaveFormatVersion;
    bool utf8 = true;  // the save's texts are UTF-8, not the game's code page
    // Set while the database records are read from or written to the save,
    // so the database record code goes through this cursor.
    bool databaseToSave = false;

    // ---- reading ----
    void Attach(const std::uint8_t* data, std::int32_t bytes);
    // Whether `bytes` more can be read; sets `overrun` when not.
    bool Need(std::int64_t bytes);
    std::int64_t Left() const;
    bool ReadByte(std::uint8_t& value);
    bool ReadShort(std::int16_t& value);
    bool ReadInt(std::int32_t& value);
    bool ReadBytes(void* dest, std::int32_t bytes);
    // A text as a 32-bit length counting its terminating zero, then the
    // bytes; every byte but the terminating zero (texts with internal code
    // markers may hold zero bytes), with no conversion.
    bool ReadCountedText(std::string& value);
    // Whether `count` items of at least `minBytes` each can still follow;
    // sets `overrun` when not (and for a negative count).
    bool CountFits(std::int64_t count, std::int64_t minBytes);

    // ---- writing ----
    // Starts a pass at position 0; the filling pass starts an empty image.
    void BeginPass(bool countingPass);
    void WriteBytes(const void* data, std::int32_t bytes);
    void WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }
    void WriteShort(std::int16_t value);
    void WriteInt(std::int32_t value);
    // The length (byte count + 1), the bytes and a zero byte.
    void WriteText(const std::string& value);
};

extern SaveDataCursor gSaveDataCursor;

}  // namespace runtime

// Writers of Game.dat and of the archive key file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/data_file_writer.h"

namespace writers {

struct GameDatSpec {
    bool magic = true;                   // plain; else scrambled with the seeds
    std::uint8_t seeds[3] = {0, 0, 0};   // header bytes 0, 8, 6
    TextForm textForm;                   // UTF-8 ("U" at byte 9) or a code page
    std::vector<std::int8_t> bytes;      // byte settings
    std::vector<std::string> texts;      // text settings (UTF-8)
    std::vector<std::int16_t> shorts;    // short settings
    // The built text: each byte is stored somewhere in the file and named by
    // two table entries whose 16-bit sum is its offset.
    std::string built;
    std::uint8_t endByte = 0xC2;
    std::vector<std::uint8_t> trailing;  // bytes after the end byte
    // Overrides of stored numbers, to make hostile files.
    std::optional<std::int32_t> byteCount, textCount, shortCount, endOffset, builtLength, firstTable, secondTable;
    std::optional<std::int16_t> firstEntry;  // replaces entry 0 of the first table
};

std::vector<std::uint8_t> BuildGameDat(const GameDatSpec& spec);

struct KeyFileSpec {
    std::uint8_t extensionIndex = 0;
    std::string key;               // at most 127 bytes; stored as given
    std::uint8_t seed = 0;
    std::uint8_t checkByte = 149;
    std::size_t size = 23736;      // a shorter size cuts the file
    std::optional<std::uint8_t> keyLengthByte{};  // overrides the stored key length
};

std::vector<std::uint8_t> BuildKeyFile(const KeyFileSpec& spec);

}  // namespace writers

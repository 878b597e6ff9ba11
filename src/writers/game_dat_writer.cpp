/*
 * Builds a Game.dat file and an archive key file. BuildGameDat writes count-prefixed groups of
 * settings and reserves three offset slots. It then writes the built text and its two tables, and
 * patches the slots with file offsets once the layout is known. BuildDataFile then adds the
 * header. BuildKeyFile fills a fixed buffer, spreads the key bytes through it and scrambles it
 * from byte 20 with the seed. Only after that is the file cut to the requested size.
 */
#include "writers/game_dat_writer.h"

namespace writers {

std::vector<std::uint8_t> BuildGameDat(const GameDatSpec& spec) {
    DataWriter w(spec.textForm);
    // Counts and their items are independent. An override writes a count that disagrees with the
    // items that still follow.
    w.I32(spec.byteCount.value_or(static_cast<std::int32_t>(spec.bytes.size())));
    for (std::int8_t b : spec.bytes) w.U8(static_cast<std::uint8_t>(b));
    w.I32(spec.textCount.value_or(static_cast<std::int32_t>(spec.texts.size())));
    for (const std::string& t : spec.texts) w.DataText(t);
    // The position is kept because the end offset is only known after the tables are written.
    const std::size_t endOffsetAt = w.Size();
    w.I32(0);
    const auto builtLength = static_cast<std::int32_t>(spec.built.size());
    w.I32(spec.builtLength.value_or(builtLength));
    w.I32(spec.shortCount.value_or(static_cast<std::int32_t>(spec.shorts.size())));
    for (std::int16_t s : spec.shorts) w.I16(s);
    const std::size_t tablesAt = w.Size();
    w.I32(0);
    w.I32(0);
    // The built text's bytes, then the two tables: entry i of the first
    // table is the offset minus 1000, the second table's entry is 1000.
    const std::size_t charsAt = w.Size();
    w.Text(spec.built);
    const std::size_t firstAt = w.Size();
    // The tables follow the real text length, not the builtLength override, so the entry count
    // always matches the text.
    for (std::int32_t i = 0; i < builtLength; ++i) {
        // Example: with charsAt 50 and i 2, the offset is 62 and the entry is -938. Adding the
        // second table's 1000 gives 62 again.
        const auto offset = static_cast<std::uint16_t>(10 + charsAt + static_cast<std::size_t>(i));
        std::int16_t entry = static_cast<std::int16_t>(offset - 1000);
        if (i == 0 && spec.firstEntry) entry = *spec.firstEntry;
        w.I16(entry);
    }
    const std::size_t secondAt = w.Size();
    for (std::int32_t i = 0; i < builtLength; ++i) w.I16(1000);
    const std::size_t endAt = w.Size();
    // The end offset points at this byte, so trailing bytes lie past it.
    w.U8(spec.endByte);
    w.Bytes(spec.trailing.data(), spec.trailing.size());
    // Offsets are file offsets: the body starts after the 10-byte header.
    w.PatchU32(endOffsetAt, static_cast<std::uint32_t>(spec.endOffset.value_or(static_cast<std::int32_t>(10 + endAt))));
    w.PatchU32(tablesAt, static_cast<std::uint32_t>(spec.firstTable.value_or(static_cast<std::int32_t>(10 + firstAt))));
    w.PatchU32(tablesAt + 4,
               static_cast<std::uint32_t>(spec.secondTable.value_or(static_cast<std::int32_t>(10 + secondAt))));
    DataFileSpec file;
    file.layout = HeaderLayout::GameDat;
    file.magic = spec.magic;
    file.utf8 = spec.textForm.utf8;
    for (int k = 0; k < 3; ++k) file.seeds[k] = spec.seeds[k];
    return BuildDataFile(file, w.Data());
}

std::vector<std::uint8_t> BuildKeyFile(const KeyFileSpec& spec) {
    std::vector<std::uint8_t> file(23736, 0);
    // Filler that differs at every offset, so a key read from a wrong place shows.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(0x40 + (i * 7) % 61);
    file[2] = spec.extensionIndex;
    file[4] = spec.seed;
    const std::size_t length = spec.key.size();
    // The derived length is truncated to one byte.
    file[19] = spec.keyLengthByte.value_or(static_cast<std::uint8_t>(length));
    // This guard avoids dividing by zero when the key is empty.
    if (length > 0) {
        // Key bytes are spread evenly. For a 5-byte key the step is 4541, so bytes land at 30,
        // 4571, 9112, 13653 and 18194.
        const std::size_t step = 22705 / length;
        for (std::size_t k = 0; k < length; ++k) file[30 + k * step] = static_cast<std::uint8_t>(spec.key[k]);
    }
    file[23735] = spec.checkByte;
    // Scrambling happens before the cut, so a shortened file holds scrambled bytes. Passing 23735
    // as the end leaves the check byte at that offset to ScrambleBody's range rule.
    ScrambleBody(file, 20, 23735, &spec.seed, 1);
    // Sizes above 23736 keep the whole buffer.
    file.resize(std::min(spec.size, file.size()));
    return file;
}

}  // namespace writers

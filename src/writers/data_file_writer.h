// The data-file writer: the 10-byte header shared by Game.dat,
// TileSetData.dat, CommonEvent.dat and the database files, the three
// scrambling passes, the check byte, and texts in UTF-8 or a code page.
// The base of the writers of every game data format.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writers/byte_writer.h"

namespace writers {

// How a data file's texts are stored.
struct TextForm {
    bool utf8 = true;
    std::uint32_t codePage = 932;  // used when not UTF-8
};

// A byte writer that also writes data-file texts: a 32-bit length counting
// the terminating zero, the bytes, the zero. Texts are given as UTF-8 and
// stored in the file's form.
class DataWriter : public ByteWriter {
public:
    explicit DataWriter(TextForm form = {}) : form_(form) {}
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void DataText(std::string_view utf8);
    // Raw bytes as a text (for texts that must hold exact bytes).
    void RawText(std::string_view bytes);
    const TextForm& Form() const { return form_; }

private:
    TextForm form_;
};

// UTF-8 to a code page through the host's converter.
std::string Utf8ToCodePage(std::string_view utf8, std::uint32_t codePage);

// The shared generator of the file formats: state x 214013 + 2531011, a
// draw is bits 16-30. Scrambling XORs each byte with a draw shifted right by
// 12; pass k (seed k) steps by 1, 2 and 5.
void ScrambleBody(std::vector<std::uint8_t>& file, std::size_t start, std::size_t end, const std::uint8_t* seeds,
                  int seedCount);
std::uint8_t Sum8(const std::vector<std::uint8_t>& file, std::size_t start, std::size_t end);

enum class HeaderLayout {
    Standard,  // seeds at 0, 3, 9; text flag at 6; check byte at 2
    GameDat,   // seeds at 0, 8, 6; text flag at 9; no check byte
};

struct DataFileSpec {
    HeaderLayout layout = HeaderLayout::Standard;
    bool magic = true;       // "Nisk" + kind letter: the body is stored plain
    char kindLetter = 'M';   // "M" or "C" (CommonEvent.dat)
    bool utf8 = true;        // text flag "U"
    std::uint8_t seeds[3] = {0, 0, 0};
    // Bytes of the body covered by the check byte, counted from the start of
    // the body; -1: the whole body. Bytes after it are not checked.
    std::int64_t checkedBytes = -1;
    // Added to the check byte, to make a damaged file.
    std::uint8_t checkDelta = 0;
};

// The file: header, then `body` (which starts at offset 10), scrambled when
// the magic is absent. The check byte is the 8-bit sum of the plain body.
std::vector<std::uint8_t> BuildDataFile(const DataFileSpec& spec, const std::vector<std::uint8_t>& body);

}  // namespace writers

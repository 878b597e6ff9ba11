/*
 * Writes data files: a 10-byte header of seeds, a text flag and a check byte, then a body that is
 * scrambled unless the magic bytes are set. DataWriter turns UTF-8 texts into length-prefixed,
 * zero-terminated strings in the file's text form. BuildDataFile takes the finished body, since
 * the check byte sums it.
 */
#include "writers/data_file_writer.h"

#include <algorithm>
#include <vector>

#include "host/codepage/codepage.h"
#include "host/utf.h"

namespace writers {

std::string Utf8ToCodePage(std::string_view utf8, std::uint32_t codePage) {
    const std::u16string wide = host::Utf8ToUtf16(utf8);
    // Empty text, or a failed conversion, gives an empty string; the first WideCharToMultiByte
    // call only sizes the output and the second fills it.
    if (wide.empty()) return std::string();
    const int units = static_cast<int>(wide.size());
    const int bytes = host::WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    host::WideCharToMultiByte(codePage, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}

void DataWriter::RawText(std::string_view bytes) {
    // The length counts the terminating zero, e.g. "ab" writes 3, then 'a', 'b', 0.
    I32(static_cast<std::int32_t>(bytes.size() + 1));
    Text(bytes);
    U8(0);
}

void DataWriter::DataText(std::string_view utf8) {
    if (form_.utf8) RawText(utf8);
    else RawText(Utf8ToCodePage(utf8, form_.codePage));
}

void ScrambleBody(std::vector<std::uint8_t>& file, std::size_t start, std::size_t end, const std::uint8_t* seeds,
                  int seedCount) {
    static constexpr std::size_t kSteps[3] = {1, 2, 5};
    for (int pass = 0; pass < seedCount && pass < 3; ++pass) {
        std::uint32_t state = seeds[pass];
        // Each pass restarts from its own seed and steps 1, 2 or 5 bytes from `start`.
        for (std::size_t i = start; i < end; i += kSteps[pass]) {
            state = state * 214013u + 2531011u;
            // A draw has 15 bits, and shifting right by 12 leaves 3, so each XOR changes only a
            // byte's low three bits.
            file[i] ^= static_cast<std::uint8_t>(((state >> 16) & 0x7FFF) >> 12);
        }
    }
}

std::uint8_t Sum8(const std::vector<std::uint8_t>& file, std::size_t start, std::size_t end) {
    std::uint32_t sum = 0;
    // Stops at the end of the file even if `end` is larger.
    for (std::size_t i = start; i < end && i < file.size(); ++i) sum += file[i];
    return static_cast<std::uint8_t>(sum);
}

std::vector<std::uint8_t> BuildDataFile(const DataFileSpec& spec, const std::vector<std::uint8_t>& body) {
    // The first ten bytes are the header; header bytes not set below stay zero.
    std::vector<std::uint8_t> file(10 + body.size(), 0);
    std::copy(body.begin(), body.end(), file.begin() + 10);
    if (spec.magic) {
        file[1] = 'N';
        file[4] = 'i';
        file[5] = 's';
        file[7] = 'k';
    }
    // E.g. checkedBytes 4 covers file bytes 10 to 13; -1, or a count past the body, covers the
    // whole body.
    const std::size_t checkedEnd =
        spec.checkedBytes < 0 ? file.size() : std::min(file.size(), 10 + static_cast<std::size_t>(spec.checkedBytes));
    if (spec.layout == HeaderLayout::GameDat) {
        file[0] = spec.seeds[0];
        file[9] = spec.utf8 ? 'U' : 0;
        if (spec.magic) {
            file[8] = 'M';
        } else {
            file[8] = spec.seeds[1];
            file[6] = spec.seeds[2];
        }
    } else {
        file[0] = spec.seeds[0];
        file[3] = spec.seeds[1];
        file[9] = spec.seeds[2];
        file[6] = spec.utf8 ? 'U' : 0;
        if (spec.magic) file[8] = static_cast<std::uint8_t>(spec.kindLetter);
        // Summed over the plain body before scrambling, with checkDelta added under 8-bit
        // wraparound.
        file[2] = static_cast<std::uint8_t>(Sum8(file, 10, checkedEnd) + spec.checkDelta);
    }
    // With every seed 0 the reader leaves the body as it is.
    const bool anySeed = spec.seeds[0] || spec.seeds[1] || spec.seeds[2];
    // With the magic present the body stays plain.
    if (!spec.magic && anySeed) ScrambleBody(file, 10, file.size(), spec.seeds, 3);
    return file;
}

}  // namespace writers

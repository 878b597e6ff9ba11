#include "runtime/data/text_code_markers.h"

#include <algorithm>
#include <cstdint>

namespace runtime {

namespace {

// Old code, then the length byte its marker has now; tried in this order.
struct RemapRow {
    std::uint8_t code;
    std::uint8_t length;
};
constexpr RemapRow kRemapRows[] = {
    {0x01, 2}, {0x02, 6}, {0x11, 4}, {0x03, 5}, {0x04, 5}, {0x05, 2}, {0x06, 2}, {0x07, 3}, {0x09, 2}, {0x20, 2},
    {0x0B, 2}, {0x0C, 6}, {0x0E, 2}, {0x0F, 2}, {0x10, 2}, {0x12, 4}, {0x13, 2}, {0x14, 2}, {0x15, 2}, {0x16, 5},
    {0x17, 2}, {0x18, 5}, {0x19, 5}, {0x1A, 2}, {0x1B, 2}, {0x1D, 5}, {0x1E, 5}, {0x1F, 5},
};

// The written form of a two-length marker's code; null for a code without one.
const char* WrittenForm(std::uint8_t code) {
    switch (code) {
        case 1: return "\\";
        case 5: return "\\E";
        case 6: return "\\N";
        case 9: return "\\r[";
        case 11: return "\\<";
        case 14: return "\\.";
        case 15: return "\\!";
        case 16: return "\\^";
        case 19: return "<L>";
        case 20: return "<C>";
        case 21: return "<R>";
        case 23: return "\\img[";
        case 26: return "\\A+";
        case 27: return "\\A-";
        case 32: return "\\>";
        case 34: return "\\imgS[";
        case 40: return "\\sh+";
        case 41: return "\\sh-";
        default: return nullptr;
    }
}

bool DroppedFiveLength(std::uint8_t code) {
    switch (code) {
        case 3: case 22: case 24: case 25: case 29: case 30: case 31: case 33: case 35: case 36: return true;
        default: return false;
    }
}

std::uint8_t Byte(std::string_view text, std::size_t at) { return static_cast<std::uint8_t>(text[at]); }

}  // namespace

std::string RemapTextCodeMarkers(std::string text) {
    if (text.find(kCodeMarkerByte) == std::string::npos) return text;
    // One pass into a new text: each remapped marker gains its length byte
    // and its payload is copied over unread, as the in-place walk passes
    // over it.
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 4);
    std::size_t i = 0;
    while (i < text.size()) {
        const RemapRow* row = nullptr;
        if (text[i] == kCodeMarkerByte && i + 1 < text.size()) {
            const std::uint8_t code = Byte(text, i + 1);
            for (const RemapRow& r : kRemapRows) {
                if (r.code == code) {
                    row = &r;
                    break;
                }
            }
        }
        if (!row) {
            out += text[i++];
            continue;
        }
        out += kCodeMarkerByte;
        out += static_cast<char>(row->length);
        out += static_cast<char>(row->code);
        i += 2;
        const std::size_t payload = std::min<std::size_t>(row->length - 2u, text.size() - i);
        out.append(text, i, payload);
        i += payload;
    }
    return out;
}

std::string UnexpandTextCodes(std::string text) {
    // Phase one over the whole text: every two-length marker with a written
    // form becomes that form. A form holds no 0x01, so no replacement makes
    // a new 01 02 pair; one passed over keeps its three bytes.
    std::string first;
    first.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != kCodeMarkerByte) {
            // The run up to the next 0x01 as it is.
            const std::size_t next = std::min(text.find(kCodeMarkerByte, i), text.size());
            first.append(text, i, next - i);
            i = next;
            continue;
        }
        if (i + 2 < text.size() && Byte(text, i + 1) == 2) {
            if (const char* form = WrittenForm(Byte(text, i + 2))) {
                first += form;
            } else {
                first.append(text, i, 3);
            }
            i += 3;
            continue;
        }
        first += text[i++];
    }
    if (first.find("\x01\x05", 0, 2) == std::string::npos) return first;

    // Phase two: drop the five-length markers. A drop can only join a 0x01
    // before it with the bytes after it, so what starting over would find
    // again lies at that join: a 01 02 pair (phase one's) first, then a
    // 01 05 pair. Everything before the join is final.
    std::string out;
    out.reserve(first.size());
    const std::size_t n = first.size();
    std::size_t j = 0;
    std::size_t keptEnd = 0;  // the search goes on after a kept marker, never inside it
    auto copyMarker = [&](std::size_t count) {
        const std::size_t take = std::min(count, n - j);
        out.append(first, j, take);
        j += take;
        keptEnd = out.size();
    };
    while (j < n) {
        if (first[j] != kCodeMarkerByte) {
            const std::size_t next = std::min(first.find(kCodeMarkerByte, j), n);
            out.append(first, j, next - j);
            j = next;
            continue;
        }
        if (!(j + 1 < n && Byte(first, j + 1) == 5)) {
            out += first[j++];
            continue;
        }
        if (j + 2 >= n || !DroppedFiveLength(Byte(first, j + 2))) {
            copyMarker(6);  // kept whole; the search goes on after it
            continue;
        }
        j = std::min(j + 6, n);
        // Settle the join.
        while (!out.empty() && out.back() == kCodeMarkerByte && j < n) {
            const std::uint8_t next = Byte(first, j);
            if (next == 2 && j + 1 < n) {
                const char* form = WrittenForm(Byte(first, j + 1));
                if (!form) break;
                out.pop_back();
                out += form;
                j += 2;
                break;  // a form ends in no 0x01
            }
            if (next == 5 && out.size() > keptEnd) {
                if (j + 1 < n && DroppedFiveLength(Byte(first, j + 1))) {
                    out.pop_back();
                    j = std::min(j + 5, n);
                    continue;
                }
                copyMarker(5);  // the kept marker begins with the 0x01 already out
                break;
            }
            break;
        }
    }
    return out;
}

std::string DecodeBackslashMarkers(std::string text) {
    if (text.find("\x01\x02\x01", 0, 3) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "\x01\x02\x01", 3) == 0) {
            out += '\\';
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace runtime

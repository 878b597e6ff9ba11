/*
 * Converts runtime texts between UTF-8, UTF-16 and the game's code page through the host's
 * MultiByteToWideChar and WideCharToMultiByte, going through UTF-16 whenever two byte encodings
 * meet. Each game-text conversion turns its locale name into a code page with LocaleCodePage on
 * every call. Functions that return a pointer hand out a slot of a per-thread ring of ten results,
 * so the pointer lives through nine later calls of that function on that thread. CodedTextToUtf8
 * cuts a text at its code markers, converts the plain runs with GameTextToUtf8 and copies each
 * marker byte for byte.
 */
#include "runtime/data/text_conversion.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"

namespace runtime {

// Starts at 1 and is registered below under the name "TextCodePageIndex" together with this
// variable.
std::int32_t TextCodePageIndex = 1;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"TextCodePageIndex", TextCodePageIndex},
};
}  // namespace

namespace {

// Next advances before it hands out a slot, so the first call gets slot 1 and slot 0 comes round
// on the tenth call; a result is overwritten once the index wraps back to its slot.
constexpr int kRingSize = 10;

// One ring of results per function and per thread.
template <typename S>
struct Ring {
    std::array<S, kRingSize> slots;
    int index = 0;
    S& Next() {
        index = (index + 1) % kRingSize;
        return slots[static_cast<std::size_t>(index)];
    }
};

// The whole NUL-terminated text to UTF-16, without its terminator.
std::u16string ToWide(std::uint32_t codePage, const char* text) {
    std::u16string out;
    // A first call with no buffer only measures; with length -1 the count includes the terminating
    // NUL.
    const int units = host::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (units <= 0) return out;
    // One unit more than measured, all zero, so the text ends in a NUL even when the second call
    // fills all `units`.
    std::vector<char16_t> buffer(static_cast<std::size_t>(units) + 1, u'\0');
    const int written = host::MultiByteToWideChar(codePage, 0, text, -1, buffer.data(), units);
    // Assigning from the pointer stops at the first NUL, which drops the converter's terminator; a
    // failed second call leaves the result empty.
    if (written > 0) out.assign(buffer.data());
    return out;
}

// The whole NUL-terminated UTF-16 text to a code page, without terminator;
// `extra` is the room the buffer has past the measured size.
std::string FromWide(std::uint32_t codePage, const char16_t* text, int extra) {
    std::string out;
    const int bytes = host::WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return out;
    // `extra` zero bytes past the measured size: 1 for the UTF-8 outputs, 2 for the code-page
    // outputs.
    std::vector<char> buffer(static_cast<std::size_t>(bytes) + static_cast<std::size_t>(extra), '\0');
    const int written = host::WideCharToMultiByte(codePage, 0, text, -1, buffer.data(), bytes, nullptr, nullptr);
    if (written > 0) out.assign(buffer.data());
    return out;
}

}  // namespace

const char* GameLocaleName() {
    // An out-of-range index gives the empty name, which LocaleCodePage reads as code page 0, the
    // system ANSI code page of the Windows calls.
    if (TextCodePageIndex < 0 || TextCodePageIndex >= kTextLocaleCount) return "";
    return TextLocaleNames[TextCodePageIndex];
}

std::uint32_t LocaleCodePage(const char* localeName) {
    if (!localeName) return 0;
    const char* p = std::strchr(localeName, '.');
    // Example: "Japanese_Japan.932" is read from "932" and gives 932; "1252" has no '.' and is
    // read whole; "C" has no digit and gives 0; null gives 0.
    p = p ? p + 1 : localeName;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    // A minus sign wraps the value, so "-1" gives 4294967295; digits past the range also wrap in
    // the 32-bit sum.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

const char16_t* Utf8ToWide(const char* text) {
    thread_local Ring<std::u16string> ring;
    std::u16string& slot = ring.Next();
    // A null text converts as the empty text, giving an empty result in a fresh slot.
    slot = ToWide(host::CP_UTF8, text ? text : "");
    return slot.c_str();
}

const char* WideToUtf8(const char16_t* text) {
    thread_local Ring<std::string> ring;
    std::string& slot = ring.Next();
    slot = FromWide(host::CP_UTF8, text ? text : u"", 1);
    return slot.c_str();
}

std::string GameTextToUtf8(const char* text, std::int32_t* length, const char* localeName) {
    // An empty or null text returns at once and touches neither the ring nor the scratch buffer.
    if (!text || text[0] == 0) {
        if (length) *length = 0;
        return std::string();
    }
    thread_local Ring<std::string> ring;
    // UTF-16 scratch kept per thread and reused by each call.
    thread_local std::u16string wide;
    wide = ToWide(LocaleCodePage(localeName), text);
    std::string& slot = ring.Next();
    slot = FromWide(host::CP_UTF8, wide.c_str(), 1);
    if (length) *length = static_cast<std::int32_t>(slot.size());
    return slot;
}

const char* Utf8ToGameText(const char* text, const char* localeName) {
    thread_local Ring<std::string> ring;
    const std::u16string wide = ToWide(host::CP_UTF8, text ? text : "");
    std::string& slot = ring.Next();
    slot = FromWide(LocaleCodePage(localeName), wide.c_str(), 2);
    return slot.c_str();
}

const char* WideToCodePageText(const char16_t* text, const char* localeName) {
    thread_local Ring<std::string> ring;
    if (!text) text = u"";
    // A byte-order mark in either order is skipped only when another unit follows it, so a text
    // that is only a mark converts as it stands.
    if (text[0] != 0 && text[1] != 0 && (text[0] == 0xFEFF || text[0] == 0xFFFE)) ++text;
    std::string& slot = ring.Next();
    slot = FromWide(LocaleCodePage(localeName), text, 2);
    return slot.c_str();
}

std::string CodedTextToUtf8(std::string_view text, const char* localeName) {
    // The plain form converts up to the first zero byte, as a C text would.
    const auto plain = [&] { return GameTextToUtf8(std::string(text).c_str(), nullptr, localeName); };
    if (text.empty() || text.find('\x01') == std::string_view::npos) return plain();
    std::string out;
    out.reserve(text.size() * 4 + 2);
    // Plain bytes between markers; flush converts them through c_str, so a zero byte cuts that
    // run's converted text, but later runs still go on.
    std::string pending;
    const auto flush = [&] {
        if (!pending.empty()) out += GameTextToUtf8(pending.c_str(), nullptr, localeName);
        pending.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\x01') {
            pending.push_back(c);  // a zero byte ends the run's text, as in C
            ++i;
            continue;
        }
        flush();
        // A 0x01 as the last byte throws away what was built and converts the whole text plainly.
        if (i + 1 >= text.size()) return plain();
        // The length is read unsigned here, so 128 to 255 also fall to the plain branch; a marker
        // of length L copies L+1 bytes, e.g. 01 02 01 with L=2 copies three bytes.
        const auto markerLength = static_cast<std::uint8_t>(text[i + 1]);
        // A length of 16 or more is no marker; one cut by the end of the
        // text is not either, and must not be copied from beyond it.
        if (markerLength >= 16 || i + markerLength + 1 > text.size()) return plain();
        out.append(text.substr(i, static_cast<std::size_t>(markerLength) + 1));
        i += static_cast<std::size_t>(markerLength) + 1;
    }
    flush();
    // The result is parked in this thread's ring and handed back as a copy.
    thread_local Ring<std::string> ring;
    std::string& slot = ring.Next();
    slot = std::move(out);
    return slot;
}

bool IsValidUtf8(const char* text) {
    if (!text) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Only the lead-byte class and the continuation pattern are checked, so leads C0, C1 and F5 to
    // F7 pass; a NUL among the continuation bytes fails before the walk can pass the terminator.
    while (*p) {
        int follow;
        if (*p < 0x80) follow = 0;
        else if ((*p & 0xE0) == 0xC0) follow = 1;
        else if ((*p & 0xF0) == 0xE0) follow = 2;
        else if ((*p & 0xF8) == 0xF0) follow = 3;
        else return false;
        ++p;
        for (int k = 0; k < follow; ++k, ++p) {
            if ((*p & 0xC0) != 0x80) return false;  // a NUL ends here too
        }
    }
    return true;
}

std::int32_t GetTextDisplayWidth(const char* text) {
    if (!text) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    std::int32_t width = 0;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        std::size_t length;
        // Tab, newline and other controls, DEL, stray continuation bytes and leads C0, C1 and F5
        // to FF fall to the else branch and add nothing.
        if (lead >= 0x20 && lead <= 0x7E) length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
        else {
            ++i;
            continue;
        }
        if (length == 1) {
            width += 1;
            ++i;
            continue;
        }
        // A multi-byte character cut by the end of the text still counts 2 and ends the count.
        if (i + length > size) {
            width += 2;
            break;
        }
        // b1 and b2 only matter for three-byte leads; for a two-byte character p[i+2] is at most
        // the terminating NUL.
        const unsigned char b1 = p[i + 1], b2 = p[i + 2];
        // EF BD A6 to EF BF 9F are the UTF-8 forms of U+FF66 to U+FFDF; e.g. a half-width katakana
        // then "A" gives 1+1=2, while a full-width kana gives 2.
        const bool halfWidth = length == 3 && lead == 0xEF &&
                               ((b1 == 0xBD && b2 >= 0xA6 && b2 <= 0xBF) || (b1 == 0xBE && b2 >= 0x80 && b2 <= 0xBF) ||
                                (b1 == 0xBF && b2 >= 0x80 && b2 <= 0x9F));
        width += halfWidth ? 1 : 2;
        i += length;
    }
    return width;
}

const char* IntToText(std::int32_t value) {
    thread_local char buffers[kRingSize][256];
    thread_local int index = 0;
    index = (index + 1) % kRingSize;
    // The text "%d" writes, without the formatter's cost, at the start of
    // the slot.
    char digits[kIntTextLimit];
    // The digits end at the scratch's end; INT_MIN gives "-2147483648", 11 bytes, which fills
    // kIntTextLimit exactly.
    const char* first = WriteIntTextBefore(value, digits + kIntTextLimit);
    const auto length = static_cast<std::size_t>(digits + kIntTextLimit - first);
    std::memcpy(buffers[index], first, length);
    buffers[index][length] = '\0';
    return buffers[index];
}

}  // namespace runtime

#include <cstdarg>

namespace runtime {

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measured with a copy, because vsnprintf uses up the list it reads.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A length of 0, or a negative result from an encoding error, gives an empty string without
    // the second call.
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length) + 1);
        // Written into length+1 bytes so the NUL fits; the resize after it drops the NUL again.
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return out;
}

}  // namespace runtime

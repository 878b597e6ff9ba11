#include "runtime/presentation/text_codes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/charcode.h"

namespace runtime {

namespace {

// How a written form is evaluated.
enum class Eval : std::uint8_t {
    Value,     // a value code with "[N]"
    Database,  // \udb[ \cdb[ \sdb[
    Number,    // a layout code with "[N]": a marker holding the number
    Plain,     // a layout code without brackets: a marker of its own
    Opening,   // \r[ \img[ \imgS[: only the form becomes a marker
};

struct WrittenForm {
    std::string_view text;
    int kind;
    Eval eval;
    std::uint8_t marker;  // the marker code written (layout codes)
    const char16_t* missing;  // the message for a missing "]" (bracket codes)
};

// Forms sharing a first letter are tried in this order. No form is the
// start of another, so the order decides nothing, but it is kept.
constexpr WrittenForm kForms[] = {
    {"\\cself[", 31, Eval::Value, 0, u"エラー：\\cselfの「]」が見つかりません"},
    {"\\c[", 101, Eval::Number, 2, u"エラー：\\cの「]」が見つかりません"},
    {"\\cE[", 141, Eval::Number, 33, u"エラー：\\cE[の「]」が見つかりません"},
    {"\\cS[", 144, Eval::Number, 36, u"エラー：\\cS[の「]」が見つかりません"},
    {"\\cdb[", 51, Eval::Database, 0, u"エラー：\\?dbの「]」が見つかりません"},
    {"\\f[", 103, Eval::Number, 3, u"エラー：\\fの「]」が見つかりません"},
    {"\\font[", 102, Eval::Number, 17, u"エラー：\\fontの「]」が見つかりません"},
    {"\\f+[", 147, Eval::Number, 39, u"エラー：\\f+[の「]」が見つかりません"},
    {"\\i[", 126, Eval::Number, 22, u"エラー：\\iの「]」が見つかりません"},
    {"\\img[", 127, Eval::Opening, 23, nullptr},
    {"\\iS[", 137, Eval::Number, 31, u"エラー：\\iの「]」が見つかりません"},
    {"\\imgS[", 142, Eval::Opening, 34, nullptr},
    {"\\isize[", 145, Eval::Number, 37, u"エラー：\\isize[の「]」が見つかりません"},
    {"\\m[", 104, Eval::Number, 4, u"エラー：\\mの「]」が見つかりません"},
    {"\\mx[", 130, Eval::Number, 24, u"エラー：\\mxの「]」が見つかりません"},
    {"\\my[", 131, Eval::Number, 25, u"エラー：\\myの「]」が見つかりません"},
    {"\\s[", 20, Eval::Value, 0, u"エラー：\\sの「]」が見つかりません"},
    {"\\sdb[", 52, Eval::Database, 0, u"エラー：\\?dbの「]」が見つかりません"},
    {"\\self[", 30, Eval::Value, 0, u"エラー：\\selfの「]」が見つかりません"},
    {"\\sh+", 148, Eval::Plain, 40, nullptr},
    {"\\sh-", 149, Eval::Plain, 41, nullptr},
    {"\\sp[", 114, Eval::Number, 12, u"エラー：\\spの「]」が見つかりません"},
    {"\\space[", 122, Eval::Number, 18, u"エラー：\\spaceの「]」が見つかりません"},
    {"\\sys[", 40, Eval::Value, 0, u"エラー：\\sysの「]」が見つかりません"},
    {"\\sysS[", 41, Eval::Value, 0, u"エラー：\\sysSの「]」が見つかりません"},
    {"\\ax[", 135, Eval::Number, 29, u"エラー：\\axの「]」が見つかりません"},
    {"\\ay[", 136, Eval::Number, 30, u"エラー：\\ayの「]」が見つかりません"},
    {"\\udb[", 50, Eval::Database, 0, u"エラー：\\?dbの「]」が見つかりません"},
    {"\\bx[", 146, Eval::Number, 38, u"エラー：\\bx[の「]」が見つかりません"},
    {"\\wE[", 143, Eval::Number, 35, u"エラー：\\wE[の「]」が見つかりません"},
    {"\\pic[", 150, Eval::Value, 0, u"エラー：\\pic[の「]」が見つかりません"},
    {"\\-[", 107, Eval::Number, 7, u"エラー：\\-の「]」が見つかりません"},
    {"\\r[", 108, Eval::Opening, 9, nullptr},
    {"\\E", 105, Eval::Plain, 5, nullptr},
    {"\\N", 106, Eval::Plain, 6, nullptr},
    {"\\A+", 132, Eval::Plain, 26, nullptr},
    {"\\A-", 133, Eval::Plain, 27, nullptr},
    {"\\>", 112, Eval::Plain, 32, nullptr},
    {"\\<", 113, Eval::Plain, 11, nullptr},
    {"\\.", 116, Eval::Plain, 14, nullptr},
    {"\\!", 117, Eval::Plain, 15, nullptr},
    {"\\^", 120, Eval::Plain, 16, nullptr},
};
// \v[ and \v1[ to \v9[ are matched by hand (a digit in the middle).
constexpr WrittenForm kVariableForm{"\\v[", 10, Eval::Value, 0, u"エラー：\\v[の「]」が見つかりません"};
constexpr WrittenForm kSpareForms[] = {
    {"\\v1[", 11, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v2[", 12, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v3[", 13, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v4[", 14, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v5[", 15, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v6[", 16, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v7[", 17, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v8[", 18, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
    {"\\v9[", 19, Eval::Value, 0, u"エラー：\\v?の「]」が見つかりません"},
};

// The bytes after a backslash with which a written form begins.
constexpr auto kCodeLetter = [] {
    std::array<bool, 256> letter{};
    for (char c : std::string_view("vsbcufmwEN-riaAp><.!^")) letter[static_cast<unsigned char>(c)] = true;
    return letter;
}();

bool FormAt(std::string_view text, std::size_t i, std::string_view form, std::size_t extra) {
    return text.size() - i >= form.size() + extra && text.compare(i, form.size(), form) == 0;
}

// The written form that begins at the backslash at i, or null.
const WrittenForm* MatchForm(std::string_view text, std::size_t i) {
    if (text[i + 1] == 'v') {
        if (FormAt(text, i, kVariableForm.text, 1)) return &kVariableForm;
        if (i + 3 < text.size() && text[i + 2] >= '1' && text[i + 2] <= '9' && text[i + 3] == '[')
            return &kSpareForms[text[i + 2] - '1'];
        return nullptr;
    }
    for (const WrittenForm& form : kForms) {
        if (FormAt(text, i, form.text, form.kind == kCodePictureName ? 1 : 0)) return &form;
    }
    return nullptr;
}

const WrittenForm* FormOfKind(int kind) {
    static const auto table = [] {
        std::array<const WrittenForm*, kCodePictureName + 1> t{};
        t[kVariableForm.kind] = &kVariableForm;
        for (const WrittenForm& form : kSpareForms) t[static_cast<std::size_t>(form.kind)] = &form;
        for (const WrittenForm& form : kForms) t[static_cast<std::size_t>(form.kind)] = &form;
        return t;
    }();
    return kind >= 0 && kind <= kCodePictureName ? table[static_cast<std::size_t>(kind)] : nullptr;
}

constexpr std::string_view kBackslashMarker("\x01\x02\x01", 3);

bool IsValueKind(int kind) { return kind < 100 || kind == kCodePictureName; }

// ---- markers ----

char Digit(std::int64_t part) { return static_cast<char>(part + 14); }

std::string Marker(std::uint8_t code, std::string_view payload) {
    std::string m;
    m += kCodeMarkerByte;
    m += static_cast<char>(payload.size() + 2);
    m += static_cast<char>(code);
    m.append(payload);
    return m;
}
std::string TwoDigits(std::int32_t v) { return {Digit(v / 64), Digit(v % 64)}; }
std::string ThreeDigits(std::int32_t v) { return {Digit(v / 4096), Digit((v / 64) % 64), Digit(v % 64)}; }
std::string WithEnd(std::string digits) { return digits + kCodeMarkerByte; }

// Sums and products of VariableId arithmetic wrap as 32-bit numbers, as the
// ids the system computes do, without signed overflow.
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::int32_t Clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

void Report(const std::string& a, const std::string& b, const std::string& c) { ShowErrorWindow(true, a, b, c); }

// The text of one pass under evaluation: the front, which no code has
// touched yet, and the evaluated rest, which grows toward the front from the
// end of a buffer of its own. Codes are evaluated from the last to the first
// and each replaces bytes from its own position on, so every replacement
// writes only its own bytes and a pass costs the length of its text, however
// many codes it holds.
class WorkText {
public:
    explicit WorkText(std::string text) : front_(std::move(text)), split_(front_.size()) {
        back_.resize(front_.size() + 64);
        start_ = back_.size();
    }

    std::size_t size() const { return split_ + BackSize(); }
    // The untouched front ends here; every code left to evaluate starts before it.
    std::size_t split() const { return split_; }
    std::string_view Front() const { return std::string_view(front_).substr(0, split_); }
    char operator[](std::size_t i) const { return i < split_ ? front_[i] : back_[start_ + (i - split_)]; }

    std::size_t find(char c, std::size_t from) const {
        if (from < split_) {
            // A code's "]" or ":" is mostly a few bytes on: looked for by
            // hand there before the library's search.
            const std::size_t near = std::min(split_, from + 16);
            for (; from < near; ++from) {
                if (front_[from] == c) return from;
            }
        }
        if (from < split_) {
            if (const void* hit = std::memchr(front_.data() + from, c, split_ - from))
                return static_cast<std::size_t>(static_cast<const char*>(hit) - front_.data());
            from = split_;
        }
        if (from >= size()) return std::string::npos;
        const char* first = back_.data() + start_ + (from - split_);
        const void* hit = std::memchr(first, c, static_cast<std::size_t>(back_.data() + back_.size() - first));
        if (!hit) return std::string::npos;
        return split_ + static_cast<std::size_t>(static_cast<const char*>(hit) - (back_.data() + start_));
    }

    // Replaces the bytes [p, p + count) (cut at the end) by `with`; p lies
    // in the untouched front.
    void replace(std::size_t p, std::size_t count, std::string_view with) {
        const std::size_t end = p + std::min(count, size() - p);
        if (end <= split_) {
            Prepend(std::string_view(front_).substr(end, split_ - end));
        } else {
            start_ += end - split_;
        }
        Prepend(with);
        split_ = p;
    }

    std::string Take() {
        front_.resize(split_);
        front_.append(back_, start_, BackSize());
        return std::move(front_);
    }

private:
    std::size_t BackSize() const { return back_.size() - start_; }

    void Prepend(std::string_view bytes) {
        if (bytes.size() > start_) {
            // Room at the front: the rest moves to the end of a larger buffer.
            const std::size_t rest = BackSize();
            std::string larger(std::max(back_.size() * 2, rest + bytes.size() + 64), '\0');
            std::memcpy(larger.data() + larger.size() - rest, back_.data() + start_, rest);
            start_ = larger.size() - rest;
            back_ = std::move(larger);
        }
        start_ -= bytes.size();
        if (!bytes.empty()) std::memcpy(back_.data() + start_, bytes.data(), bytes.size());
    }

    std::string front_;
    std::string back_;  // the evaluated rest is back_[start_, end)
    std::size_t split_;
    std::size_t start_ = 0;
};

// atoi's reading over any text with size() and [], held to the int range.
template <typename Text>
std::int32_t ReadNumber(const Text& text, std::size_t at) {
    std::size_t i = at;
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min(limit, value * 10 + (text[i] - '0'));
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

struct Expansion {
    std::int32_t eventNumber, commonNumber, mapNumber;
    int passes = 1;

    // The marker a layout code with "[N]" writes for N (after its errors).
    std::string NumberMarker(const WrittenForm& form, std::int32_t n) {
        const std::int64_t v = n;
        switch (form.kind) {
            case 101:
                if (n > 9999) {
                    Report(TranslateUIText(u"エラー：\\cの[]内は9999以下までしか受け付けません"),
                           FormatUIText(u"指定色 > %d", n), GetEventLocationText());
                }
                return Marker(2, WithEnd(ThreeDigits(Clamp64(v, 0, 9999))));
            case 102:
                if (n < 0 || n > 3) Report(TranslateUIText(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
                // Written unchanged: the digit byte is N + 14 modulo 256,
                // 0x00 or 0x01 included.
                return Marker(17, WithEnd(std::string(1, static_cast<char>(static_cast<std::uint8_t>(U(n) + 14u)))));
            case 103: return Marker(3, WithEnd(TwoDigits(Clamp64(v, 2, 999))));
            case 104: return Marker(4, WithEnd(TwoDigits(Clamp64(v, 1, std::max(1, ScreenWidth)))));
            case 107:
                if ((n < -100 || n > 100) && TestPlayMode) {
                    Report(TranslateUIText(u"エラー：\\-の数値が-100～100の範囲を超えています"), IntToText(n),
                           GetEventLocationText());
                }
                return Marker(7, std::string(1, static_cast<char>(Clamp64(v, -100, 100) + 120)));
            case 114: return Marker(12, WithEnd(ThreeDigits(n <= 0 ? 65535 : Clamp64(v, 1, 60000))));
            case 122: return Marker(18, TwoDigits(Clamp64(v + 1000, 0, 2000)));
            case 126: return Marker(22, ThreeDigits(Clamp64(v, 0, 9999)));
            case 137: return Marker(31, ThreeDigits(Clamp64(v, 0, 9999)));
            case 141:
            case 144: return Marker(form.marker, ThreeDigits(Clamp64(v, -1, 9999) + 1));
            case 143: return Marker(35, WithEnd(TwoDigits(Clamp64(v, 1, 5))));
            case 145: return Marker(37, ThreeDigits(Clamp64(v, 0, 999)));
            default:  // \mx \my \ax \ay \bx \f+
                return Marker(form.marker, WithEnd(TwoDigits(Clamp64(v + 5000, 0, 10000))));
        }
    }

    // A value code's text: a number's decimal digits, written in place
    // (IntToText's text without its copy), or a string.
    struct ValueText {
        std::string text;
        char digits[kIntTextLimit];
        const char* first = nullptr;  // the number's text, up to the end of `digits`
        void SetNumber(std::int32_t v) { first = WriteIntTextBefore(v, digits + kIntTextLimit); }
        std::string_view View() const {
            return first ? std::string_view(first, static_cast<std::size_t>(digits + kIntTextLimit - first))
                         : std::string_view(text);
        }
    };

    void Value(int kind, std::int32_t n, ValueText& out) {
        Game_VariableStore& store = GameVariables;
        switch (kind) {
            case 10: out.SetNumber(store.GetVariable(Wrap(2000000u + U(n)))); return;
            case 20: out.text = store.GetStringVariable(Wrap(3000000u + U(n))); return;
            case 30:
                store.mapOverride = mapNumber;
                out.SetNumber(store.GetVariable(Wrap(1000000u + U(eventNumber) * 10u + U(n))));
                return;
            case 31: {
                const std::int32_t id = Wrap(15000000u + U(commonNumber) * 100u + U(n));
                if (n >= 5 && n <= 9) {
                    out.text = store.GetStringVariable(id);
                } else {
                    out.SetNumber(store.GetVariable(id));
                }
                return;
            }
            case 40: out.SetNumber(store.GetVariable(Wrap(9000000u + U(n)))); return;
            case 41: out.text = store.GetStringVariable(Wrap(9900000u + U(n))); return;
            case kCodePictureName: out.text = GetPictureFileNameText(n); return;
            default:  // 11-19
                out.SetNumber(store.GetVariable(Wrap(2000000u + U(kind - 10) * 100000u + U(n))));
                return;
        }
    }

    // \udb[ \cdb[ \sdb[ at p (the form `form`).
    void Database(WorkText& text, std::size_t p, const WrittenForm& form) {
        const std::size_t open = p + form.text.size();
        const std::size_t c1 = text.find(':', p);
        const std::size_t c2 = c1 == std::string::npos ? std::string::npos : text.find(':', c1 + 1);
        const std::int32_t t = ReadNumber(text, open);
        const std::int32_t d = c1 == std::string::npos ? 0 : ReadNumber(text, c1 + 1);
        const std::int32_t item = c2 == std::string::npos ? 0 : ReadNumber(text, c2 + 1);
        const std::size_t searchFrom = c2 != std::string::npos ? c2 + 1 : c1 != std::string::npos ? c1 + 1 : open;
        const std::size_t close = text.find(']', searchFrom);
        if (close == std::string::npos) {
            Report(TranslateUIText(form.missing), GetEventLocationText(), "");
            return;
        }
        const Data_DataBase& db = form.kind == kCodeUserDB ? UserDB : form.kind == kCodeVariableDB ? VariableDB : SystemDB;
        const std::uint32_t base = form.kind == kCodeUserDB ? 1000u : form.kind == kCodeVariableDB ? 1100u : 1300u;
        std::string result;
        if (c1 == std::string::npos) {
            result = GetDBTypeName(db, t);
        } else if (c2 == std::string::npos) {
            result = GetDBDataName(db, t, d, 0);
            passes = 2;
        } else {
            const std::int32_t id = Wrap(((base + U(t)) * 10000u + U(d)) * 100u + U(item));
            result = GameVariables.GetStringVariable(id);
            if (result == "<<ERROR>>") {
                result = IntToText(GameVariables.GetVariable(id));
            } else {
                passes = 2;
            }
        }
        text.replace(p, close - p + 1, result);
    }

    void Evaluate(WorkText& text, int kind, std::size_t p) {
        if (p >= text.split()) return;  // codes after it never reach before their own start
        switch (kind) {
            case kCodeEscapedBackslash: text.replace(p, 2, kBackslashMarker); return;
            case kCodeLoneBackslash: text.replace(p, 1, kBackslashMarker); return;
            case kCodeCarriageReturn: text.replace(p, 1, {}); return;
            case 123: text.replace(p, 3, Marker(19, {})); return;
            case 124: text.replace(p, 3, Marker(20, {})); return;
            case 125: text.replace(p, 3, Marker(21, {})); return;
            default: break;
        }
        const WrittenForm* form = FormOfKind(kind);
        if (!form) return;
        switch (form->eval) {
            case Eval::Plain:
            case Eval::Opening: text.replace(p, form->text.size(), Marker(form->marker, {})); return;
            case Eval::Database: Database(text, p, *form); return;
            case Eval::Value:
            case Eval::Number: break;
        }
        const std::size_t close = text.find(']', p);
        // The digits stop at the "]" at the latest, so one inside the
        // untouched front is read there alone.
        const std::int32_t n = close < text.split() ? ReadNumber(text.Front(), p + form->text.size())
                                                    : ReadNumber(text, p + form->text.size());
        if (close == std::string::npos) Report(TranslateUIText(form->missing), GetEventLocationText(), "");
        // Without its "]" only the backslash and the byte after it give way.
        const std::size_t count = close == std::string::npos ? 2 : close - p + 1;
        if (form->eval == Eval::Value) {
            ValueText value;
            Value(kind, n, value);
            text.replace(p, count, value.View());
        } else {
            text.replace(p, count, NumberMarker(*form, n));
        }
    }
};

}  // namespace

std::int32_t ReadCodeNumber(std::string_view text, std::size_t at) { return ReadNumber(text, at); }

namespace {

// One-byte characters that begin nothing the scan looks for.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int b = 0; b < 0x80; ++b) plain[static_cast<std::size_t>(b)] = true;
    for (char c : {kCodeMarkerByte, '\r', '<', '\\'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

}  // namespace

TextCodeScan ScanTextCodes(std::string_view text, bool valuesOnly) {
    TextCodeScan scan;
    // Room for a code every eight bytes, so a text dense with codes grows
    // the lists once or not at all.
    scan.kinds.reserve(32 + text.size() / 8);
    scan.positions.reserve(32 + text.size() / 8);
    auto record = [&](int kind, std::size_t at) {
        scan.kinds.push_back(kind);
        scan.positions.push_back(at);
    };
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        // Plain one-byte characters, the most of any text, in a tight loop.
        while (i < length && kPlainByte[static_cast<unsigned char>(text[i])]) ++i;
        if (i >= length) break;
        const char c = text[i];
        if (c == kCodeMarkerByte) {
            const std::size_t size = MarkerSize(text, i);
            if (size == 0) break;  // a marker that cannot be passed over ends the scan
            i += size;
        } else if (c == '\r') {
            if (!valuesOnly) record(kCodeCarriageReturn, i);
            ++i;
        } else if (c == '<') {
            const char tag = i + 2 < length && text[i + 2] == '>' ? text[i + 1] : 0;
            const int kind = tag == 'L' ? 123 : tag == 'C' ? 124 : tag == 'R' ? 125 : 0;
            if (kind == 0) {
                ++i;
            } else {
                if (!valuesOnly) record(kind, i);
                i += 3;
            }
        } else if (c == '\\') {
            const char next = i + 1 < length ? text[i + 1] : 0;
            if (next == '\\') {
                if (!valuesOnly) record(kCodeEscapedBackslash, i);
                i += 2;
                continue;
            }
            if (kCodeLetter[static_cast<unsigned char>(next)]) {
                if (const WrittenForm* form = MatchForm(text, i)) {
                    if (!valuesOnly || (IsValueKind(form->kind) && form->kind != kCodePictureName)) record(form->kind, i);
                }
            } else if (!valuesOnly) {
                record(kCodeLoneBackslash, i);
            }
            ++i;
        } else {
            const int n = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, text.data() + i);
            i += static_cast<std::size_t>(std::max(1, n));
        }
    }
    return scan;
}

std::string ExpandTextCodes(std::int32_t eventNumber, std::int32_t commonNumber, std::int32_t mapNumber,
                            bool valuesOnly, bool wrap, const std::string* prefix, const std::string* suffix,
                            bool firstLine, std::string text) {
    if (firstLine && !text.empty() && text[0] == '@') {
        const std::size_t lineFeed = text.find('\n');
        if (lineFeed == std::string::npos) {
            text.clear();
        } else {
            std::int32_t number = 0;
            if (lineFeed - 1 <= 9) {
                number = ReadCodeNumber(std::string_view(text).substr(1, lineFeed - 1), 0);
            } else {
                Report(TranslateUIText(u"＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
            }
            GameVariables.SetVariable(9000000, number);
            text.erase(0, lineFeed + 1);
        }
    }
    if (wrap) text = (prefix ? *prefix : std::string()) + text + (suffix ? *suffix : std::string());

    Expansion expansion{eventNumber, commonNumber, mapNumber};
    for (int pass = 0; pass < expansion.passes && pass < 2; ++pass) {
        const TextCodeScan scan = ScanTextCodes(text, valuesOnly);
        if (scan.kinds.empty()) continue;
        WorkText work(std::move(text));
        for (std::size_t k = scan.kinds.size(); k-- > 0;) expansion.Evaluate(work, scan.kinds[k], scan.positions[k]);
        text = work.Take();
    }
    return text;
}

}  // namespace runtime

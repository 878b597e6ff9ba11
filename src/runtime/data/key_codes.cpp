/*
 * Turns the runtime's input record into the key and pad codes that event commands use, and key
 * indexes into display names. Each code getter either tests the one key or button a code names or
 * scans for the first one down. Both share a caller-held last value that lets a held key or button
 * be reported once. The name lookup uses a fixed table and passes UI-language names through the
 * text catalogue.
 */
#include "runtime/data/key_codes.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/input_state.h"

namespace runtime {

namespace {

constexpr std::int32_t kKeyBase = 100;
constexpr std::int32_t kPadBase = 300;

bool SkippedInScan(int index) {
    switch (index) {
    case 14:   // Backspace
    case 28:   // Enter
    case 42:   // left Shift
    case 54:   // right Shift
    case 57:   // Space
    case 58:   // Caps Lock
    case 112:  // Kana
        return true;
    default: return false;
    }
}

// Button k sits at bit k + 3: button 1 at bit 4, button 15 at bit 18.
bool ButtonDown(int button) { return (static_cast<std::uint32_t>(GameInput.padBits) >> (button + 3)) & 1u; }

// A name is either plain (ASCII) or a catalogue key that follows the UI
// language.
struct KeyName {
    std::uint8_t index;
    const char* plain;
    // Each table entry sets exactly one of plain and translated. Translated names go through
    // TranslateUIText.
    const char16_t* translated;
};

constexpr KeyName kKeyNames[] = {
    {1, "ESC", nullptr},       {11, "0", nullptr},         {12, "-", nullptr},         {14, "BS", nullptr},
    {15, "TAB", nullptr},      {16, "Q", nullptr},         {17, "W", nullptr},         {18, "E", nullptr},
    {19, "R", nullptr},        {20, "T", nullptr},         {21, "Y", nullptr},         {22, "U", nullptr},
    {23, "I", nullptr},        {24, "O", nullptr},         {25, "P", nullptr},         {26, "[", nullptr},
    {27, "]", nullptr},        {28, "Enter", nullptr},     {29, nullptr, u"左Ctrl"},     {30, "A", nullptr},
    {31, "S", nullptr},        {32, "D", nullptr},         {33, "F", nullptr},         {34, "G", nullptr},
    {35, "H", nullptr},        {36, "J", nullptr},         {37, "K", nullptr},         {38, "L", nullptr},
    {39, nullptr, u";"},         {42, nullptr, u"左Shift"},    {43, "\\", nullptr},        {44, "Z", nullptr},
    {45, "X", nullptr},        {46, "C", nullptr},         {47, "V", nullptr},         {48, "B", nullptr},
    {49, "N", nullptr},        {50, "M", nullptr},         {51, nullptr, u","},          {52, ".", nullptr},
    {53, "/", nullptr},        {54, nullptr, u"右Shift"},    {55, "Num *", nullptr},     {56, nullptr, u"左Alt"},
    {57, "SPACE", nullptr},    {58, "Caps", nullptr},      {59, "F1", nullptr},        {60, "F2", nullptr},
    {61, "F3", nullptr},       {62, "F4", nullptr},        {63, "F5", nullptr},        {64, "F6", nullptr},
    {65, "F7", nullptr},       {66, "F8", nullptr},        {67, "F9", nullptr},        {68, "F10", nullptr},
    {69, "NumLock", nullptr},  {70, "Scroll", nullptr},    {71, "Num 7", nullptr},     {72, "Num 8", nullptr},
    {73, "Num 9", nullptr},    {74, "Num -", nullptr},     {75, "Num 4", nullptr},     {76, "Num 5", nullptr},
    {77, "Num 6", nullptr},    {78, "Num +", nullptr},     {79, "Num 1", nullptr},     {80, "Num 2", nullptr},
    {81, "Num 3", nullptr},    {82, "Num 0", nullptr},     {83, "Num .", nullptr},     {87, "F11", nullptr},
    {88, "F12", nullptr},      {125, "\\", nullptr},       {144, "^", nullptr},        {145, "@", nullptr},
    {146, nullptr, u":"},        {156, "Num Enter", nullptr}, {157, nullptr, u"右Ctrl"},   {181, "Num /", nullptr},
    {184, nullptr, u"右Alt"},    {197, "Pause", nullptr},    {199, "HOME", nullptr},     {200, nullptr, u"↑"},
    {201, "PageUp", nullptr},  {203, nullptr, u"←"},         {205, nullptr, u"→"},         {207, "END", nullptr},
    {208, nullptr, u"↓"},        {209, "PageDown", nullptr}, {211, "DEL", nullptr},
};

}  // namespace

std::int32_t GetPressedKeyCode(int remember, int newOnly, std::int32_t& last, std::int32_t code) {
    // With remember set, last is cleared first, so the scan passes over only keys that were down
    // in the previous frame.
    if (remember) last = 0;
    // A direct ask ignores remember, newOnly and the previous frame: code 101 tests index 1.
    if (code >= kKeyBase && code <= kKeyBase + 255) return GameInput.keys[code - kKeyBase] ? code : 0;
    const bool flagged = remember || newOnly;
    for (int index = 2; index <= 146; ++index) {
        if (SkippedInScan(index) || !GameInput.keys[index]) continue;
        if (flagged) {
            if (index == last || GameInput.previousKeys[index]) continue;
            // With newOnly alone last becomes 0, so a key still held is passed over on the next
            // frame only by the previous-frame test.
            last = remember ? index : 0;
        }
        return index + kKeyBase;
    }
    last = 0;
    return 0;
}

std::int32_t GetPressedPadCode(int remember, int newOnly, std::int32_t& last, std::int32_t code) {
    // Without either flag last is cleared, so a held button is reported on every call.
    if (!remember && !newOnly) last = 0;
    if (code >= kPadBase && code <= kPadBase + 20) {
        const int button = code - kPadBase;
        // Codes 300 and 316 to 320 fall to the refusal below and clear last.
        if (button >= 1 && button <= 15 && ButtonDown(button)) {
            // The button held in last gives 0 and keeps last, so with remember a held button is
            // reported once. After release, the next call clears last.
            if (last == code) return 0;
            last = remember ? code : 0;
            return code;
        }
        last = 0;
        return 0;
    }
    for (int button = 1; button <= 15; ++button) {
        if (!ButtonDown(button)) continue;
        const std::int32_t found = kPadBase + button;
        // The first button down decides. If it is the remembered one, the result is 0 even when a
        // higher button is also down.
        if (last == found) return 0;
        last = remember ? found : 0;
        return found;
    }
    last = 0;
    return 0;
}

std::string GetKeyCodeName(int keyIndex) {
    std::string name = "???";
    if (keyIndex >= 2 && keyIndex <= 10) {
        // Indexes 2 to 10 name digits by arithmetic: 2 + 47 gives '1', 10 + 47 gives '9'.
        name = std::string(1, static_cast<char>(keyIndex + 47));
    } else {
        for (const KeyName& k : kKeyNames) {
            if (k.index != keyIndex) continue;
            name = k.translated ? std::string(TranslateUIText(k.translated)) : std::string(k.plain);
            break;
        }
    }
    if (name.size() > 31) name.resize(31);
    return name;
}

}  // namespace runtime

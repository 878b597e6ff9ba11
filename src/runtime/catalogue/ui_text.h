// The program's own texts in the UI language. Every text the runtime shows or
// writes (error windows, message boxes, log lines, key names, default names)
// is written in the code as its Japanese literal and passed through one of the
// two lookups, which give it back in Japanese or in English.
#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>

namespace runtime {

// 0 = Japanese, 1 = English; any other value selects no text at all, so every
// lookup misses. Holds 1 until something writes it (start-up, the Game.dat
// loader, the reader of a save's screen state). Atomic because the download
// worker reads it while the main thread may write it.
extern std::atomic<int32_t> UILanguage;

// The miss text: the answer for a text that is not in the catalogue, for the
// empty text and for a language other than 0 and 1. It holds no printf
// conversion, so a caller that formats it with arguments shows it unchanged.
inline constexpr const char kUITextMiss[] = "<ERROR STRING>";
inline constexpr const char16_t kUITextMissW[] = u"<ERROR STRING>";

// The text in the current UI language as UTF-8. The result lives in a ring
// of 30 slots of the calling thread: it stays valid through the next 29 calls
// on that thread that find their text (misses do not use a slot). Callers
// that keep a result longer copy it. The key must equal a catalogue row in
// every code unit: no trimming, no case folding.
const char* TranslateUIText(std::u16string_view text);

// The same lookup as UTF-16. The result is the catalogue's own copy of the
// value and stays valid for the whole run, across changes of UILanguage.
const char16_t* TranslateUITextW(std::u16string_view text);

}  // namespace runtime

#include <string>

#include "vudav/base/format.h"

namespace runtime {

// Looks the key up (TranslateUIText) and formats the result with the
// library's checked formatter, which reads every conversion of the catalogue
// ("%I64d", "% d", "% s" included) and never reads an argument it was not
// given. Texts are UTF-8 in and out.
std::string FormatUITextV(std::u16string_view key, VuDav::FORMAT_ARG_LIST args);

template <typename... A>
std::string FormatUIText(std::u16string_view key, A... args) {
    return FormatUITextV(key, VuDav::FORMAT_ARG_PACK<A...>(args...));
}

}  // namespace runtime

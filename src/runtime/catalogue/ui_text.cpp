#include "runtime/catalogue/ui_text.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/catalogue/ui_text_table.h"
#include "runtime/core/global_objects.h"

namespace runtime {

std::atomic<int32_t> UILanguage{1};

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"UILanguage", UILanguage},
};
}  // namespace

namespace {

// The catalogue is fixed at build time: one entry per key, already holding
// the value of the key's last entry and sorted by UTF-16 code units. Nothing
// is filled or cleared at run time, so both lookups and every thread share
// it without a lock, and a wide result stays valid for the whole run.
const UITextRow* Find(std::u16string_view text, int32_t language) {
    if (language != 0 && language != 1) return nullptr;
    const UITextRow* rows = UITextRows();
    const unsigned short* first = UITextKeyOrder();
    const unsigned short* last = first + UITextKeyCount();
    const unsigned short* it = std::lower_bound(
        first, last, text, [rows](unsigned short row, std::u16string_view key) { return rows[row].key < key; });
    if (it == last || rows[*it].key != text) return nullptr;
    return &rows[*it];
}

// Each thread has its own ring of results, so the download worker's calls
// never overwrite a result the main thread still holds: on each thread a
// result lives through the next 29 calls that find their text.
struct ResultRing {
    std::array<std::string, 30> slots;
    int index = 0;
};

}  // namespace

const char* TranslateUIText(std::u16string_view text) {
    const int32_t language = UILanguage.load(std::memory_order_relaxed);
    const UITextRow* row = Find(text, language);
    if (row == nullptr) return kUITextMiss;
    thread_local ResultRing ring;
    ring.index = (ring.index + 1) % static_cast<int>(ring.slots.size());
    std::string& slot = ring.slots[static_cast<std::size_t>(ring.index)];
    slot.assign(language == 0 ? row->keyUtf8 : row->englishUtf8);
    return slot.c_str();
}

const char16_t* TranslateUITextW(std::u16string_view text) {
    const int32_t language = UILanguage.load(std::memory_order_relaxed);
    const UITextRow* row = Find(text, language);
    if (row == nullptr) return kUITextMissW;
    return language == 0 ? row->key.data() : row->english.data();
}

std::string FormatUITextV(std::u16string_view key, VuDav::FORMAT_ARG_LIST args) {
    const char* format = TranslateUIText(key);
    // The formatter tells only what fit, so grow until the text fits with room to spare.
    std::string out(256, '\0');
    for (;;) {
        const int written = VuDav::CharcodeVsnprintf(VuDav::CHARCODE_UTF8, 0, VuDav::CHARCODE_UTF8,
                                                     VuDav::CHARCODE_UTF16LE, out.data(),
                                                     static_cast<int>(out.size()), format, args);
        if (written < 0) return std::string();
        if (static_cast<std::size_t>(written) + 8 < out.size() || out.size() >= (std::size_t{1} << 26)) {
            out.resize(static_cast<std::size_t>(written));
            return out;
        }
        out.assign(out.size() * 4, '\0');
    }
}

}  // namespace runtime

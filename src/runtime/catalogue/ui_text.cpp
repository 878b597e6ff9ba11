#include "runtime/catalogue/ui_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text_table.h"

namespace runtime {

std::atomic<int32_t> UILanguage{1};

namespace {

// One entry per key, holding the value its last catalogue entry gives. The
// table is fixed for the run, so the lookups share it without a lock and
// every value stays where it is: a wide result outlives a change of language.
struct UITextIndex {
    std::vector<const UITextRow*> byKey;  // sorted by UTF-16 code units, one per key
};

const UITextIndex& Index() {
    // Built once, safe against concurrent first calls.
    static const UITextIndex index = [] {
        UITextIndex built;
        const std::size_t count = UITextRowCount();
        const UITextRow* rows = UITextRows();
        built.byKey.reserve(count);
        for (std::size_t i = 0; i < count; ++i) built.byKey.push_back(&rows[i]);
        // Stable, so entries of one key stay in catalogue order; the last wins.
        std::stable_sort(built.byKey.begin(), built.byKey.end(),
                         [](const UITextRow* a, const UITextRow* b) { return a->key < b->key; });
        std::vector<const UITextRow*> unique;
        unique.reserve(built.byKey.size());
        for (const UITextRow* row : built.byKey) {
            if (!unique.empty() && unique.back()->key == row->key) {
                unique.back() = row;
            } else {
                unique.push_back(row);
            }
        }
        built.byKey = std::move(unique);
        return built;
    }();
    return index;
}

// The row for `text` in the current language, or null for a miss.
const UITextRow* Find(std::u16string_view text, int32_t language) {
    if (language != 0 && language != 1) return nullptr;
    const std::vector<const UITextRow*>& rows = Index().byKey;
    auto it = std::lower_bound(rows.begin(), rows.end(), text,
                               [](const UITextRow* row, std::u16string_view key) { return row->key < key; });
    if (it == rows.end() || (*it)->key != text) return nullptr;
    return *it;
}

// Each thread has its own ring, so the download worker's results never
// overwrite a result the main thread still holds.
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

}  // namespace runtime

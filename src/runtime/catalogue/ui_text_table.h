// The UI text catalogue, made at build time from ui_text_catalogue.tsv.
#pragma once
#include <cstddef>
#include <string_view>

namespace runtime {

// Where a row's English value comes from.
enum class UITextOrigin : unsigned char {
    Given,  // the catalogue's own English text
    Ours,   // an English text written for this program where none was given
    Key,    // no code passes the row yet: the value is the key itself
};

struct UITextRow {
    // Every view is over a string literal, so data() is NUL-terminated.
    std::u16string_view key;
    std::u16string_view english;
    std::string_view keyUtf8;
    std::string_view englishUtf8;
    UITextOrigin origin;
};

// Every row in catalogue order; a key that comes again takes the value of
// its last entry.
const UITextRow* UITextRows();
std::size_t UITextRowCount();

// One row number per key, that of its last entry, in the order of the keys'
// UTF-16 code units (a proper prefix first): the order the lookups search.
const unsigned short* UITextKeyOrder();
std::size_t UITextKeyCount();

}  // namespace runtime

// The UI text catalogue: every row in catalogue order, keys repeated where the
// catalogue repeats them (the last entry of a key gives its value).
#pragma once
#include <cstddef>
#include <string_view>

namespace runtime {

// Where a row's English value comes from.
enum class UITextOrigin : unsigned char {
    Given,  // the catalogue's own English text
    Ours,   // an English text written for this program where none was given
    Key,    // no caller passes the row yet: the value is the key itself
};

struct UITextRow {
    // Every view is over a string literal, so data() is NUL-terminated.
    std::u16string_view key;
    std::u16string_view english;
    std::string_view keyUtf8;
    std::string_view englishUtf8;
    UITextOrigin origin;
};

const UITextRow* UITextRows();
std::size_t UITextRowCount();

}  // namespace runtime

/*
 * Hands the lookups the build-time rows and sorted key order from the included table.
 */
#include "runtime/catalogue/ui_text_table.h"

namespace runtime {

namespace {
#include "runtime/catalogue/ui_text_rows.inc"
}  // namespace

const UITextRow* UITextRows() { return kUITextRows; }
// Counts come from the arrays' own sizes.
std::size_t UITextRowCount() { return sizeof(kUITextRows) / sizeof(kUITextRows[0]); }
const unsigned short* UITextKeyOrder() { return kUITextKeyOrder; }
std::size_t UITextKeyCount() { return sizeof(kUITextKeyOrder) / sizeof(kUITextKeyOrder[0]); }

}  // namespace runtime

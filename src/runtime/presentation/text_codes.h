// Text codes: the backslash codes and alignment tags that authors write into
// event-command texts. The scan finds them; the expansion evaluates them when
// a command uses the text: value codes become the current values of
// variables, system values, database cells and picture names, layout codes
// become the internal markers of text_code_markers.h that the message
// renderer reads. Texts are UTF-8 with their own length (a marker's payload
// may hold 0x00 or 0x01).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// The kinds the scan reports (the number a written form stands for).
enum TextCodeKind : int {
    kCodeEscapedBackslash = 1,
    kCodeLoneBackslash = 2,
    kCodeVariable = 10,  // 11-19: the spare sets
    kCodeStringVariable = 20,
    kCodeSelf = 30,
    kCodeCommonSelf = 31,
    kCodeSystemVariable = 40,
    kCodeSystemString = 41,
    kCodeUserDB = 50,
    kCodeVariableDB = 51,
    kCodeSystemDB = 52,
    kCodeCarriageReturn = 100,
    kCodePictureName = 150,
};

// Each code found, in text order: its kind and the byte position of its
// first character.
struct TextCodeScan {
    std::vector<int> kinds;
    std::vector<std::size_t> positions;
};

// Finds the codes of a text; with `valuesOnly` only the value codes are
// reported (layout codes, escapes and carriage returns are passed over as
// they would be in full mode). Markers already in the text are skipped
// whole; one whose length byte would not advance or which runs past the
// text ends the scan.
TextCodeScan ScanTextCodes(std::string_view text, bool valuesOnly);

// Evaluates the codes of `text` for the interpreter with those event,
// common-event and map numbers (what \self and \cself read). `firstLine`
// takes a first line "@N" off into system variable 0; `wrap` puts the prefix
// and suffix (null: nothing) round the text; with `valuesOnly` only the value
// codes are evaluated. Errors are reported through the error window and
// evaluation goes on. Reads the live variable store and databases.
std::string ExpandTextCodes(std::int32_t eventNumber, std::int32_t commonNumber, std::int32_t mapNumber,
                            bool valuesOnly, bool wrap, const std::string* prefix, const std::string* suffix,
                            bool firstLine, std::string text);

// A decimal number as the C library's atoi reads it from `at` (white space,
// one sign, digits), bounded by the text and held to the int range; 0
// without digits.
std::int32_t ReadCodeNumber(std::string_view text, std::size_t at);

}  // namespace runtime

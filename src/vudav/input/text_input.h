// Text input fields and the input method: up to 256 fields that edit a
// UTF-16 text with cursor, selection, clipboard and line breaks, fed from
// the ring of typed characters (input_chars.h) once per frame; the input
// method's state of the library window and its composition. Main thread
// only. A field handle has type 9 and lives in a private table of 256.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "host/window/user_types.h"

namespace VuDav {

inline constexpr int TEXT_INPUT_FIELD_MAX = 256;
inline constexpr int TEXT_INPUT_HANDLE_TYPE = 9;

int InitializeTextInput();
int TerminateTextInput();

// A field of maximumLength (bytes of the current char code, and units) with
// its options; the handle, or -1 (length 0 or less, no free slot, no memory).
int CreateTextInputField(int maximumLength, int cancelAllowed, int halfWidthOnly, int numericOnly,
                         int doubleWidthOnly, int multiLine);
int DeleteTextInputField(int handle);
int DeleteAllTextInputFields();
// A negative handle: no field. 0, or -1 for an invalid handle.
int SetActiveTextInputField(int handle);
// 2 cancelled, 1 completed, 0 editing, -1 invalid.
int GetTextInputFieldState(int handle);
int SetTextInputFieldString(const char* text, int handle);
int SetTextInputFieldStringWide(const char16_t* text, int handle);
// The text in the current char code; the buffer must hold it.
int GetTextInputFieldString(char* buffer, int handle);
// 17 colours, each the low 32 bits of its argument; all bits set keeps a
// colour (for arguments 12-15: restores its default).
int SetTextInputColors(std::int64_t fieldText, std::int64_t fieldCursor, std::int64_t compositionBack,
                       std::int64_t compositionCursor, std::int64_t clauseLine, std::int64_t targetClauseBack,
                       std::int64_t spare1, std::int64_t fieldTextEdge, std::int64_t selectedCandidateEdge,
                       std::int64_t spare2, std::int64_t candidateFrame, std::int64_t candidateBack,
                       std::int64_t selectionBox, std::int64_t selectedText, std::int64_t selectedTextEdge,
                       std::int64_t compositionText, std::int64_t compositionTextEdge);
int EnableIMEInput(int flag);
int ApplyImeState(int force);
// Per frame from the message call: the input method's reopen step and the
// active field's editing.
void ProcessTextInput();
host::LRESULT HandleImeMessage(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
// Drops the typed characters still waiting and cancels a composition.
int DiscardPendingInputChars();

// The drawing a field needs of graphics and fonts, which sit above input:
// system/ installs them once those areas offer them; until then a field is
// not drawn (-1). Colours are packed screen colours; boxes are filled or
// outlined, right and bottom exclusive.
struct TEXT_INPUT_DRAW_HOOKS {
    int (*GetDrawArea)(host::RECT* area);
    int (*Draw2DBox)(int x1, int y1, int x2, int y2, std::uint32_t color, int fill);
    int (*GetDefaultFontHandle)();
    int (*GetFontHandleSize)(int font);
    int (*MeasureStringWidthW)(const char16_t* text, int units, int font);
    int (*DrawStringWithFontW)(int x, int y, const char16_t* text, std::uint32_t color, int font,
                               std::uint32_t edgeColor);
};
void SetTextInputDrawHooks(const TEXT_INPUT_DRAW_HOOKS* hooks);
// Draws a field at x, y in the draw area (its text wrapped at the area's
// right edge and scrolled to the cursor's line), with the composition and,
// with candidateFlag, up to 5 candidate lines when it is the active field.
// -1 for an invalid or completed field or an empty area.
int DrawTextInputField(int x, int y, int handle, int candidateFlag);
// The composition at x, y (continuation lines from the area's left edge),
// and with candidateFlag the candidate window of up to maxLines lines.
int DrawImeComposition(int x, int y, int candidateFlag, int maxLines);

// What the window procedure reads and sets.
int IsImeComposing();
int IsImeOpen();
int IsImeEnabled();
void SetImeReopenState(int state);

}  // namespace VuDav

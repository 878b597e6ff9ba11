// The text input's records, shared by its files and read by its tests.
#pragma once
#include <cstdint>

#include "host/window/imm.h"
#include "vudav/input/text_input.h"

namespace VuDav {

struct TEXT_INPUT_FIELD {
    std::int32_t used;
    std::int32_t checkValue;  // 0-254, matches the handle
    std::int32_t completed;
    std::int32_t cancelled;
    std::int32_t length;  // units
    std::int32_t maximumLength;
    std::int32_t selectionAnchor, selectionEnd;  // -1: no selection
    std::int32_t firstDrawnUnit;
    std::int32_t cursor;
    char16_t* text;  // maximumLength + 1 units
    std::int32_t cancelAllowed, halfWidthOnly, numericOnly, doubleWidthOnly, multiLine;
};

enum TEXT_INPUT_COLOR {
    TIC_FIELD_TEXT,
    TIC_FIELD_TEXT_EDGE,
    TIC_FIELD_CURSOR,
    TIC_SELECTED_TEXT,
    TIC_SELECTED_TEXT_EDGE,
    TIC_SELECTION_BOX,
    TIC_COMPOSITION_TEXT,
    TIC_COMPOSITION_TEXT_EDGE,
    TIC_COMPOSITION_BACK,
    TIC_COMPOSITION_CURSOR,
    TIC_CLAUSE_LINE,
    TIC_TARGET_CLAUSE_TEXT,
    TIC_TARGET_CLAUSE_BACK,
    TIC_CANDIDATE_TEXT,
    TIC_CANDIDATE_TEXT_EDGE,
    TIC_SELECTED_CANDIDATE_TEXT,
    TIC_SELECTED_CANDIDATE_EDGE,
    TIC_CANDIDATE_FRAME,
    TIC_CANDIDATE_BACK,
    TIC_SPARE_1,
    TIC_SPARE_2,
    TIC_COUNT
};

struct IME_STATE {
    std::int32_t composing;
    char16_t composition[512];
    std::int32_t compositionCursor;  // characters
    std::uint32_t clauses[1024];
    std::int32_t clauseCount;
    std::uint8_t attributes[1024];
    std::int32_t attributeCount;
    void* candidateList;  // a copy of the input method's candidate list
    std::int32_t candidateListSize;
    std::int32_t programRequest;
    std::int32_t fieldRequest;
    std::int32_t enabled;
    host::HIMC savedContext;  // detached while the input method is off
    std::int32_t open;
    std::int32_t reopenState;  // 0 idle, 1-4 the steps
    char16_t reopenText[512];
    std::int32_t activeField;  // handle, -1 none
    std::uint32_t colors[TIC_COUNT];
    std::int32_t compositionEdgeSet;
    std::int32_t openStatusGuard;
    std::int32_t cursorShownAt;  // the cursor's blink restarts here
};

extern TEXT_INPUT_FIELD TextInputFields[TEXT_INPUT_FIELD_MAX];
extern IME_STATE ImeState;

// The field behind a handle, or null.
TEXT_INPUT_FIELD* GetTextInputField(int handle);

// Puts every field and the input method's record back as at program start.
void ResetTextInputForTesting();

}  // namespace VuDav

/*
 * Notes each font-cache clear request in the call log, then runs the installed hook if any.
 */
#include "runtime/core/font_requests.h"

#include "runtime/core/stand_ins.h"

namespace runtime {
namespace {
void (*clearHook)() = nullptr;
}  // namespace

void ClearFontCache() {
    NoteShellStep("ClearFontCache");
    if (clearHook != nullptr) clearHook();
}

void SetFontCacheClearHook(void (*hook)()) { clearHook = hook; }

}  // namespace runtime

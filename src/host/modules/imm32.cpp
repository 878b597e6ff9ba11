// Exports of "Imm32.dll": the input method over SDL's text editing.
#include "host/module.h"
#include "host/window/imm.h"

namespace host {

// Builds the table that pairs each of the nine Imm export names with the host function of the same
// name, each wrapped by Export.
std::span<const ModuleExport> Imm32Exports() {
    // Static, so it is built once on the first call and lives until exit, which the returned span
    // depends on.
    static const ModuleExport exports[] = {
        {"ImmGetContext", Export(&ImmGetContext)},
        {"ImmReleaseContext", Export(&ImmReleaseContext)},
        {"ImmAssociateContext", Export(&ImmAssociateContext)},
        {"ImmGetCompositionStringW", Export(&ImmGetCompositionStringW)},
        {"ImmSetCompositionStringW", Export(&ImmSetCompositionStringW)},
        {"ImmGetOpenStatus", Export(&ImmGetOpenStatus)},
        {"ImmSetOpenStatus", Export(&ImmSetOpenStatus)},
        {"ImmNotifyIME", Export(&ImmNotifyIME)},
        {"ImmGetCandidateListW", Export(&ImmGetCandidateListW)},
    };
    return exports;
}

}  // namespace host

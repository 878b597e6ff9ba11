// Exports of "msacm32.dll" that the host provides: the compression manager's
// stream conversion.
#include "host/acm/acm.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> Msacm32Exports() {
    static const ModuleExport exports[] = {
        {"acmFormatSuggest", Export(&acmFormatSuggest)},
        {"acmStreamOpen", Export(&acmStreamOpen)},
        {"acmStreamClose", Export(&acmStreamClose)},
        {"acmMetrics", Export(&acmMetrics)},
        {"acmStreamPrepareHeader", Export(&acmStreamPrepareHeader)},
        {"acmStreamConvert", Export(&acmStreamConvert)},
        {"acmStreamUnprepareHeader", Export(&acmStreamUnprepareHeader)},
        {"acmStreamSize", Export(&acmStreamSize)},
    };
    return exports;
}

}  // namespace host

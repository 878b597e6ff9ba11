// The font-cache clear that floors below the message fonts ask for (a
// changed font thickness, the data reload). The message fonts install the
// clear; each request is noted in the stand-in call log, and until the
// clear is installed nothing else happens.
#pragma once

namespace runtime {

void ClearFontCache();
// Installs what the request runs; null puts the noting stand-in back.
void SetFontCacheClearHook(void (*hook)());

}  // namespace runtime

// kernel32's global memory blocks, as the clipboard hands them over. A
// handle is the block's address; only blocks made here are accepted.
#pragma once
#include "host/win_types.h"

namespace host {

using HGLOBAL = HANDLE;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null when freed, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL block);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

}  // namespace host

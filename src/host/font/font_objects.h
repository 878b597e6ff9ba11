// How the GDI service reaches font objects: the object calls (delete,
// select, get) on fonts, and forgetting a device context.
#pragma once
#include "host/font/font_types.h"

namespace host::font_objects {

bool IsFont(HGDIOBJ object);
BOOL DeleteFont(HGDIOBJ object);
// The previous font of the DC (the stock system font at first).
HGDIOBJ SelectFont(HDC dc, HGDIOBJ font);
// A stock font: the DC goes back to the system font.
HGDIOBJ SelectStockFont(HDC dc);
void ForgetDc(HDC dc);
// A LOGFONTW (or LOGFONTA) of the request as given; the bytes written, or 0.
int GetFontObject(HGDIOBJ font, int size, LPVOID out, bool wide);

}  // namespace host::font_objects

// The font shims of the Windows-function table: the wide function when the
// wide API works, the narrow one with texts and face names converted
// through the current char code otherwise; with neither the call fails as
// the system's would.
#include <cstring>
#include <string>

#include "vudav/base/win_api.h"

namespace VuDav {

namespace {

// Loads the table before its flag is read; the wide form is chosen only when the wide API works
// and the caller reports the wide function present, so a host that lacks one wide entry still gets
// the narrow form for that call.
bool UseWide(bool wideExists) {
    EnsureWinApiTable();
    return WinAPIData.WideApiWorks && wideExists;
}

// The first `count` units of a text as a NUL-terminated copy, for the
// narrow forms that convert NUL-terminated texts.
std::u16string Prefix(const char16_t* text, int count) {
    // A null text or a count of 0 or less gives an empty string, so the narrow call then gets a
    // text of length 0; a NUL inside the first count units ends the text at conversion.
    if (text == nullptr || count <= 0) return {};
    return std::u16string(text, static_cast<std::size_t>(count));
}

}  // namespace

host::HFONT CallCreateFontW(int height, int width, int escapement, int orientation, int weight, host::DWORD italic,
                            host::DWORD underline, host::DWORD strikeOut, host::DWORD charSet,
                            host::DWORD outPrecision, host::DWORD clipPrecision, host::DWORD quality,
                            host::DWORD pitchAndFamily, const char16_t* face) {
    if (UseWide(WinAPIData.CreateFontW != nullptr))
        return WinAPIData.CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                      charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
    NarrowText name(face);
    // A failed conversion or a host without CreateFontA yields a null font, as a failed
    // CreateFontW would.
    if (!name.Valid() || !WinAPIData.CreateFontA) return nullptr;
    return WinAPIData.CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                  outPrecision, clipPrecision, quality, pitchAndFamily, name.c_str());
}

int CallGetFontObjectW(host::HFONT font, host::LOGFONTW* out) {
    // A null target gives 0 on both paths, before any system call.
    if (out == nullptr) return 0;
    if (UseWide(WinAPIData.GetObjectW != nullptr))
        return WinAPIData.GetObjectW(font, static_cast<int>(sizeof(host::LOGFONTW)), out);
    if (!WinAPIData.GetObjectA) return 0;
    host::LOGFONTA a{};
    const int got = WinAPIData.GetObjectA(font, static_cast<int>(sizeof a), &a);
    if (got <= 0) return 0;
    // The narrow and wide LOGFONT share every field before the face name, so one block copy
    // carries height through pitch-and-family unchanged.
    std::memcpy(out, &a, offsetof(host::LOGFONTA, lfFaceName));
    // Forces an end to the face name even when the system filled all LF_FACESIZE bytes.
    a.lfFaceName[host::LF_FACESIZE - 1] = 0;
    NarrowToWide(a.lfFaceName, out->lfFaceName, host::LF_FACESIZE);
    // Reports the wide structure's size, as GetObjectW would, not the narrow byte count the system
    // returned.
    return static_cast<int>(sizeof(host::LOGFONTW));
}

host::BOOL CallGetTextMetricsW(host::HDC dc, host::TEXTMETRICW* metrics) {
    if (UseWide(WinAPIData.GetTextMetricsW != nullptr)) return WinAPIData.GetTextMetricsW(dc, metrics);
    if (metrics == nullptr || !WinAPIData.GetTextMetricsA) return host::FALSE;
    host::TEXTMETRICA a{};
    if (!WinAPIData.GetTextMetricsA(dc, &a)) return host::FALSE;
    // Fields before tmFirstChar have the same layout in both structures and copy as one block;
    // from there the narrow form holds bytes where the wide form holds wide units, so each field
    // is widened one by one.
    std::memcpy(metrics, &a, offsetof(host::TEXTMETRICA, tmFirstChar));
    // The four character codes keep their numeric value in the current char code; they are not
    // converted to wide characters.
    metrics->tmFirstChar = a.tmFirstChar;
    metrics->tmLastChar = a.tmLastChar;
    metrics->tmDefaultChar = a.tmDefaultChar;
    metrics->tmBreakChar = a.tmBreakChar;
    metrics->tmItalic = a.tmItalic;
    metrics->tmUnderlined = a.tmUnderlined;
    metrics->tmStruckOut = a.tmStruckOut;
    metrics->tmPitchAndFamily = a.tmPitchAndFamily;
    metrics->tmCharSet = a.tmCharSet;
    return host::TRUE;
}

host::BOOL CallGetTextExtentPoint32W(host::HDC dc, const char16_t* text, int count, host::SIZE* size) {
    if (UseWide(WinAPIData.GetTextExtentPoint32W != nullptr))
        return WinAPIData.GetTextExtentPoint32W(dc, text, count, size);
    // A negative count fails here, while the wide path passes it to the system unchanged.
    if (count < 0 || !WinAPIData.GetTextExtentPoint32A) return host::FALSE;
    const std::u16string wide = Prefix(text, count);
    NarrowText narrow(wide.c_str());
    if (!narrow.Valid()) return host::FALSE;
    // The length is recounted in bytes after conversion because one wide unit may become several
    // bytes; 3 units can become 6 bytes in a double-byte char code.
    return WinAPIData.GetTextExtentPoint32A(dc, narrow.c_str(), static_cast<int>(std::strlen(narrow.c_str())), size);
}

host::BOOL CallTextOutW(host::HDC dc, int x, int y, const char16_t* text, int count) {
    if (UseWide(WinAPIData.TextOutW != nullptr)) return WinAPIData.TextOutW(dc, x, y, text, count);
    if (count < 0 || !WinAPIData.TextOutA) return host::FALSE;
    const std::u16string wide = Prefix(text, count);
    NarrowText narrow(wide.c_str());
    if (!narrow.Valid()) return host::FALSE;
    // As for the text extent, TextOutA gets the converted byte length, not the wide count.
    return WinAPIData.TextOutA(dc, x, y, narrow.c_str(), static_cast<int>(std::strlen(narrow.c_str())));
}

}  // namespace VuDav

/*
 * Supplies the code pages, debug-output routing, DPI awareness and locale language the host
 * reports. Settings() reads the environment once, on its first call, into a function-local static
 * that the getters here share, so later changes to those variables are not seen. The locale query
 * reads the environment again at each call and maps the language part to an English name through a
 * small table.
 */
#include "host/kernel/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <algorithm>

#include "host/utf.h"

namespace host {
namespace {

// Accepts only a whole decimal number from 1 to 65535: "1252" gives 1252, while "", "0", "12ab" or
// "70000" give the fallback.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == 0 && n > 0 && n < 0x10000) ? static_cast<int>(n) : fallback;
}

// Set by SetProcessDpiAwareness and returned by GetProcessDpiAwareness; nothing else here reads
// it.
int g_dpiAwareness = 0;

}  // namespace

HostSettings& Settings() {
    static HostSettings settings = [] {
        HostSettings s;
        s.ansiCodePage = static_cast<UINT>(EnvInt("VUDAV_CODEPAGE", 932));
        // The OEM default follows the ANSI page already read, so VUDAV_CODEPAGE=1252 alone sets
        // both to 1252.
        s.oemCodePage = static_cast<UINT>(EnvInt("VUDAV_OEMCODEPAGE", static_cast<int>(s.ansiCodePage)));
        s.dpi = EnvInt("VUDAV_DPI", 96);
        const char* d = std::getenv("VUDAV_DEBUG_OUTPUT");
        // Any non-empty value other than "0" turns it on.
        s.debugOutputToStderr = d && *d && std::strcmp(d, "0") != 0;
        return s;
    }();
    return settings;
}

UINT GetACP() { return Settings().ansiCodePage; }
UINT GetOEMCP() { return Settings().oemCodePage; }

void OutputDebugStringA(LPCSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(Utf16ToUtf8(text).c_str(), stderr);
}

HRESULT SetProcessDpiAwareness(int value) {
    if (value < 0 || value > 2) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    g_dpiAwareness = value;
    return 0;
}

HRESULT GetProcessDpiAwareness(HANDLE, int* value) {
    if (!value) return static_cast<HRESULT>(0x80070057);
    *value = g_dpiAwareness;
    return 0;
}

const char16_t* EnglishLanguageNameOf(const char* localeValue) {
    struct Language {
        const char* code;
        const char16_t* name;
    };
    static constexpr Language kLanguages[] = {
        {"ja", u"Japanese"}, {"en", u"English"},    {"de", u"German"},  {"fr", u"French"},
        {"ko", u"Korean"},   {"zh", u"Chinese"},    {"es", u"Spanish"}, {"it", u"Italian"},
        {"ru", u"Russian"},  {"pt", u"Portuguese"}, {"nl", u"Dutch"},   {"pl", u"Polish"},
    };
    if (!localeValue) return u"English";
    // The language is the part before "_", "." or "@".
    std::string code(localeValue, std::strcspn(localeValue, "_.@"));
    // ASCII-only lowercasing, so "JA_JP" still matches "ja".
    for (char& c : code) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const Language& l : kLanguages)
        if (code == l.code) return l.name;
    // "C", "POSIX", an empty or unknown language: the system's own texts are English.
    return u"English";
}

int GetLocaleInfoEx(LPCWSTR locale, DWORD type, LPWSTR data, int size) {
    // A non-null locale must be exactly the system-default name; any other gets 0.
    if (locale && std::u16string_view(locale) != LOCALE_NAME_SYSTEM_DEFAULT) return 0;
    if (type != LOCALE_SENGLISHLANGUAGENAME || size < 0 || (size > 0 && !data)) return 0;
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        if (value && *value) break;
        value = nullptr;
    }
    const std::u16string_view text = EnglishLanguageNameOf(value);
    // Counts the terminator: "Japanese" needs 9 units, so size 0 returns 9, size 8 returns 0, and
    // size 9 or more writes the name and returns 9.
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) return 0;
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = u'\0';
    return needed;
}

}  // namespace host

// How the heap and tracked memory write their reports (failed growth, damage
// found before the process ends, leak dumps, the operation log) without
// including the log, which itself allocates: the log installs its writers
// here (InstallLogAsMemoryReport in log.h). Until then reports are dropped.
#pragma once
#include "vudav/base/format.h"

namespace VuDav {

struct MEMORY_REPORT_HOOKS {
    int (*LineW)(const char16_t* text);  // a log line with its time stamp
    int (*RawW)(const char16_t* text);   // text as it is
    int (*LineA)(const char* text);      // a line in code page 932
    int (*FormatW)(const char16_t* format, FORMAT_ARG_LIST args);
    int (*FormatPlainW)(const char16_t* format, FORMAT_ARG_LIST args);
};

// Null removes the writers.
void SetMemoryReportHooks(const MEMORY_REPORT_HOOKS* hooks);
const MEMORY_REPORT_HOOKS* GetMemoryReportHooks();

inline int ReportLineW(const char16_t* text) {
    const MEMORY_REPORT_HOOKS* h = GetMemoryReportHooks();
    return h && h->LineW ? h->LineW(text) : 0;
}
inline int ReportRawW(const char16_t* text) {
    const MEMORY_REPORT_HOOKS* h = GetMemoryReportHooks();
    return h && h->RawW ? h->RawW(text) : 0;
}
inline int ReportLineA(const char* text) {
    const MEMORY_REPORT_HOOKS* h = GetMemoryReportHooks();
    return h && h->LineA ? h->LineA(text) : 0;
}
template <typename... A>
int ReportFormatW(const char16_t* format, A... args) {
    const MEMORY_REPORT_HOOKS* h = GetMemoryReportHooks();
    return h && h->FormatW ? h->FormatW(format, FORMAT_ARG_PACK<A...>(args...)) : 0;
}
template <typename... A>
int ReportFormatPlainW(const char16_t* format, A... args) {
    const MEMORY_REPORT_HOOKS* h = GetMemoryReportHooks();
    return h && h->FormatPlainW ? h->FormatPlainW(format, FORMAT_ARG_PACK<A...>(args...)) : 0;
}

}  // namespace VuDav

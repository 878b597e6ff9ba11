/*
 * Writes the host's diagnostic lines to standard error and passes them, or other libraries' lines
 * alone, to one registered sink. A single mutex guards the sink pointer, and each call into the
 * sink runs while that lock is held.
 */
#include "host/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace host {
namespace {

std::mutex g_sinkLock;
DIAGNOSTIC_SINK g_sink = nullptr;

}  // namespace

void SetDiagnosticSink(DIAGNOSTIC_SINK sink) {
    std::lock_guard lock(g_sinkLock);
    g_sink = sink;
}

void ReportDiagnostic(std::string_view line) {
    std::fprintf(stderr, "host: %.*s\n", static_cast<int>(line.size()), line.data());
    ForwardDiagnostic(line);
}

void ForwardDiagnostic(std::string_view line) {
    const std::string text(line);
    std::lock_guard lock(g_sinkLock);
    if (g_sink) g_sink(text.c_str());
}

}  // namespace host

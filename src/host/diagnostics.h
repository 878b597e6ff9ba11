// Lines the host writes about the roads it takes (how windows are drawn,
// what fell back and why). They go to standard error, and to the sink a
// program registers: the library forwards them into its own log, so a
// player's log says how its frames reach the screen.
#pragma once
#include <string_view>

namespace host {

// Receives one line, UTF-8, without a line end.
using DIAGNOSTIC_SINK = void (*)(const char* line);

// Null stops the forwarding; once this returns, the old sink is not called
// again (a line on its way on another thread has finished).
void SetDiagnosticSink(DIAGNOSTIC_SINK sink);

// Writes "host: " and the line to standard error and hands the line to the
// sink.
void ReportDiagnostic(std::string_view line);

// Hands the line to the sink alone: another library's own chatter, which
// belongs in the log a program keeps (if any), never on standard error.
void ForwardDiagnostic(std::string_view line);

}  // namespace host

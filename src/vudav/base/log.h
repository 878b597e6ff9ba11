// The library log: "Log.txt" (UTF-8 with a byte-order mark, CR LF line
// ends) plus the debugger output. Each line begins with the milliseconds
// since the log opened, a colon and one tab per indent level. A text that
// does not end in a line feed leaves the line open for the next text.
// Every function returns 0 when written or when the log is off, -1 on
// failure; the error-code forms return -1 whenever the code is not 0.
#pragma once
#include <cstddef>

#include "vudav/base/format.h"

namespace VuDav {

// Text in the library's current char code.
int AddLog(const char* text);
// Text in code page 932.
int AddLogA(const char* text);
// UTF-16LE text.
int AddLogW(const char16_t* text);
// Text in the library's wide char code, written unchanged.
int AddLogRawW(const char16_t* text);
// As AddLogW; a non-zero code and the text also become the last error.
int AddLogWithErrorCodeW(int code, const char16_t* text);
// As AddLog, then -1.
int AddLogAndFail(const char* text);

// The formatted forms (the library's formatter); each appends a line feed.
// A: code-page-932 format and texts. W: UTF-16 format, %s texts in the
// current char code. PlainW: format in the wide char code, %s texts wide.
int AddLogFormatAV(const char* format, FORMAT_ARG_LIST args);
int AddLogFormatWV(const char16_t* format, FORMAT_ARG_LIST args);
int AddLogFormatPlainWV(const char16_t* format, FORMAT_ARG_LIST args);
int AddLogFormatWithErrorCodeWV(int code, const char16_t* format, FORMAT_ARG_LIST args);

template <typename... A>
int AddLogFormatA(const char* format, A... args) {
    return AddLogFormatAV(format, FORMAT_ARG_PACK<A...>(args...));
}
template <typename... A>
int AddLogFormatW(const char16_t* format, A... args) {
    return AddLogFormatWV(format, FORMAT_ARG_PACK<A...>(args...));
}
template <typename... A>
int AddLogFormatPlainW(const char16_t* format, A... args) {
    return AddLogFormatPlainWV(format, FORMAT_ARG_PACK<A...>(args...));
}
template <typename... A>
int AddLogFormatWithErrorCodeW(int code, const char16_t* format, A... args) {
    return AddLogFormatWithErrorCodeWV(code, format, FORMAT_ARG_PACK<A...>(args...));
}

int IncreaseLogIndent();
int DecreaseLogIndent();  // never below 0
// 0 switches the log off (no file is created or written), else on.
int SetLogOutput(int on);
// Makes "Log.txt" new and holds a lock on it while it is open; -1, leaving
// the file alone, while another process holds the log at that path (then no
// line is written until it lets go).
int OpenLogFile();
// A line written after closing opens a new file.
int CloseLogFile();
// No log line is ever drawn on the screen.
int GetScreenLogDrawFlag();

// The folder "Log.txt" goes to. Empty (the default) means the current
// directory at the first opening, which is then kept for the run; a folder
// set here takes effect at the next opening.
int SetLogFolder(const char16_t* folder);

// Where the log finds its folder when none is set: file access installs the
// stream layer's current directory here at start-up. Without a source the
// log opens "Log.txt" relative to the host's current directory. The source
// fills `buffer` (bufferBytes bytes) with a zero-ended folder name; 0 or -1.
using LOG_FOLDER_SOURCE = int (*)(char16_t* buffer, std::size_t bufferBytes);
void SetLogFolderSource(LOG_FOLDER_SOURCE source);

// 1: the host's own lines (how windows are drawn, what fell back) are
// written to the log as well, each on a line of its own after "host: ";
// 0 stops them. Library start-up turns it on, shut-down off.
void ForwardHostLinesToLog(int on);

// Makes the log the writer of the heap's and tracked memory's reports. Done
// when the log's code is part of the program, and again at library start-up.
void InstallLogAsMemoryReport();

// The last error recorded by the error-code forms (code 0 and an empty text
// until one is recorded); the text keeps up to 4,095 units.
int GetLibraryLastErrorCode();
// Records a code and a text (null: an empty text) as the last error.
void RecordLibraryLastError(int code, const char16_t* text);
// Copies the last error text into `buffer` (at most units - 1 of its units
// and a terminator; any thread may be recording a new one meanwhile) and
// returns its whole length in units. Null `buffer`: the length only.
std::size_t GetLibraryLastErrorText(char16_t* buffer, std::size_t units);

}  // namespace VuDav

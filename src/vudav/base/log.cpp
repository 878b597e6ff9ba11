#include "vudav/base/log.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "host/diagnostics.h"
#include "host/utf.h"
#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "vudav/base/memory_report_internal.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"

namespace VuDav {
namespace {

constexpr std::size_t kFolderUnits = 3072 / 2;
constexpr char16_t kFileName[] = u"Log.txt";
constexpr std::size_t kLineStackUnits = 1024;
constexpr std::size_t kUtf8StackBytes = kLineStackUnits * 8 + 8;

struct LIBRARY_LOG {
    std::atomic<int> Opened{0};
    std::atomic<int> Disabled{0};
    char16_t Folder[kFolderUnits] = {};
    char16_t Path[kFolderUnits + 16] = {};
    int StartTime = 0;
    std::atomic<int> Indent{0};
    int Continuation = 0;
    int Utf8 = 0;
    // The file's lock, held from its making until the log closes.
    host::HANDLE Owner = nullptr;
    TRACKED_CRITICAL_SECTION Lock;
};

LIBRARY_LOG g_log;
// Opening and closing happen once each per run in practice; this keeps two
// threads writing their first lines at the same moment from both opening.
std::mutex g_openMutex;
constinit std::atomic<LOG_FOLDER_SOURCE> g_folderSource{nullptr};

// The last error: its text is kept in a field of 8,192 bytes.
constexpr std::size_t kLastErrorUnits = 4096;
std::mutex g_errorMutex;
int g_lastErrorCode = 0;
char16_t g_lastErrorText[kLastErrorUnits] = {};

std::size_t Length16(const char16_t* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

void SetLastErrorText(int code, const char16_t* text) {
    std::lock_guard lock(g_errorMutex);
    g_lastErrorCode = code;
    std::size_t n = text ? Length16(text) : 0;
    if (n > kLastErrorUnits - 1) n = kLastErrorUnits - 1;
    if (n) std::memcpy(g_lastErrorText, text, n * 2);
    g_lastErrorText[n] = 0;
}

// A buffer on the stack when small, from the tracked heap otherwise.
template <typename T, std::size_t N>
struct Buffer {
    T stack[N];
    T* data = nullptr;
    bool heap = false;
    explicit Buffer(std::size_t count) {
        if (count <= N) {
            data = stack;
        } else {
            data = static_cast<T*>(VD_ALLOC(count * sizeof(T)));
            heap = true;
        }
    }
    ~Buffer() {
        if (heap && data) VD_FREE(data);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

int AppendDecimal(char16_t* out, int value) {
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    int k = 0;
    if (value < 0) out[k++] = u'-';
    while (n) out[k++] = static_cast<char16_t>(digits[--n]);
    return k;
}

// Appends the line to the file. `utf8` (null when it could not be had) holds
// `utf8Bytes`, room for the line in UTF-8. True when the file was opened and
// the room was had: only then does the line go to the debugger too.
bool WriteToFile(const char16_t* text, std::size_t units, char* utf8, std::size_t utf8Bytes) {
    EnsureWinApiTable();
    if (!WinAPIData.winmm_module) return false;
    if (!WinAPIData.SetFilePointer || !WinAPIData.WriteFile || !WinAPIData.CloseHandle) return false;
    host::HANDLE file = CallCreateFileW(g_log.Path, host::GENERIC_WRITE, 0, nullptr, host::OPEN_ALWAYS,
                                        host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE || !file) return false;
    WinAPIData.SetFilePointer(file, 0, nullptr, host::FILE_END);
    if (utf8) {
        const int bytes =
            ConvertCharcodeString(text, static_cast<int>(units), CurrentWideCharCode(), utf8, utf8Bytes, 65001);
        if (bytes > 1) {
            host::DWORD written = 0;
            WinAPIData.WriteFile(file, utf8, static_cast<host::DWORD>(bytes - 1), &written, nullptr);
        }
    }
    WinAPIData.CloseHandle(file);
    return utf8 != nullptr;
}

int AddLogLine(int code, const char16_t* text) {
    if (code != 0) SetLastErrorText(code, text);
    const int result = code != 0 ? -1 : 0;
    if (!text) return result;
    if (g_log.Disabled) return result;
    if (!g_log.Opened && OpenLogFile() != 0) return -1;

    // Both buffers are had before the log lock is taken and given back after
    // it is left: a thread holding the memory and heap locks writes to the
    // log (a failed region, the dump of a failed allocation), so waiting for
    // the memory lock while holding the log lock could deadlock.
    const std::size_t length = Length16(text);
    const int indent = g_log.Indent;
    const std::size_t need = static_cast<std::size_t>(indent) + 2 * length + 16;
    Buffer<char16_t, kLineStackUnits> line(need > kLineStackUnits - 1 ? need : 0);
    if (!line.data) return result;
    const std::size_t utf8Bytes = need * 8 + 8;
    Buffer<char, kUtf8StackBytes> utf8(utf8Bytes);

    bool toDebugger = false;
    char16_t* out = line.data;
    std::size_t n = 0;
    ScopedTrackedLock lock(g_log.Lock);
    if (g_log.Continuation == 0) {
        n += static_cast<std::size_t>(AppendDecimal(out, GetNowMilliseconds() - g_log.StartTime));
        out[n++] = u':';
        for (int i = 0; i < indent; ++i) out[n++] = u'\t';
    }
    // Bare line feeds become CR LF up to the first one that already has its
    // CR; from there the text is copied as it is.
    std::size_t pos = 0;
    for (;;) {
        std::size_t lf = pos;
        while (lf < length && text[lf] != u'\n') ++lf;
        if (lf == length || (lf > 0 && text[lf - 1] == u'\r')) {
            std::memcpy(out + n, text + pos, (length - pos) * 2);
            n += length - pos;
            break;
        }
        std::memcpy(out + n, text + pos, (lf - pos) * 2);
        n += lf - pos;
        out[n++] = u'\r';
        out[n++] = u'\n';
        pos = lf + 1;
    }
    out[n] = 0;
    if (n > 0) g_log.Continuation = out[n - 1] != u'\n' ? 1 : 0;
    if (n > 0) toDebugger = WriteToFile(out, n, utf8.data, utf8Bytes);
    lock.Unlock();
    // Outside the lock for the same reason: without the wide calls the
    // debugger text is converted through tracked memory.
    if (toDebugger) CallOutputDebugStringW(out);
    return result;
}

// Units before the terminator of a text whose units are `unit` bytes long.
std::size_t UnitLength(const char* text, int unit) {
    if (unit <= 1) return std::strlen(text);
    std::size_t n = 0;
    for (const char* p = text;; p += unit, ++n) {
        int k = 0;
        while (k < unit && p[k] == 0) ++k;
        if (k == unit) return n;
    }
}

// A narrow text converted to the wide char code, then written.
int AddConverted(int code, const char* text, CHARCODE_FORMAT from) {
    if (!text) return AddLogLine(code, nullptr);
    const CHARCODE_FORMAT to = CurrentWideCharCode();
    const int fromUnit = GetCharcodeUnitSize(from);
    const std::size_t length = UnitLength(text, fromUnit);
    // One UTF-16 unit per source unit at most, except from UTF-32 (a
    // surrogate pair per unit) or into UTF-32 (four bytes per character).
    const std::size_t perUnit = GetCharcodeUnitSize(to) <= 2 && fromUnit <= 2 ? 1 : 2;
    const std::size_t units = (length + 16) * perUnit;
    Buffer<char16_t, 512> wide(units);
    if (!wide.data) return -1;
    ConvertCharcodeString(text, -1, from, wide.data, units * 2, to);
    return AddLogLine(code, wide.data);
}

// Formats into `units` units, then appends a line feed.
template <typename Ch>
void AppendLineFeed(Ch* buffer, int written, int units) {
    int n = written < 0 ? 0 : written;
    if (n > units - 2) n = units - 2;
    buffer[n] = static_cast<Ch>('\n');
    buffer[n + 1] = 0;
}

// Formats a UTF-16 log line into `buffer`, ended with a line feed.
template <std::size_t N>
void FormatLineW(char16_t (&buffer)[N], int wideFlag, const char16_t* format, FORMAT_ARG_LIST args) {
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    const int n = CharcodeVsnprintf(wide, wideFlag, CurrentCharCode(), wide, buffer, static_cast<int>(N) - 1, format, args);
    AppendLineFeed(buffer, n, static_cast<int>(N));
}

// Whether another live process holds the log at this path (a second copy of
// the program started in the same folder, which start-up is about to refuse).
bool LogHeldElsewhere() {
    if (!WinAPIData.LockFile || !WinAPIData.UnlockFile || !WinAPIData.CloseHandle) return false;
    const host::HANDLE file = CallCreateFileW(g_log.Path, host::GENERIC_WRITE, host::FILE_SHARE_READ | host::FILE_SHARE_WRITE,
                                              nullptr, host::OPEN_EXISTING, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!file || file == host::INVALID_HANDLE_VALUE) return false;
    const bool held = !WinAPIData.LockFile(file, 0, 0, 1, 0);
    if (!held) WinAPIData.UnlockFile(file, 0, 0, 1, 0);
    WinAPIData.CloseHandle(file);
    return held;
}

}  // namespace

void SetLogFolderSource(LOG_FOLDER_SOURCE source) { g_folderSource.store(source, std::memory_order_release); }

void InstallLogAsMemoryReport() {
    static constexpr MEMORY_REPORT_HOOKS kHooks = {AddLogW, AddLogRawW, AddLogA, AddLogFormatWV, AddLogFormatPlainWV};
    SetMemoryReportHooks(&kHooks);
}

namespace {

void WriteHostLine(const char* line) {
    const std::u16string text = u"host: " + host::Utf8ToUtf16(line) + u"\n";
    // A line the library left open (a step whose result comes later) is
    // ended first, so the host's line stands on its own with its prefix.
    bool open = false;
    if (g_log.Opened) {
        ScopedTrackedLock lock(g_log.Lock);
        open = g_log.Continuation != 0;
    }
    if (open) AddLogLine(0, u"\n");
    AddLogLine(0, text.c_str());
}

}  // namespace

void ForwardHostLinesToLog(int on) { host::SetDiagnosticSink(on ? &WriteHostLine : nullptr); }

namespace {
// The heap reports through the log from the first allocation on.
[[maybe_unused]] const bool g_reportInstalled = (InstallLogAsMemoryReport(), true);
}  // namespace

int OpenLogFile() {
    std::lock_guard lock(g_openMutex);
    if (g_log.Opened || g_log.Disabled) return 0;
    EnsureWinApiTable();
    if (g_log.Folder[0] == 0) {
        // The stream layer's current directory, the folder game files are
        // read from too.
        char16_t dir[kFolderUnits] = {};
        const LOG_FOLDER_SOURCE source = g_folderSource.load(std::memory_order_acquire);
        if (!source || source(dir, sizeof dir) < 0) dir[0] = 0;
        // Without the stream layer yet, the process's own: a path kept
        // relative would name another file once the current folder changes,
        // and the lock that keeps a second copy off would sit on that one.
        if (dir[0] == 0 && WinAPIData.GetCurrentDirectoryW &&
            WinAPIData.GetCurrentDirectoryW(static_cast<host::DWORD>(kFolderUnits - 1), dir) >= kFolderUnits - 1)
            dir[0] = 0;
        dir[kFolderUnits - 1] = 0;
        std::memcpy(g_log.Folder, dir, sizeof dir);
    }
    std::size_t n = Length16(g_log.Folder);
    std::memcpy(g_log.Path, g_log.Folder, n * 2);
    if (n > 0 && g_log.Path[n - 1] != u'\\' && g_log.Path[n - 1] != u'/') g_log.Path[n++] = u'\\';
    std::memcpy(g_log.Path + n, kFileName, sizeof kFileName);
    // Opening makes the file new: a log another process is writing is left
    // whole, and this process writes no line until that one lets it go.
    if (LogHeldElsewhere()) return -1;
    InitializeTrackedCriticalSection(&g_log.Lock);

    CallDeleteFileW(g_log.Path);
    host::HANDLE file = CallCreateFileW(g_log.Path, host::GENERIC_WRITE, 0, nullptr, host::CREATE_NEW,
                                        host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file && file != host::INVALID_HANDLE_VALUE) {
        static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        host::DWORD written = 0;
        if (WinAPIData.WriteFile) WinAPIData.WriteFile(file, bom, 3, &written, nullptr);
        // The handle stays open with its lock for as long as the log is open.
        if (WinAPIData.LockFile && WinAPIData.LockFile(file, 0, 0, 1, 0)) g_log.Owner = file;
        else if (WinAPIData.CloseHandle) WinAPIData.CloseHandle(file);
    }
    g_log.Utf8 = 1;
    g_log.Indent = 0;
    g_log.Continuation = 0;
    g_log.StartTime = GetNowMilliseconds();
    g_log.Opened = 1;
    return 0;
}

int CloseLogFile() {
    std::lock_guard lock(g_openMutex);
    if (!g_log.Opened) return 0;
    if (g_log.Owner) {
        if (WinAPIData.UnlockFile) WinAPIData.UnlockFile(g_log.Owner, 0, 0, 1, 0);
        if (WinAPIData.CloseHandle) WinAPIData.CloseHandle(g_log.Owner);
        g_log.Owner = nullptr;
    }
    DeleteTrackedCriticalSection(&g_log.Lock);
    g_log.Opened = 0;
    return 0;
}

int AddLog(const char* text) { return AddConverted(0, text, CurrentCharCode()); }
int AddLogA(const char* text) { return AddConverted(0, text, 932); }
int AddLogW(const char16_t* text) { return AddLogLine(0, text); }
int AddLogRawW(const char16_t* text) { return AddLogLine(0, text); }
int AddLogWithErrorCodeW(int code, const char16_t* text) { return AddLogLine(code, text); }

int AddLogAndFail(const char* text) {
    AddLog(text);
    return -1;
}

int AddLogFormatAV(const char* format, FORMAT_ARG_LIST args) {
    if (!format) return 0;
    char buffer[2048];
    const int n = CharcodeVsnprintf(932, 0, 932, CurrentWideCharCode(), buffer, sizeof buffer - 1, format, args);
    AppendLineFeed(buffer, n, static_cast<int>(sizeof buffer));
    return AddLogA(buffer);
}

int AddLogFormatWV(const char16_t* format, FORMAT_ARG_LIST args) {
    if (!format) return 0;
    char16_t buffer[1024];
    FormatLineW(buffer, 0, format, args);
    return AddLogW(buffer);
}

int AddLogFormatPlainWV(const char16_t* format, FORMAT_ARG_LIST args) {
    if (!format) return 0;
    char16_t buffer[2048];
    FormatLineW(buffer, 1, format, args);
    return AddLogRawW(buffer);
}

int AddLogFormatWithErrorCodeWV(int code, const char16_t* format, FORMAT_ARG_LIST args) {
    if (!format) return AddLogWithErrorCodeW(code, nullptr);
    char16_t buffer[1024];
    FormatLineW(buffer, 0, format, args);
    return AddLogWithErrorCodeW(code, buffer);
}

int IncreaseLogIndent() {
    ++g_log.Indent;
    return 0;
}

int DecreaseLogIndent() {
    int v = g_log.Indent;
    while (v > 0 && !g_log.Indent.compare_exchange_weak(v, v - 1)) {
    }
    return 0;
}

int SetLogOutput(int on) {
    g_log.Disabled = on == 0 ? 1 : 0;
    return 0;
}

int GetScreenLogDrawFlag() { return 0; }

int SetLogFolder(const char16_t* folder) {
    std::lock_guard lock(g_openMutex);
    std::size_t n = folder ? Length16(folder) : 0;
    if (n > kFolderUnits - 1) n = kFolderUnits - 1;
    if (n) std::memcpy(g_log.Folder, folder, n * 2);
    g_log.Folder[n] = 0;
    return 0;
}

void RecordLibraryLastError(int code, const char16_t* text) { SetLastErrorText(code, text); }

int GetLibraryLastErrorCode() {
    std::lock_guard lock(g_errorMutex);
    return g_lastErrorCode;
}

std::size_t GetLibraryLastErrorText(char16_t* buffer, std::size_t units) {
    std::lock_guard lock(g_errorMutex);
    const std::size_t n = Length16(g_lastErrorText);
    if (buffer && units > 0) {
        const std::size_t copied = n < units - 1 ? n : units - 1;
        std::memcpy(buffer, g_lastErrorText, copied * 2);
        buffer[copied] = 0;
    }
    return n;
}

}  // namespace VuDav

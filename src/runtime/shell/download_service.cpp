/*
 * Runs at most one HTTP or HTTPS download at a time on a worker thread and reports it back to the
 * game. StartNetDownload checks the URL's file name and the output path inside the game folder,
 * paces repeated starts, fills the shared NetDownloadState and starts the worker. RunWorker
 * fetches the body and either writes it to a temporary file that is copied to the target, or keeps
 * it as text for a string variable. The main thread calls PollNetDownload to copy progress into
 * NetDownloadProgress; once the worker has cleared workerRunning, the poll joins it and then
 * either reports the failure through FinishNetDownload or stores the result. WaitNetDownload
 * cancels a download by closing its network handles, joining the worker and cleaning up; the
 * record's busy flag keeps a second download from starting meanwhile.
 */
#include "runtime/shell/download_service.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_path.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/timer.h"

namespace runtime {

// The one download's record, shared by the main thread and the worker; busy is set by
// StartNetDownload and cleared by FinishNetDownload, PollNetDownload or WaitNetDownload.
NetDownloadRecord NetDownloadState;
// The poll's snapshot: received bytes, total (-1 when unknown), speed, elapsed seconds, remaining
// seconds and status; entries 0 to 4 are read by GetDownloadProgress, entry 5 by
// GetDownloadStatus.
std::atomic<std::int32_t> NetDownloadProgress[6] = {};

namespace {

std::string T(const char16_t* key) { return TranslateUIText(key); }

// Whole seconds, truncated: 2999 ms of play gives 2.
std::int32_t PlayTimeSeconds() { return GameScreenState.playTimeMilliseconds / 1000; }

// Optional replacement waits set by SetNetDownloadClock; it is atomic because both threads read
// it, and a null clock or a null member falls back to the library's own wait.
std::atomic<const NetDownloadClock*> g_clock{nullptr};

void MainWait(int milliseconds) {
    const NetDownloadClock* clock = g_clock.load();
    if (clock && clock->mainWait) clock->mainWait(milliseconds);
    else VuDav::WaitMilliseconds(milliseconds);
}

// The worker never pumps window messages: only the main thread may.
void WorkerWait(int milliseconds) {
    const NetDownloadClock* clock = g_clock.load();
    if (clock && clock->workerWait) clock->workerWait(milliseconds);
    else VuDav::SleepMilliseconds(milliseconds);
}


// Puts the current folder back to ExeFolder, so the relative paths used by the main thread resolve
// from the game's folder.
void ToExeFolder() { host::SetCurrentDirectoryW(host::Utf8ToUtf16(ExeFolder).c_str()); }

// The exchange leaves null behind, so a handle is closed once even when both WaitNetDownload and
// the worker reach it.
void CloseNet(std::atomic<host::HINTERNET>& handle) {
    if (host::HINTERNET h = handle.exchange(nullptr)) host::InternetCloseHandle(h);
}

// Inner handles go first: the request, then the connection, then the session.
void CloseNetHandles(NetDownloadRecord& r) {
    CloseNet(r.request);
    CloseNet(r.connection);
    CloseNet(r.internet);
}

// The handle is reset to invalid, so a second call does nothing.
void CloseTempFile(NetDownloadRecord& r) {
    if (r.tempFile != host::INVALID_HANDLE_VALUE) host::CloseHandle(r.tempFile);
    r.tempFile = host::INVALID_HANDLE_VALUE;
}

// Setting the script's flag to 0 ends its wait; dropping the pointer stops later calls from
// writing it again.
void ReleaseWait(NetDownloadRecord& r) {
    if (r.waitFlag) *r.waitFlag = 0;
    r.waitFlag = nullptr;
}

// Waits for the worker to end and closes its handle.
void JoinWorker(NetDownloadRecord& r) {
    // The thread entry clears workerRunning with release as its last step, so this acquire loop
    // also makes the worker's writes to the record visible here.
    if (!r.threadStarted) return;
    while (r.workerRunning.load(std::memory_order_acquire)) VuDav::SleepMilliseconds(5);
    VuDav::CloseLibraryThread(&r.thread);
    r.thread = VuDav::LIBRARY_THREAD{};
    r.threadStarted = false;
}

// The pacing waits: one share for each of the 2nd, 3rd, 5th and 6th
// earlier starts that lie within the last 30 seconds of play time.
int PacingWait(const NetDownloadRecord& r, int second, int third, int fifth, int sixth) {
    // startHistory[0] is the current start, so entries 1, 2, 4 and 5 are earlier ones. Example: at
    // 100 s of play, since is 70; a start recorded at 75 counts and one at 69 does not.
    const std::int32_t since = r.playSeconds.load() - 30;
    int wait = 0;
    if (since <= r.startHistory[1]) wait += second;
    if (since <= r.startHistory[2]) wait += third;
    if (since <= r.startHistory[4]) wait += fifth;
    if (since <= r.startHistory[5]) wait += sixth;
    return wait;
}

// The worker's failure: its lines are kept for the poll's report.
void Fail(NetDownloadRecord& r, std::string line1 = {}, std::string line2 = {}) {
    // With both lines empty the poll's FinishNetDownload shows no error window; status -1 is what
    // the poll reads once the worker has ended.
    r.lines[0] = std::move(line1);
    r.lines[1] = std::move(line2);
    r.lines[2].clear();
    r.status.store(-1);
}

void RunWorker(NetDownloadRecord& r) {
    // Proxy "NO" connects directly, any other non-empty Proxy is used as "host:port", and an empty
    // one keeps the system's preconfigured setting.
    host::DWORD access = host::INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    if (Proxy == "NO") access = host::INTERNET_OPEN_TYPE_DIRECT;
    else if (!Proxy.empty()) {
        access = host::INTERNET_OPEN_TYPE_PROXY;
        proxy = Proxy + ":" + ProxyPort;
    }
    if (!r.noFile) {
        const std::string base = r.tempPath;
        // Tries the base name and then base1 to base100, 101 names in all; the first that
        // CREATE_ALWAYS can open unshared wins, and tempPath records it.
        for (int attempt = 0; attempt <= 100; ++attempt) {
            const std::string name = attempt == 0 ? base : base + std::to_string(attempt);
            r.tempFile = host::CreateFileW(host::Utf8ToUtf16(name).c_str(), host::GENERIC_WRITE, 0, nullptr,
                                           host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
            if (r.tempFile != host::INVALID_HANDLE_VALUE) {
                r.tempPath = name;
                break;
            }
        }
        if (r.tempFile == host::INVALID_HANDLE_VALUE) {
            Fail(r, T(u"ネット接続エラー：一時ファイルが作成できませんでした"), base);
            return;
        }
    }
    // InternetCrackUrlA copies the host and path into these buffers, whose sizes go in the length
    // fields.
    char hostName[4096] = {};
    char path[4096] = {};
    host::URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = hostName;
    parts.dwHostNameLength = sizeof hostName;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    // A failure with no lines ends the download at the poll without a report.
    if (!host::InternetCrackUrlA(r.url.c_str(), 0, 0, &parts)) return Fail(r);
    host::DWORD flags = host::INTERNET_FLAG_RELOAD | host::INTERNET_FLAG_NO_CACHE_WRITE;
    // Only http and https go ahead; every other scheme fails here.
    if (parts.nScheme == host::INTERNET_SCHEME_HTTPS)
        flags |= host::INTERNET_FLAG_SECURE | host::INTERNET_FLAG_IGNORE_CERT_CN_INVALID |
                 host::INTERNET_FLAG_IGNORE_CERT_DATE_INVALID;
    else if (parts.nScheme != host::INTERNET_SCHEME_HTTP)
        return Fail(r);
    std::string headers = "Accept: */*\r\n\r\n";
    std::string body;
    if (r.post) {
        std::string type = "application/x-www-form-urlencoded";
        body = r.postData;
        // Example: "x<<CONTENT>>text/plain<<CONTENT_END>>hi" sends type "text/plain" and body "hi"
        // (11 and 15 are the two markers' lengths); without both markers the whole postData is
        // sent as a form body.
        const std::size_t open = r.postData.find("<<CONTENT>>");
        const std::size_t close = open == std::string::npos ? open : r.postData.find("<<CONTENT_END>>", open + 11);
        if (close != std::string::npos) {
            type = r.postData.substr(open + 11, close - open - 11);
            body = r.postData.substr(close + 15);
        }
        headers = "Content-Type: " + type;
    }
    // It stays -1 until a status is read, so failures before the response leave -1 for the poll.
    r.httpStatus.store(-1);
    // Each handle goes into the record as soon as it is made, so WaitNetDownload can close it from
    // the main thread.
    r.internet.store(host::InternetOpenA("Nisk RPG EDITOR", access, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
    if (!r.internet.load())
        return Fail(r, FormatUIText(u"ファイル %s のダウンロードに失敗しました", r.fileName.c_str()), r.url);
    const host::HINTERNET internet = r.internet.load();
    // The session is read back from the record, since WaitNetDownload may already have exchanged
    // it for null.
    const host::HINTERNET connection =
        internet ? host::InternetConnectA(internet, hostName, parts.nPort, nullptr, nullptr, host::INTERNET_SERVICE_HTTP, 0, 0)
                 : nullptr;
    r.connection.store(connection);
    if (!connection) return Fail(r);
    const host::HINTERNET request = host::HttpOpenRequestA(connection, r.post ? "POST" : "GET", path, nullptr,
                                                           nullptr, nullptr, flags, 0);
    r.request.store(request);
    if (!request) return Fail(r);
    if (!host::HttpSendRequestA(request, headers.c_str(), static_cast<host::DWORD>(headers.size()),
                                body.empty() ? nullptr : body.data(), static_cast<host::DWORD>(body.size())))
        return Fail(r);
    host::DWORD statusCode = 0;
    host::DWORD size = sizeof statusCode;
    if (!host::HttpQueryInfoA(request, host::HTTP_QUERY_STATUS_CODE | host::HTTP_QUERY_FLAG_NUMBER, &statusCode, &size,
                              nullptr))
        return Fail(r);
    r.httpStatus.store(static_cast<std::int32_t>(statusCode));
    // Any status but 200 fails without lines; the status stays in httpStatus for the poll.
    if (statusCode != 200) return Fail(r);
    char lengthText[1024] = {};
    size = sizeof lengthText;
    // A length that cannot be read, or a negative or unreadable one, counts
    // as none.
    std::int64_t declared = -1;
    // Only a digit string parses: "1234" gives 1234, while an empty text, any other character, or
    // a value passing the limit gives -1.
    if (host::HttpQueryInfoA(request, host::HTTP_QUERY_CONTENT_LENGTH, lengthText, &size, nullptr)) {
        declared = 0;
        for (const char* c = lengthText; *c; ++c) {
            if (*c < '0' || *c > '9' || declared > kNetDownloadUnknownLength) {
                declared = -1;
                break;
            }
            declared = declared * 10 + (*c - '0');
        }
        if (lengthText[0] == '\0') declared = -1;
    }
    // A length at or above kNetDownloadUnknownLength counts as unknown, and the limit then caps
    // the body instead.
    const bool known = declared >= 0 && declared < kNetDownloadUnknownLength;
    const std::int32_t total = known ? static_cast<std::int32_t>(declared) : kNetDownloadUnknownLength;
    r.total.store(total);
    r.received.store(0);
    r.status.store(0);
    r.response.clear();
    WorkerWait(500);
    const std::string interrupted = FormatUIText(u"ファイル %s のダウンロードが途中中断されてしまいました", r.fileName.c_str());
    char chunk[4096];
    for (;;) {
        host::DWORD got = 0;
        if (!host::InternetReadFile(request, chunk, sizeof chunk, &got)) return Fail(r, interrupted);
        // Never past the declared length, nor past the limit without one.
        if (r.response.size() + got > static_cast<std::size_t>(total)) return Fail(r, interrupted);
        // Progress is updated even on the closing zero-byte read. Speed is bytes per whole second
        // with a divisor of at least 1; with a known length, total 50000, received 10000 and speed
        // 5000 give 8 seconds remaining.
        const std::int32_t received = r.received.load() + static_cast<std::int32_t>(got);
        r.received.store(received);
        const std::int32_t elapsed = (VuDav::GetNowMilliseconds() - r.startTime) / 1000;
        r.elapsed.store(elapsed);
        const std::int32_t speed = received / std::max(elapsed, 1);
        r.speed.store(speed);
        if (known) r.remaining.store((total - received) / std::max(speed, 1));
        if (got == 0) break;
        r.response.append(chunk, got);
    }
    // Remote downloads wait 900 ms plus 100, 100, 300 and 400 ms for recent earlier starts, at
    // most 1800 ms.
    if (!r.localServer) WorkerWait(900 + PacingWait(r, 100, 100, 300, 400));
    // The text for a string variable stops at the first NUL and is optionally converted from the
    // game's code page to UTF-8.
    if (r.targetVariable > 0) {
        r.content = r.response.substr(0, r.response.find('\0'));
        if (r.convertResult) r.content = GameTextToUtf8(r.content.c_str(), nullptr, GameLocaleName());
    }
    if (!r.noFile) {
        std::size_t at = 0;
        while (at < r.response.size()) {
            host::DWORD written = 0;
            // WriteFile takes a DWORD length, so the body goes in pieces of at most 2^30 bytes; a
            // failed or zero write stops the loop.
            const host::DWORD piece = static_cast<host::DWORD>(std::min<std::size_t>(r.response.size() - at, 1u << 30));
            if (!host::WriteFile(r.tempFile, r.response.data() + at, piece, &written, nullptr) || written == 0) break;
            at += written;
        }
        CloseTempFile(r);
    }
    r.response.clear();
    r.response.shrink_to_fit();
    CloseNetHandles(r);
    // A target ending in either separator gets the file name appended.
    if (!r.targetPath.empty() && (r.targetPath.back() == '/' || r.targetPath.back() == '\\')) r.targetPath += r.fileName;
    // Variable -2 or noFile finishes successfully without copying to the target.
    if (r.targetVariable == -2 || r.noFile) {
        r.status.store(1);
        return;
    }
    const std::u16string temp = host::Utf8ToUtf16(r.tempPath);
    // FALSE lets the copy overwrite an existing target; the temporary file is deleted whether or
    // not the copy succeeded.
    const bool copied = host::CopyFileW(temp.c_str(), host::Utf8ToUtf16(r.targetPath).c_str(), host::FALSE) != 0;
    if (!copied)
        Fail(r,
             "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認"
             "下さい。",
             r.targetPath);
    host::DeleteFileW(temp.c_str());
    if (copied) r.status.store(1);
}

// workerRunning is cleared only after RunWorker returns, with release ordering, for JoinWorker and
// the poll to wait on.
void NetDownloadThreadEntry(VuDav::LIBRARY_THREAD*, void* param) {
    auto& r = *static_cast<NetDownloadRecord*>(param);
    RunWorker(r);
    r.workerRunning.store(false, std::memory_order_release);
}

// A plain file name: no separator of either kind, no "..", no control
// character and no ':'.
bool IsPlainFileName(const std::string& name) {
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Both copies are folded byte by byte to ASCII lower case before comparing.
bool EqualsNoCase(std::string a, std::string b) {
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b;
}

}  // namespace

void SetNetDownloadClock(const NetDownloadClock* clock) { g_clock.store(clock); }

std::string NetDownloadFileName(const std::string& url) {
    const std::string head = url.substr(0, url.find('?'));
    const std::size_t slash = head.size() < 2 ? std::string::npos : head.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string name = slash + 1 == head.size() ? std::string("index.htm") : head.substr(slash + 1);
    return IsPlainFileName(name) ? name : std::string();
}

// Paths with ':' or "..", or that IsSafeRelativePath refuses, are rejected; a non-empty path must
// also resolve with no error or an Empty one, and relative receives that resolved form.
bool NetDownloadTarget(const std::string& outputPath, const std::string& fileName, std::string& target) {
    target.clear();
    std::string relative;
    bool safe = outputPath.find(':') == std::string::npos && outputPath.find("..") == std::string::npos &&
                IsSafeRelativePath(outputPath);
    if (safe && !outputPath.empty()) {
        const GamePathError error = ResolveGamePathUtf8(outputPath, relative);
        safe = error == GamePathError::None || error == GamePathError::Empty;
    }
    if (!safe) return false;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // An empty path or one ending in a separator names a folder, so "data/" gives the resolved
    // folder plus "/file.zip"; any other path is the target itself.
    const bool toFolder = outputPath.empty() || outputPath.back() == '/' || outputPath.back() == '\\';
    target = toFolder ? (relative.empty() ? fileName : relative + "/" + fileName) : relative;
    // Game.ini holds the player's settings: no download replaces it.
    if (EqualsNoCase(target, "Game.ini")) {
        target.clear();
        return false;
    }
    return true;
}

void FreeNetDownloadBuffer() {
    NetDownloadState.response.clear();
    NetDownloadState.response.shrink_to_fit();
}

// The worker must not be running: Start calls this before creating the thread and the poll after
// JoinWorker. The error window appears only if some line is non-empty.
void FinishNetDownload(const std::string& line1, const std::string& line2, const std::string& line3) {
    NetDownloadRecord& r = NetDownloadState;
    if (!line1.empty() || !line2.empty() || !line3.empty()) ShowErrorWindow(true, line1, line2, line3);
    FreeNetDownloadBuffer();
    if (!r.noFile) CloseTempFile(r);
    CloseNetHandles(r);
    ToExeFolder();
    if (!r.noFile && !r.tempPath.empty()) host::DeleteFileW(host::Utf8ToUtf16(r.tempPath).c_str());
    r.status.store(-1);
    r.received.store(-1);
    r.total.store(-1);
    r.busy = false;
    ReleaseWait(r);
}

bool StartNetDownload(const std::string& url, const std::string& outputPath, bool noFile, std::int32_t targetVariable,
                      std::int32_t* waitFlag, bool post, const std::string& postData, bool convertResult) {
    NetDownloadRecord& r = NetDownloadState;
    // A start while busy returns false and changes nothing; every other path returns true, even
    // when FinishNetDownload has already ended it.
    if (r.busy) return false;
    r.busy = true;
    r.waitFlag = waitFlag;
    // The script's flag stays 1 until ReleaseWait.
    if (waitFlag) *waitFlag = 1;
    r.noFile = noFile;
    r.url = url;
    r.post = post;
    r.postData = postData;
    r.convertResult = convertResult;
    r.tempPath.clear();
    // Local servers skip both the pacing at the start and the one after reading.
    r.localServer = url.starts_with("http://localhost:") || url.starts_with("http://localhost/") ||
                    url.starts_with("https://localhost:") || url.starts_with("https://localhost/");
    const std::string fileName = NetDownloadFileName(url);
    std::string target;
    // An unacceptable output path is explained only in test play; otherwise the download ends
    // silently.
    if (!NetDownloadTarget(outputPath, fileName, target)) {
        if (TestPlayMode != 0)
            FinishNetDownload(T(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                              T(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                              GetEventLocationText());
        else
            FinishNetDownload({}, {}, {});
        return true;
    }
    if (fileName.empty()) {
        FinishNetDownload(T(u"URLにファイル名が指定されていません"), "URL : " + url, {});
        return true;
    }
    r.fileName = fileName;
    r.outputPath = outputPath;
    // The target's folders are made below ExeFolder before the worker writes.
    if (!noFile && target.find('/') != std::string::npos) CreateFolderPath(target.substr(0, target.rfind('/') + 1), ExeFolder);
    ToExeFolder();
    r.targetPath = ExeFolder + target;
    r.gameFolder = ExeFolder;
    r.targetVariable = targetVariable;
    r.startTime = VuDav::GetNowMilliseconds();
    r.received.store(0);
    r.httpStatus.store(-1);
    r.total.store(0);
    r.speed.store(0);
    r.elapsed.store(0);
    r.remaining.store(0);
    r.playSeconds.store(PlayTimeSeconds());
    // The six-entry history shifts one place, dropping the oldest, and records this start first;
    // the main thread then waits 200, 200, 1000 and 1000 ms for recent earlier starts, at most
    // 2400 ms.
    if (!r.localServer) {
        std::copy_backward(r.startHistory, r.startHistory + 5, r.startHistory + 6);
        r.startHistory[0] = r.playSeconds.load();
        if (const int wait = PacingWait(r, 200, 200, 1000, 1000)) MainWait(wait);
    }
    // The worker may add a number to this name if it cannot create the file.
    r.tempPath = r.gameFolder + fileName + "_tmp";
    r.status.store(0);
    for (std::string& line : r.lines) line.clear();
    r.content.clear();
    // It is set before the thread exists so that a poll never sees the worker as finished too
    // early; on a failed creation it is cleared and the failure is reported.
    r.workerRunning.store(true, std::memory_order_release);
    if (VuDav::CreateLibraryThread(&r.thread, &NetDownloadThreadEntry, &r) != 0) {
        r.workerRunning.store(false);
        FinishNetDownload(FormatUIText(u"ファイル %s のダウンロードに失敗しました", fileName.c_str()), url, {});
        return true;
    }
    r.threadStarted = true;
    while (VuDav::ResumeLibraryThread(&r.thread) == 0) VuDav::SleepMilliseconds(1);
    return true;
}

void PollNetDownload() {
    NoteShellStep("PollNetDownload");
    NetDownloadRecord& r = NetDownloadState;
    // The worker's final pacing reads this play time.
    r.playSeconds.store(PlayTimeSeconds());
    const std::int32_t total = r.total.load();
    NetDownloadProgress[0].store(r.received.load());
    NetDownloadProgress[1].store(total == kNetDownloadUnknownLength ? -1 : total);
    NetDownloadProgress[2].store(r.speed.load());
    NetDownloadProgress[3].store(r.elapsed.load());
    NetDownloadProgress[4].store(r.remaining.load());
    NetDownloadProgress[5].store(r.status.load());
    // The snapshot is refreshed even when no download is active.
    if (!r.busy) return;
    // The worker's last HTTP status, for system variable 51.
    GameSystemState.downloadResult = r.httpStatus.load();
    if (r.workerRunning.load(std::memory_order_acquire)) {
        ToExeFolder();
        return;
    }
    JoinWorker(r);
    if (r.status.load() == -1) {
        const std::string l0 = r.lines[0], l1 = r.lines[1], l2 = r.lines[2];
        FinishNetDownload(l0, l1, l2);
        return;
    }
    // On success only a positive variable number receives the text.
    if (r.targetVariable > 0) GameVariables.SetStringVariable(r.targetVariable, nullptr, r.content);
    r.busy = false;
    ReleaseWait(r);
    ToExeFolder();
}

void WaitNetDownload() {
    NoteShellStep("WaitNetDownload");
    NetDownloadRecord& r = NetDownloadState;
    // Closing the handles first lets a worker inside a network call return, so the join can end.
    if (r.threadStarted) {
        CloseNetHandles(r);
        JoinWorker(r);
    }
    // The same cleanup as FinishNetDownload without the error window, and the snapshot's status is
    // set to -1 at once.
    if (r.busy) {
        FreeNetDownloadBuffer();
        if (!r.noFile) CloseTempFile(r);
        ToExeFolder();
        if (!r.noFile && !r.tempPath.empty()) host::DeleteFileW(host::Utf8ToUtf16(r.tempPath).c_str());
        r.status.store(-1);
        r.received.store(-1);
        r.total.store(-1);
        r.busy = false;
        ReleaseWait(r);
        NetDownloadProgress[5].store(-1);
    }
    ToExeFolder();
}

std::int32_t GetDownloadProgress(int item) {
    // Items outside 0 to 4 read 0; the status in entry 5 is read through GetDownloadStatus.
    return item >= 0 && item < 5 ? NetDownloadProgress[item].load() : 0;
}
std::int32_t GetDownloadStatus() { return NetDownloadProgress[5].load(); }

// Only if GameDataRoot plus "_NetDownloadData" is a folder: its contents move up into GameDataRoot
// (trailing slash removed) and the folder is removed.
void DeleteNetDownloadFolder() {
    const std::string folder = GameDataRoot + "_NetDownloadData";
    const std::u16string wide = host::Utf8ToUtf16(folder);
    const host::DWORD attributes = host::GetFileAttributesW(wide.c_str());
    if (attributes == host::INVALID_FILE_ATTRIBUTES || !(attributes & host::FILE_ATTRIBUTE_DIRECTORY)) return;
    std::string root = GameDataRoot;
    if (!root.empty() && root.back() == '/') root.pop_back();
    MoveFolderContents(folder.c_str(), root.c_str());
    host::RemoveDirectoryW(wide.c_str());
}

}  // namespace runtime

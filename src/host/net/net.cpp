/*
 * Carries HTTP requests for the Internet-style calls over libcurl, with each transfer run on the
 * calling thread. Every handle is a NetHandle owned by g_handles under its own address, and that
 * address is also the HINTERNET the caller gets; Find hands out a shared copy checked against the
 * expected kind. Calls go open, connect, open request, send once, then query and read, and each
 * handle is closed on its own. A request reaches its connection and Internet handle through parent
 * pointers, so closing any of them sets a flag that every descendant's Aborted sees, and its
 * transfer stops.
 */
#include "host/net/net.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/kernel/object.h"

namespace host {

namespace {

// Error codes set where the caller's buffer is too small (the length then reports the size needed)
// and where a handle is unknown or of the wrong kind.
constexpr DWORD kInsufficientBuffer = 122;
constexpr DWORD kInvalidHandle = 6;

// Find compares this too, so a connection handle passed where a request is expected fails just
// like an unknown handle.
enum class Kind { Internet, Connection, Request };

// One struct serves all three kinds, and only the fields under its kind's heading are used. The
// parent pointer keeps a closed, unregistered ancestor alive for as long as a descendant still
// needs to read its settings.
struct NetHandle {
    Kind kind;
    std::shared_ptr<NetHandle> parent;
    // Atomic because InternetCloseHandle may set it on one thread while another thread's transfer
    // polls it; the release store pairs with the acquire loads in Aborted.
    std::atomic<bool> closed{false};
    // Internet handle.
    std::string agent;
    // While this stays PRECONFIG, no proxy option is set and libcurl keeps its own default.
    DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    // Connection.
    std::string server;
    INTERNET_PORT port = 0;
    // Request.
    std::string verb;
    std::string object;
    DWORD flags = 0;
    // Created by HttpSendRequestA; the destructor frees these together with the header list.
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string pending;  // body bytes received and not yet read
    // Offset of the first byte not yet handed to InternetReadFile; every byte before it has
    // already been copied out.
    std::size_t pendingAt = 0;
    // Set before any check in HttpSendRequestA, so a request gets a single attempt even when that
    // attempt fails.
    bool sent = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // Stays 0 until HttpSendRequestA reads a response code; HttpQueryInfoA treats 0 as no headers
    // yet.
    long status = 0;
    // Stays -1 while no length was declared; HttpQueryInfoA then reports the content length as not
    // found.
    curl_off_t length = -1;

    explicit NetHandle(Kind k) : kind(k) {}
    // Runs when the last shared copy is released: after the handle is closed and after every call
    // that fetched it through Find has returned. The easy handle is removed from the multi handle
    // before either is cleaned up, which is the order libcurl requires.
    ~NetHandle() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
    }
    // True once this handle or any handle above it was closed.
    bool Aborted() const {
        // Walks up the parent chain, so closing the Internet handle aborts every request beneath
        // it, even one whose connection is still open.
        for (const NetHandle* h = this; h; h = h->parent.get())
            if (h->closed.load(std::memory_order_acquire)) return true;
        return false;
    }
};

// Guards g_handles and g_caFile.
std::mutex g_mutex;
// Holds the reference that InternetCloseHandle drops; while an entry exists, its key address
// cannot be reused by another handle.
std::unordered_map<void*, std::shared_ptr<NetHandle>> g_handles;
std::string g_caFile;
std::atomic<bool> g_refused{false};

// Returns a shared copy taken under the lock, so the handle survives a concurrent close until the
// caller lets go of it. A handle that was already closed is no longer found.
std::shared_ptr<NetHandle> Find(HINTERNET handle, Kind kind) {
    std::lock_guard lock(g_mutex);
    const auto it = g_handles.find(handle);
    if (it == g_handles.end() || it->second->kind != kind) {
        SetLastError(kInvalidHandle);
        return nullptr;
    }
    return it->second;
}

HINTERNET Register(std::shared_ptr<NetHandle> handle) {
    std::lock_guard lock(g_mutex);
    void* key = handle.get();
    g_handles.emplace(key, std::move(handle));
    return key;
}

// curl_global_init must run once, before any other libcurl use; call_once stops two threads
// opening Internet handles at the same time from both calling it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's write callback. Returning 0, fewer bytes than offered, makes libcurl end the transfer
// with a write error, which is how a close stops a transfer that is still receiving.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<NetHandle*>(user);
    if (request->Aborted()) return 0;
    request->pending.append(data, size * count);
    return size * count;
}

// libcurl calls this regularly even while no data flows, and a nonzero return aborts, so a stalled
// transfer also stops soon after a close.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<NetHandle*>(user)->Aborted() ? 1 : 0;
}

// Runs the transfer until `ready` holds, the transfer ends or a handle is
// closed (false).
template <class Ready>
bool Drive(NetHandle& request, Ready ready) {
    while (!request.Aborted()) {
        // Checked before touching the network, so bytes already buffered are returned at once.
        if (ready() || request.done) return true;
        int running = 0;
        // Does whatever work is ready without blocking; body bytes land in pending through OnBody.
        curl_multi_perform(request.multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(request.multi, &left)) {
            // Only a finished transfer is recorded; its CURLcode is what InternetReadFile later
            // reports.
            if (message->msg != CURLMSG_DONE) continue;
            request.done = true;
            request.result = message->data.result;
        }
        // Tested again after the work, so a close that arrived in the middle still counts as
        // failure.
        if (ready() || request.done) return !request.Aborted();
        // Waits at most 50 ms for socket activity, or less when InternetCloseHandle calls
        // curl_multi_wakeup.
        curl_multi_poll(request.multi, nullptr, 0, 50, nullptr);
    }
    // Reached only after a close of this handle or one of its ancestors.
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
}

// A null buffer means the part was not asked for, so length becomes 0 and the copy succeeds.
// Otherwise length is the capacity and must exceed the part's size to fit the zero: copying "http"
// into 4 bytes fails with length set to 5, and copying it into 5 bytes succeeds with length set to
// 4.
bool CopyPart(std::string_view part, char* buffer, DWORD& length) {
    if (!buffer) {
        length = 0;
        return true;
    }
    if (length <= part.size()) {
        length = static_cast<DWORD>(part.size() + 1);
        SetLastError(kInsufficientBuffer);
        return false;
    }
    if (!part.empty()) std::memcpy(buffer, part.data(), part.size());
    buffer[part.size()] = '\0';
    length = static_cast<DWORD>(part.size());
    return true;
}

// Folds ASCII letters only, with no locale, which is all the scheme comparison needs.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD, URL_COMPONENTSA* parts) {
    if (!url || !parts) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    const std::string_view text(url, urlLength ? urlLength : std::strlen(url));
    // Any space, control byte or DEL anywhere rejects the URL; nothing is unescaped.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    const std::string_view scheme = text.substr(0, colon);
    int schemeId = INTERNET_SCHEME_UNKNOWN;
    // Case is ignored here, but the scheme is copied out as written, for example "HTTP".
    if (EqualsNoCase(scheme, "http")) schemeId = INTERNET_SCHEME_HTTP;
    if (EqualsNoCase(scheme, "https")) schemeId = INTERNET_SCHEME_HTTPS;
    if (schemeId == INTERNET_SCHEME_UNKNOWN) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::string_view rest = text.substr(colon + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    std::string_view user, password;
    // The last @ ends the user information, so an @ in the password stays part of it; the first
    // colon before it splits the user from the password.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (const std::size_t c = user.find(':'); c != std::string_view::npos) {
            password = user.substr(c + 1);
            user = user.substr(0, c);
        }
    }
    std::string_view host = authority, portText;
    // A bracketed literal keeps its brackets in the host. A missing closing bracket, or anything
    // but a colon after it, empties the host, and the URL then fails below.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) host = {};
        else {
            host = authority.substr(0, close + 1);
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != ':') host = {};
                portText = authority.substr(close + 2);
            }
        }
    } else if (const std::size_t c = authority.find(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        portText = authority.substr(c + 1);
    }
    long port = schemeId == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (!portText.empty()) {
        port = 0;
        // The bound is tested before each multiply, so the value never passes 655359 and cannot
        // overflow, and a non-digit sets 0, which fails below. "123456" ends the loop at 123456
        // and is rejected by the range check.
        for (const char c : portText) {
            if (c < '0' || c > '9' || port > 65535) {
                port = 0;
                break;
            }
            port = port * 10 + (c - '0');
        }
    } else if (authority.size() && authority.back() == ':') {
        port = 0;
    }
    if (host.empty() || port <= 0 || port > 65535) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    // The fragment is always dropped, whichever parts are requested.
    if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    std::string_view extra;
    // Without a buffer for the extra information the query stays on the path.
    if (parts->lpszExtraInfo) {
        const std::size_t query = path.find('?');
        if (query != std::string_view::npos) {
            extra = path.substr(query);
            path = path.substr(0, query);
        }
    }
    // The scheme number and port are filled before any copy, so they hold even when a buffer turns
    // out too small.
    parts->nScheme = schemeId;
    parts->nPort = static_cast<INTERNET_PORT>(port);
    // Copying stops at the first part whose buffer is too small. That part's length reports the
    // size it needs, and later parts keep their old lengths.
    return CopyPart(scheme, parts->lpszScheme, parts->dwSchemeLength) &&
                   CopyPart(host, parts->lpszHostName, parts->dwHostNameLength) &&
                   CopyPart(user, parts->lpszUserName, parts->dwUserNameLength) &&
                   CopyPart(password, parts->lpszPassword, parts->dwPasswordLength) &&
                   CopyPart(path, parts->lpszUrlPath, parts->dwUrlPathLength) &&
                   CopyPart(extra, parts->lpszExtraInfo, parts->dwExtraInfoLength)
               ? TRUE
               : FALSE;
}

// The proxy bypass list and flags are ignored. Only the named-proxy type needs a proxy string; any
// other access type is stored and acted on when a request is sent.
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char*, DWORD) {
    InitCurlOnce();
    auto handle = std::make_shared<NetHandle>(Kind::Internet);
    handle->agent = agent ? agent : "";
    handle->access = accessType;
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        if (!proxy || !*proxy) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return nullptr;
        }
        handle->proxy = proxy;
    }
    return Register(std::move(handle));
}

// User, password, flags and context are ignored; the port is kept as given and written into every
// request URL.
HINTERNET InternetConnectA(HINTERNET internet, const char* server, INTERNET_PORT port, const char*, const char*,
                           DWORD service, DWORD, DWORD_PTR) {
    auto parent = Find(internet, Kind::Internet);
    if (!parent) return nullptr;
    if (!server || !*server || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto handle = std::make_shared<NetHandle>(Kind::Connection);
    handle->parent = std::move(parent);
    handle->server = server;
    handle->port = port;
    return Register(std::move(handle));
}

// Only records settings: version, referrer, accept types and context are ignored, and nothing goes
// on the network until HttpSendRequestA. An empty verb becomes GET, and an object "index.html"
// becomes "/index.html".
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object, const char*, const char*,
                           const char**, DWORD flags, DWORD_PTR) {
    auto parent = Find(connection, Kind::Connection);
    if (!parent) return nullptr;
    auto handle = std::make_shared<NetHandle>(Kind::Request);
    handle->parent = std::move(parent);
    handle->verb = verb && *verb ? verb : "GET";
    // The path always starts with a slash. Built whole: an insert at the
    // front of the string draws a false overlap warning from the optimiser.
    const char* path = object && *object ? object : "/";
    handle->object = path[0] == '/' ? std::string(path) : std::string(1, '/').append(path);
    handle->flags = flags;
    return Register(std::move(handle));
}

BOOL HttpSendRequestA(HINTERNET requestHandle, const char* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength) {
    const auto request = Find(requestHandle, Kind::Request);
    if (!request) return FALSE;
    // A second send on the same handle is refused instead of starting another transfer.
    if (request->sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    request->sent = true;
    if (g_refused.load() || request->Aborted()) {
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return FALSE;
    }
    // Find's kind checks guarantee this chain: a request's parent is a connection, and its parent
    // is an Internet handle, both kept alive here by shared pointers even if closed.
    const NetHandle& connection = *request->parent;
    const NetHandle& internet = *connection.parent;
    const bool secure = (request->flags & INTERNET_FLAG_SECURE) != 0;
    const std::string url = std::string(secure ? "https://" : "http://") + connection.server + ":" +
                            std::to_string(connection.port) + request->object;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Stored before the null check so the destructor frees whichever of the two was created.
    request->easy = easy;
    request->multi = multi;
    if (!easy || !multi) {
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return FALSE;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Stops libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may raise http to https, never lower https to http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Whatever flags the caller passed, certificates are verified.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard lock(g_mutex);
        // Read under the lock because SetNetCertificateAuthorityFile may change it from another
        // thread; libcurl copies string options when they are set.
        if (!g_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, g_caFile.c_str());
    }
    // Only connecting is limited, to 30 seconds; no limit on the whole transfer is set here, so a
    // transfer that stalls later runs until it is closed.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (!internet.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, internet.agent.c_str());
    // An empty proxy string makes libcurl connect directly and ignore proxy environment variables;
    // with PRECONFIG nothing is set and libcurl's default applies.
    if (internet.access == INTERNET_OPEN_TYPE_DIRECT) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (internet.access == INTERNET_OPEN_TYPE_PROXY) curl_easy_setopt(easy, CURLOPT_PROXY, internet.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    // A raw pointer: the easy handle lives inside this NetHandle and is cleaned up by its
    // destructor, so callbacks cannot outlast the object.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
    // Without this, libcurl skips the progress callback, and a close would go unnoticed while no
    // data arrives.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (headers) {
        // A length of all ones means the headers are zero-terminated. The text is split on CRLF
        // and empty lines are skipped: "A: 1" CRLF "B: 2" gives two entries, and after the last
        // line at jumps past the end, which ends the loop.
        const std::string_view all(headers, headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength);
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find("\r\n", at);
            if (end == std::string_view::npos) end = all.size();
            if (end > at) request->headers = curl_slist_append(request->headers, std::string(all.substr(at, end - at)).c_str());
            at = end + 2;
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    }
    if (request->verb == "POST") {
        // The size is set first so COPYPOSTFIELDS copies exactly that many bytes, zero bytes
        // included, and because it copies, the caller's buffer need not outlive the call. The verb
        // is compared exactly: any other spelling goes out as a custom request without a body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(optional ? optionalLength : 0));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, optional ? static_cast<const char*>(optional) : "");
    } else if (request->verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
    }
    curl_multi_add_handle(multi, easy);
    NetHandle& r = *request;
    // Waits for the first body bytes or the end of the transfer, by which time the final status
    // after redirects is known. Bytes buffered here are what the first InternetReadFile returns.
    if (!Drive(r, [&r] { return !r.pending.empty(); })) return FALSE;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.length);
    // A transfer that failed after its headers arrived fails at the read.
    if (r.done && r.result != CURLE_OK && r.status == 0) {
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return FALSE;
    }
    return TRUE;
}

// The index argument is ignored. Only a sent request with a response code answers, and only for
// the status code or a declared content length.
BOOL HttpQueryInfoA(HINTERNET requestHandle, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
    const auto request = Find(requestHandle, Kind::Request);
    if (!request) return FALSE;
    if (!request->sent || request->status == 0 || !bufferLength) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    // The low 16 bits pick the header, and the high bits are modifier flags such as the number
    // flag.
    const DWORD level = infoLevel & 0xFFFF;
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    std::int64_t value = 0;
    if (level == HTTP_QUERY_STATUS_CODE) value = request->status;
    else if (level == HTTP_QUERY_CONTENT_LENGTH && request->length >= 0) value = request->length;
    else {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    // As a number the value is a DWORD: the buffer needs 4 bytes, and a smaller or null one gets 4
    // back as the size needed.
    if (number) {
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            SetLastError(kInsufficientBuffer);
            return FALSE;
        }
        const DWORD v = static_cast<DWORD>(value);
        std::memcpy(buffer, &v, sizeof v);
        *bufferLength = sizeof v;
        return TRUE;
    }
    // As text the length must leave room for the zero: status 200 needs 4 bytes, and success
    // reports 3.
    const std::string text = std::to_string(value);
    if (!buffer || *bufferLength <= text.size()) {
        *bufferLength = static_cast<DWORD>(text.size() + 1);
        SetLastError(kInsufficientBuffer);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = static_cast<DWORD>(text.size());
    return TRUE;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD size, DWORD* read) {
    // Zeroed first so every failure reports 0 bytes read.
    if (read) *read = 0;
    const auto request = Find(file, Kind::Request);
    // A null buffer is accepted only with a size of 0.
    if (!request || !read || (!buffer && size)) return FALSE;
    NetHandle& r = *request;
    // multi stays null when the send was refused or aborted before the libcurl handles were made.
    if (!r.sent || !r.multi) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    // All buffered bytes have been handed out, so the buffer is emptied before refilling and never
    // keeps bytes that were already read.
    if (r.pendingAt == r.pending.size()) {
        r.pending.clear();
        r.pendingAt = 0;
        if (!Drive(r, [&r] { return !r.pending.empty(); })) return FALSE;
    }
    if (r.pendingAt < r.pending.size()) {
        // Copies as much as fits and leaves the rest: 10 pending bytes read with a size of 4 come
        // out as 4, 4, then 2, and the next call refills.
        const std::size_t n = std::min<std::size_t>(size, r.pending.size() - r.pendingAt);
        std::memcpy(buffer, r.pending.data() + r.pendingAt, n);
        r.pendingAt += n;
        *read = static_cast<DWORD>(n);
        return TRUE;
    }
    // Nothing is left and the transfer has ended: a libcurl failure becomes an error, and
    // otherwise TRUE with 0 bytes marks the end of the body.
    if (r.result != CURLE_OK) {
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return FALSE;
    }
    return TRUE;
}

// Closes a handle of any kind. Children of a closed handle stay registered and must be closed too;
// until then their transfers stop through Aborted.
BOOL InternetCloseHandle(HINTERNET handle) {
    std::shared_ptr<NetHandle> held;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_handles.find(handle);
        if (it == g_handles.end()) {
            SetLastError(kInvalidHandle);
            return FALSE;
        }
        // Moved out and erased under the lock, so no later Find sees it. The flag and the wakeup
        // come after the lock is released, and held keeps the object alive until this call
        // returns.
        held = std::move(it->second);
        g_handles.erase(it);
    }
    held->closed.store(true, std::memory_order_release);
    // Wakes a curl_multi_poll waiting in another thread's Drive so the close is seen at once. Only
    // a request has a multi handle, so closing a parent does not wake its requests; they notice
    // within one 50 ms poll.
    if (held->multi) curl_multi_wakeup(held->multi);
    return TRUE;
}

// Read by each later HttpSendRequestA, while requests already sent keep the file they were given.
// A null path clears it, so no CAINFO is set.
void SetNetCertificateAuthorityFile(const char* path) {
    std::lock_guard lock(g_mutex);
    g_caFile = path ? path : "";
}

// Checked only in HttpSendRequestA, so transfers already running are not stopped.
void SetNetRefused(bool refused) { g_refused.store(refused); }

}  // namespace host

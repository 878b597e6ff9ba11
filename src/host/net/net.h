// HTTP and HTTPS in the shape of the Internet calls Windows programs use:
// an Internet handle, a server connection under it, a request under that;
// the request is sent, its status and length queried, its body read in
// pieces, and every handle closed. Over libcurl, with these rules:
//   - only http and https; a redirect is followed (at most ten), never from
//     https to http;
//   - certificates are always verified: the flags that ask to ignore a bad
//     certificate name or date are accepted and ignored;
//   - closing a request, its connection or its Internet handle from any
//     thread aborts its transfer at once: the call that waits on it returns
//     FALSE, and the handle is never used again.
// Exported as the module "wininet.dll".
#pragma once
#include "host/win_types.h"

namespace host {

using HINTERNET = void*;
using INTERNET_PORT = WORD;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr int INTERNET_SCHEME_UNKNOWN = -1;
inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 2;

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;

// The parts of a URL. A buffer pointer with its length asks for that part,
// copied with its terminating zero (the length is then the part's length);
// a null pointer with a length of 0 asks for nothing.
struct URL_COMPONENTSA {
    DWORD dwStructSize;
    char* lpszScheme;
    DWORD dwSchemeLength;
    int nScheme;
    char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    char* lpszUserName;
    DWORD dwUserNameLength;
    char* lpszPassword;
    DWORD dwPasswordLength;
    char* lpszUrlPath;
    DWORD dwUrlPathLength;
    char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts);
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass, DWORD flags);
HINTERNET InternetConnectA(HINTERNET internet, const char* server, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object, const char* version,
                           const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context);
// Sends the request and waits for the response's headers (after redirects).
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength);
// The status code (with HTTP_QUERY_FLAG_NUMBER, a DWORD) or the declared
// length (text) of a sent request.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);
// Up to `size` bytes of the body; 0 bytes read and TRUE at its end.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD size, DWORD* read);
BOOL InternetCloseHandle(HINTERNET handle);

// Host settings. The certificate authorities' file (PEM) trusted in place
// of the system's (empty: the system's); a test's own authority.
void SetNetCertificateAuthorityFile(const char* path);
// While refused, every connection fails at once without touching the
// network (fuzzing and tests that must stay offline).
void SetNetRefused(bool refused);

}  // namespace host

// The URL splitter and the handle rules of the HTTP calls, without a network.
#include <gtest/gtest.h>

#include <string>

#include "host/net/net.h"

namespace {

// Each row gives a URL, whether it should split, and the scheme, port, host and path expected when
// it does.
TEST(NetUrl, SplitsHttpAndHttpsOnly) {
    const struct {
        const char* url;
        bool ok;
        int scheme;
        int port;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://example.test/a/b.txt?x=1", true, host::INTERNET_SCHEME_HTTP, 80, "example.test", "/a/b.txt?x=1"},
        {"https://example.test:8443/", true, host::INTERNET_SCHEME_HTTPS, 8443, "example.test", "/"},
        {"HTTP://u:p@example.test", true, host::INTERNET_SCHEME_HTTP, 80, "example.test", ""},
        {"http://[::1]:81/x", true, host::INTERNET_SCHEME_HTTP, 81, "[::1]", "/x"},
        {"ftp://example.test/x", false, 0, 0, "", ""},
        {"file:///etc/passwd", false, 0, 0, "", ""},
        {"http://example.test:99999/", false, 0, 0, "", ""},
        {"http://example.test:/", false, 0, 0, "", ""},
        {"http:///x", false, 0, 0, "", ""},
        {"http://exa mple.test/", false, 0, 0, "", ""},
        {"no scheme", false, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        // Every case gets fresh zeroed 64-character buffers whose lengths are passed in as the
        // buffer sizes.
        char hostName[64] = {}, path[64] = {};
        host::URL_COMPONENTSA parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = hostName;
        parts.dwHostNameLength = sizeof hostName;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = sizeof path;
        // A nonzero return means the URL was split.
        const bool ok = host::InternetCrackUrlA(c.url, 0, 0, &parts) != 0;
        EXPECT_EQ(ok, c.ok) << c.url;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
        EXPECT_EQ(parts.nPort, c.port) << c.url;
        EXPECT_EQ(std::string(hostName), c.host) << c.url;
        EXPECT_EQ(std::string(path), c.path) << c.url;
    }
    // A host part longer than its buffer is refused, not cut.
    char small[4] = {};
    // The host "example.test" has twelve characters and the buffer holds only four.
    host::URL_COMPONENTSA parts{};
    parts.lpszHostName = small;
    parts.dwHostNameLength = sizeof small;
    EXPECT_FALSE(host::InternetCrackUrlA("http://example.test/", 0, 0, &parts));
}

TEST(NetHandles, RefusedConnectionsAndClosedHandlesFail) {
    // With connections refused, the open, connect and request handles are still handed out, and
    // only sending fails.
    host::SetNetRefused(true);
    const host::HINTERNET internet = host::InternetOpenA("t", host::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(internet, nullptr);
    const host::HINTERNET connection =
        host::InternetConnectA(internet, "127.0.0.1", 9, nullptr, nullptr, host::INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection, nullptr);
    const host::HINTERNET request = host::HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(host::HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    char buffer[8];
    // read starts at 5 so the test can see that a failed read sets it to 0.
    host::DWORD read = 5;
    EXPECT_FALSE(host::InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(host::InternetCloseHandle(request));
    // A closed handle is never used again.
    EXPECT_FALSE(host::InternetCloseHandle(request));
    EXPECT_FALSE(host::InternetReadFile(request, buffer, sizeof buffer, &read));
    // A connection is not a request.
    EXPECT_FALSE(host::HttpSendRequestA(connection, nullptr, 0, nullptr, 0));
    // Handles are closed from the innermost out: request, then connection, then the internet
    // handle.
    EXPECT_TRUE(host::InternetCloseHandle(connection));
    EXPECT_TRUE(host::InternetCloseHandle(internet));
    // The refusal switch is turned back off so later tests in the process see it off.
    host::SetNetRefused(false);
}

}  // namespace

// The Internet calls in the library's table of Windows functions: typed,
// fetched from the host's "wininet.dll", and null when it is missing.
#include <gtest/gtest.h>

#include "host/testing.h"
#include "test_support/win_api_table.h"
#include "vudav/base/win_api.h"

namespace {

using namespace VuDav;

using WinApiNetTable = test_support::FreshWinApiTable;

TEST_F(WinApiNetTable, TheInternetCallsAreTheHostsOwnOrNullWithoutTheModule) {
    ASSERT_NE(WinAPIData.wininet_module, nullptr);
    EXPECT_EQ(WinAPIData.InternetCrackUrlA, &host::InternetCrackUrlA);
    EXPECT_EQ(WinAPIData.InternetOpenA, &host::InternetOpenA);
    EXPECT_EQ(WinAPIData.InternetConnectA, &host::InternetConnectA);
    EXPECT_EQ(WinAPIData.HttpOpenRequestA, &host::HttpOpenRequestA);
    EXPECT_EQ(WinAPIData.HttpSendRequestA, &host::HttpSendRequestA);
    EXPECT_EQ(WinAPIData.HttpQueryInfoA, &host::HttpQueryInfoA);
    EXPECT_EQ(WinAPIData.InternetReadFile, &host::InternetReadFile);
    EXPECT_EQ(WinAPIData.InternetCloseHandle, &host::InternetCloseHandle);
    // Through the table, as the library's callers use it.
    host::URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    ASSERT_TRUE(WinAPIData.InternetCrackUrlA("https://example.test:8443/a", 0, 0, &parts));
    EXPECT_EQ(parts.nPort, 8443);
    UnloadWinApiTable();
    host::WithholdModule("wininet.dll");
    LoadWinApiTable();
    EXPECT_EQ(WinAPIData.Loaded, 1);
    EXPECT_EQ(WinAPIData.InternetOpenA, nullptr);
    EXPECT_EQ(WinAPIData.InternetCloseHandle, nullptr);
    host::ResetWithheld();
}

}  // namespace

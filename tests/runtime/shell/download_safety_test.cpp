// The download service over HTTPS and under stress: loopback servers with
// certificates made at test time by openssl in the test's own scratch folder
// (a test authority and servers with a good, a self-signed, a wrongly named
// and an expired certificate), the stops while the worker reads, and the
// names the service refuses before any network access. The suite's name
// ends in "Stress" so that scripts/test-tsan runs it under ThreadSanitizer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/net/net.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/shell/download_service.h"
#include "runtime/shell/function_keys.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

extern char** environ;

namespace {

using namespace runtime;

// A test authority; a server certificate it signs for the loopback names, one
// it signs for another name, one it signed already expired; and one signed
// by itself.
constexpr char kSafetyCertScript[] = R"SH(
set -e
K="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $K -keyout ca.key -out ca.pem -days 2 -subj /CN=LoopbackTestAuthority \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
sign() {
  openssl req $K -keyout $1.key -out $1.csr -subj /CN=$1 2>/dev/null
  printf 'subjectAltName=%s\n' "$2" > $1.ext
  openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $1.pem -days $3 -extfile $1.ext 2>/dev/null
}
sign good DNS:localhost,IP:127.0.0.1 2
sign wrongname DNS:other.test 2
sign expired DNS:localhost,IP:127.0.0.1 -1
openssl req -x509 $K -keyout self.key -out self.pem -days 2 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
)SH";

// One plain server and four HTTPS servers (good, self-signed, wrong name,
// expired) on free ports, written as "http good self wrongname expired"
// into the file named by the first argument once all listen. The second
// argument is the certificates' folder.
constexpr char kSafetyServerScript[] = R"PY(
import http.server, socketserver, ssl, sys, threading, time, os

ports = {}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def reply(self, body, length=None, code=200, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("/over/"):
            return self.reply(b"12345678901234567890", 5)
        if path.startswith("/abort/"):
            self.reply(b"y" * 3000, 100000)
            time.sleep(0.2)
            self.close_connection = True
            return
        if path.startswith("/slow/"):
            self.reply(b"x" * 1000, 1000000)
            time.sleep(30)
            return
        if path.startswith("/tohttp/"):
            return self.reply(b"", 0, 302, [("Location", "http://localhost:%d/files/down.txt" % ports["http"])])
        if path.startswith("/tohttps/"):
            return self.reply(b"", 0, 302, [("Location", "https://localhost:%d/files/up.txt" % ports["good"])])
        body = ("body of " + path).encode()
        self.reply(body, len(body))

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

def start(name, cert):
    server = Server(("127.0.0.1", 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(sys.argv[2], cert + ".pem"), os.path.join(sys.argv[2], cert + ".key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ports[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()

start("http", None)
for name in ("good", "self", "wrongname", "expired"):
    start(name, name)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(" ".join(str(ports[n]) for n in ("http", "good", "self", "wrongname", "expired")))
os.rename(sys.argv[1] + ".part", sys.argv[1])
while True:
    time.sleep(60)
)PY";

std::string SafetyRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SafetyHasTool(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The certificates and the servers are made once for the suite.
struct SafetyServers {
    std::unique_ptr<test_support::TempDir> folder;
    pid_t pid = 0;
    int http = 0, good = 0, self = 0, wrongName = 0, expired = 0;
    std::string skip;
};
SafetyServers g_safety;

// The virtual clock: waits are recorded, never slept.
std::mutex g_pacingMutex;
std::vector<int> g_mainWaits, g_workerWaits;
void RecordMainWait(int ms) {
    std::lock_guard lock(g_pacingMutex);
    g_mainWaits.push_back(ms);
}
void RecordWorkerWait(int ms) {
    std::lock_guard lock(g_pacingMutex);
    g_workerWaits.push_back(ms);
}
constexpr NetDownloadClock kVirtualClock{&RecordMainWait, &RecordWorkerWait};

class DownloadSafetyStress : public test_support::RuntimeTest {
protected:
    static void SetUpTestSuite() {
        if (!SafetyHasTool("python3") || !SafetyHasTool("openssl")) {
            g_safety.skip = "python3 and openssl are needed for the loopback HTTPS servers";
            return;
        }
        g_safety.folder = std::make_unique<test_support::TempDir>("vdnetsafety");
        const std::string dir = g_safety.folder->Path();
        std::ofstream(dir + "/certs.sh") << kSafetyCertScript;
        std::ofstream(dir + "/server.py") << kSafetyServerScript;
        if (std::system(("cd '" + dir + "' && sh certs.sh").c_str()) != 0) {
            g_safety.skip = "openssl could not make the test certificates";
            return;
        }
        const std::string script = dir + "/server.py", portFile = dir + "/ports";
        const char* argv[] = {"python3", script.c_str(), portFile.c_str(), dir.c_str(), nullptr};
        if (posix_spawnp(&g_safety.pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            g_safety.skip = "python3 could not be started";
            return;
        }
        for (int i = 0; i < 3000 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::istringstream ports(SafetyRead(portFile));
        ports >> g_safety.http >> g_safety.good >> g_safety.self >> g_safety.wrongName >> g_safety.expired;
        if (g_safety.expired == 0) g_safety.skip = "the loopback servers did not start";
    }
    static void TearDownTestSuite() {
        if (g_safety.pid > 0) {
            kill(g_safety.pid, SIGTERM);
            waitpid(g_safety.pid, nullptr, 0);
        }
        g_safety = SafetyServers();
    }
    void SetUp() override {
        if (!g_safety.skip.empty()) GTEST_SKIP() << g_safety.skip;
        game_ = scratch_.Path() + "/game/";
        std::filesystem::create_directories(game_);
        ExeFolder = game_;
        TestPlayMode = 1;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        host::SetNetCertificateAuthorityFile((g_safety.folder->Path() + "/ca.pem").c_str());
    }
    void TearDown() override {
        WaitNetDownload();
        SetNetDownloadClock(nullptr);
        SetErrorWindowObserver(nullptr);
        host::SetNetCertificateAuthorityFile("");
    }
    static std::string Https(int port, const std::string& path) {
        return "https://localhost:" + std::to_string(port) + path;
    }
    // Polls as the frames do until the download has ended; the main thread
    // reads the progress all along while the worker writes it.
    void PollUntilIdle() {
        for (int i = 0; i < 6000 && NetDownloadState.busy; ++i) {
            PollNetDownload();
            (void)GetDownloadProgress(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PollNetDownload();
        ASSERT_FALSE(NetDownloadState.busy);
    }

    test_support::TempDir scratch_{"vdnetgame"};
    std::string game_;
};

TEST_F(DownloadSafetyStress, CertificatesAndBodiesThatBreakTheirRules) {
    const int kAny = -3;
    const struct {
        const char* what;
        std::string url;
        bool trustTestAuthority;
        int status;           // the published status at the end
        int httpStatus;       // system variable 51's source; kAny: not checked
        const char* content;  // the written file, or null for none
        std::size_t reports;
    } cases[] = {
        {"the test authority's certificate is accepted", Https(g_safety.good, "/files/a.txt"), true, 1, 200,
         "body of /files/a.txt", 0},
        {"without the test authority the same server is refused", Https(g_safety.good, "/files/a.txt"), false, -1,
         -1, nullptr, 0},
        {"a self-signed certificate is refused", Https(g_safety.self, "/files/a.txt"), true, -1, -1, nullptr, 0},
        // The request asks to ignore a bad certificate name and date: they
        // are verified all the same.
        {"a certificate for another name is refused", Https(g_safety.wrongName, "/files/a.txt"), true, -1, -1,
         nullptr, 0},
        {"an expired certificate is refused", Https(g_safety.expired, "/files/a.txt"), true, -1, -1, nullptr, 0},
        {"a redirect from https down to http is refused", Https(g_safety.good, "/tohttp/a.txt"), true, -1, kAny,
         nullptr, 0},
        {"a redirect from http up to https is followed",
         "http://localhost:" + std::to_string(g_safety.http) + "/tohttps/a.txt", true, 1, 200, "body of /files/up.txt",
         0},
        {"a body past its length keeps only its declared bytes", Https(g_safety.good, "/over/a.txt"), true, 1, 200,
         "12345", 0},
        {"a stream aborted by the server ends as interrupted", Https(g_safety.good, "/abort/a.txt"), true, -1, 200,
         nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ErrorReports().clear();
        std::filesystem::remove(game_ + "a.txt");
        host::SetNetCertificateAuthorityFile(
            c.trustTestAuthority ? (g_safety.folder->Path() + "/ca.pem").c_str() : "");
        std::int32_t wait = 0;
        ASSERT_TRUE(StartNetDownload(c.url, "a.txt", false, 0, &wait, false, "", false));
        PollUntilIdle();
        EXPECT_EQ(wait, 0);
        EXPECT_EQ(GetDownloadStatus(), c.status);
        if (c.httpStatus != kAny) {
            EXPECT_EQ(GameSystemState.downloadResult, c.httpStatus);
        }
        if (c.content) {
            EXPECT_EQ(SafetyRead(game_ + "a.txt"), c.content);
        } else {
            EXPECT_FALSE(std::filesystem::exists(game_ + "a.txt"));
        }
        EXPECT_FALSE(std::filesystem::exists(game_ + "a.txt_tmp"));
        EXPECT_EQ(test_support::ErrorReports().size(), c.reports);
    }
}

TEST_F(DownloadSafetyStress, StopsInTheMiddleOfAReadEndAtOnceAndLeaveNothing) {
    const struct {
        const char* what;
        void (*stop)();
    } cases[] = {
        {"the stop itself", [] { WaitNetDownload(); }},
        {"system variable 48 set to -1", [] { SetSystemVariable(GameVariables, 48, -1); }},
        {"the reset key (F12)", [] { ResetToTitle(); }},
        // Shutdown stops a running download with this same call before it
        // releases anything the worker uses.
        {"shutdown", [] { WaitNetDownload(); }},
    };
    for (const bool secure : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (secure ? " over https" : " over http"));
            test_support::ErrorReports().clear();
            std::int32_t wait = 0;
            const std::string url = secure ? Https(g_safety.good, "/slow/big.bin")
                                           : "http://localhost:" + std::to_string(g_safety.http) + "/slow/big.bin";
            ASSERT_TRUE(StartNetDownload(url, "big.bin", false, 0, &wait, false, "", false));
            // The worker is blocked in a read once the first bytes arrived.
            for (int i = 0; i < 6000 && GetDownloadProgress(0) <= 0; ++i) {
                PollNetDownload();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_GT(GetDownloadProgress(0), 0);
            const auto start = std::chrono::steady_clock::now();
            c.stop();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_FALSE(NetDownloadState.busy);
            EXPECT_FALSE(NetDownloadState.workerRunning.load());
            EXPECT_EQ(wait, 0);
            EXPECT_EQ(GetDownloadStatus(), -1);
            PollNetDownload();
            EXPECT_FALSE(std::filesystem::exists(game_ + "big.bin_tmp"));
            EXPECT_FALSE(std::filesystem::exists(game_ + "big.bin"));
            EXPECT_TRUE(test_support::ErrorReports().empty());
        }
    }
}

TEST_F(DownloadSafetyStress, HostileNamesAreRefusedBeforeAnyNetworkAccess) {
    std::ofstream(game_ + "Game.ini") << "[Settings]\n";
    std::filesystem::create_directories(scratch_.Path() + "/outside");
    // The server would answer every one of these: none may reach it, and
    // nothing is written inside or outside the game folder.
    host::SetNetRefused(true);
    const std::string base = Https(g_safety.good, "");
    const struct {
        std::string url;
        std::string output;
    } cases[] = {
        // File names from the URL that are not plain names.
        {base + "/files/..", ""},
        {base + "/files/a\\..\\..\\x.txt", ""},
        {base + "/files/C:x.txt", ""},
        {base + "/files/a\x01.txt", ""},
        {base + "/", "Game.ini"},
        // Outputs that name the player's settings or leave the game folder.
        {base + "/files/Game.ini", ""},
        {base + "/files/game.INI", "./"},
        {base + "/files/a.txt", "GAME.ini"},
        {base + "/files/a.txt", "./Game.ini"},
        {base + "/files/a.txt", "sub/../Game.ini"},
        {base + "/files/a.txt", "../outside/a.txt"},
        {base + "/files/a.txt", scratch_.Path() + "/outside/a.txt"},
        {base + "/files/a.txt", "D:a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " -> " + c.output);
        test_support::ErrorReports().clear();
        std::int32_t wait = 0;
        EXPECT_TRUE(StartNetDownload(c.url, c.output, false, 0, &wait, false, "", false));
        PollUntilIdle();
        EXPECT_EQ(wait, 0);
        EXPECT_FALSE(NetDownloadState.threadStarted);
        EXPECT_EQ(test_support::ErrorReports().size(), 1u);
    }
    host::SetNetRefused(false);
    EXPECT_EQ(SafetyRead(game_ + "Game.ini"), "[Settings]\n");
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.Path() + "/outside"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game_))
        // The library's log of the reports may lie beside it.
        if (entry.is_regular_file() && entry.path().filename() != "Log.txt")
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Game.ini"});
}

TEST_F(DownloadSafetyStress, PacingWaitsOnAVirtualClock) {
    // Not the local machine's name: the pacing applies.
    const std::string url = "http://127.0.0.1:" + std::to_string(g_safety.http) + "/files/p.txt";
    SetNetDownloadClock(&kVirtualClock);
    std::fill(std::begin(NetDownloadState.startHistory), std::end(NetDownloadState.startHistory), -100);
    GameScreenState.playTimeMilliseconds = 1000000;
    const struct {
        int playSeconds;
        std::vector<int> mainWaits;    // before the start, on the main thread
        std::vector<int> workerWaits;  // after the headers, after the body
    } starts[] = {
        {1000, {}, {500, 900}},
        {1000, {200}, {500, 1000}},
        {1010, {400}, {500, 1100}},
        {1020, {400}, {500, 1100}},
        {1020, {1400}, {500, 1400}},
        {1029, {2400}, {500, 1800}},
        // 31 s after the first: the sixth earlier start no longer counts.
        {1031, {1400}, {500, 1400}},
        {1100, {}, {500, 900}},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.playSeconds);
        {
            std::lock_guard lock(g_pacingMutex);
            g_mainWaits.clear();
            g_workerWaits.clear();
        }
        GameScreenState.playTimeMilliseconds = s.playSeconds * 1000;
        ASSERT_TRUE(StartNetDownload(url, "p.txt", false, 0, nullptr, false, "", false));
        PollUntilIdle();
        EXPECT_EQ(SafetyRead(game_ + "p.txt"), "body of /files/p.txt");
        std::lock_guard lock(g_pacingMutex);
        EXPECT_EQ(g_mainWaits, s.mainWaits);
        EXPECT_EQ(g_workerWaits, s.workerWaits);
    }
    // The local machine's own name is never paced.
    {
        std::lock_guard lock(g_pacingMutex);
        g_mainWaits.clear();
        g_workerWaits.clear();
    }
    ASSERT_TRUE(StartNetDownload("http://localhost:" + std::to_string(g_safety.http) + "/files/p.txt", "p.txt", false,
                                 0, nullptr, false, "", false));
    PollUntilIdle();
    std::lock_guard lock(g_pacingMutex);
    EXPECT_TRUE(g_mainWaits.empty());
    EXPECT_EQ(g_workerWaits, std::vector<int>{500});
}

}  // namespace

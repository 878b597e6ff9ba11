// The download service and command against a loopback HTTP server that the
// test starts on a free port in its own scratch folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/interpreter/download_command.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/shell/download_service.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "runtime/data/text_conversion.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

// The test process's own environment, handed unchanged to the spawned python3 server.
extern char** environ;

namespace {

using namespace runtime;

// Serves a few fixed answers; writes its port into the file named by its
// first argument once it listens.
constexpr char kDownloadServerScript[] = R"PY(
import http.server, socketserver, sys, time, urllib.parse

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        reply = (self.headers.get("Content-Type", "") + "|").encode() + body
        self.send_response(200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("/echo/") or path.startswith("/decoded/"):
            # The request's path and query as the bytes that arrived, or
            # with the transport's percent-encoding undone.
            body = self.path.encode("latin-1")
            if path.startswith("/decoded/"):
                body = urllib.parse.unquote_to_bytes(self.path)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if path.startswith("/missing"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path.startswith("/nolength/"):
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"no length here")
            return
        if path.startswith("/over/"):
            self.send_response(200)
            self.send_header("Content-Length", "5")
            self.end_headers()
            self.wfile.write(b"12345678901234567890")
            return
        if path.startswith("/short/"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"only a part")
            return
        if path.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            time.sleep(30)
            return
        body = ("body of " + path).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
)PY";

// Reads the whole file in binary mode, so code page bytes come back exactly as written. A file
// that cannot be opened yields an empty string, which SetUp relies on to notice a server that
// never wrote its port.
std::string ReadDownloadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts its own python3 server, points the game folder into its scratch folder and
// records error reports instead of showing them, so the tests can compare their exact count and
// texts.
class DownloadServiceTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        const std::string script = folder_.Path() + "/server.py";
        std::ofstream(script) << kDownloadServerScript;
        const std::string portFile = folder_.Path() + "/port";
        const char* argv[] = {"python3", script.c_str(), portFile.c_str(), nullptr};
        // posix_spawnp searches PATH for python3; a failure ends the test here, and server_ then
        // stays 0.
        ASSERT_EQ(posix_spawnp(&server_, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // The server writes its port to a ".part" file and renames it, so the file appears only
        // with its whole content. The loop waits at most 3000 × 10 ms, that is 30 s.
        for (int i = 0; i < 3000 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The port is kept as text because it is only ever joined into URLs.
        port_ = ReadDownloadFile(portFile);
        ASSERT_FALSE(port_.empty()) << "the loopback server did not start";
        // The trailing slash lets the tests form paths as game_ + name.
        game_ = folder_.Path() + "/game/";
        std::filesystem::create_directories(game_);
        ExeFolder = game_;
        TestPlayMode = 1;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
    }
    // The running download is stopped first, so no worker is left reading from a server that is
    // about to be killed.
    void TearDown() override {
        WaitNetDownload();
        SetErrorWindowObserver(nullptr);
        // Without this check a pid of 0 would make kill signal the whole process group, the test
        // runner included.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            // Reaps the child so no zombie process outlives the test.
            waitpid(server_, nullptr, 0);
        }
    }
    std::string Url(const std::string& path) const { return "http://localhost:" + port_ + path; }
    // Polls as the frames do until the download has ended.
    void PollUntilIdle() {
        // At most 3000 polls × 10 ms. PollNetDownload is called on the main thread, as a frame
        // would call it, so the worker's ending is handled there.
        for (int i = 0; i < 3000 && NetDownloadState.busy; ++i) {
            PollNetDownload();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One more poll picks up an ending that arrived during the last sleep; a download still
        // busy after 30 s fails the test.
        PollNetDownload();
        ASSERT_FALSE(NetDownloadState.busy);
    }

    test_support::TempDir folder_{"vddownload"};
    pid_t server_ = 0;
    std::string port_;
    std::string game_;
};

// An empty last segment gives "index.htm". The query is cut off before the name is taken, so
// "/a?x=/../../etc" gives "a". Names holding "..", a backslash, a drive colon or a tab give "",
// the refused name, and so do the bare "x" and "/".
TEST(DownloadFileName, PlainNamesOnly) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://example.test/dir/", "index.htm"},
        {"http://example.test/dir/data.txt?id=3", "data.txt"},
        {"http://example.test/a/b/news.txt", "news.txt"},
        {"x", ""},
        {"/", ""},
        {"http://example.test/..", ""},
        {"http://example.test/a?x=/../../etc", "a"},
        {"http://example.test/a\\b", ""},
        {"http://example.test/x..y", ""},
        {"http://example.test/C:x", ""},
        {"http://example.test/a\tb", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NetDownloadFileName(c.url), c.name) << c.url;
}

// An output ending in "/" is a folder, and the URL's own file name "news.txt" is put inside it.
// The wait flag reads 1 while the transfer runs and 0 once a poll has seen its end.
TEST_F(DownloadServiceTest, WritesTheUrlsFileIntoAnOutputFolder) {
    std::int32_t wait = 0;
    ASSERT_TRUE(StartNetDownload(Url("/files/news.txt?x=1"), "Download/", false, 0, &wait, false, "", false));
    EXPECT_EQ(wait, 1);
    // A second download while one runs is refused and leaves the first alone.
    EXPECT_FALSE(StartNetDownload(Url("/files/other.txt"), "", false, 0, nullptr, false, "", false));
    PollUntilIdle();
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(ReadDownloadFile(game_ + "Download/news.txt"), "body of /files/news.txt");
    EXPECT_FALSE(std::filesystem::exists(game_ + "news.txt_tmp"));
    EXPECT_EQ(GetDownloadStatus(), 1);
    // Progress 1 is the declared length: "body of " is 8 bytes and "/files/news.txt" is 15, so 23.
    EXPECT_EQ(GetDownloadProgress(1), 23);
    EXPECT_EQ(GameSystemState.downloadResult, 200);
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

// The server sends no Content-Length, so progress 1 is -1 while progress 0 counts the 14 bytes
// received. Target -2 leaves the body in "data.txt_tmp", named after the URL, and writes nothing
// at "out.txt".
TEST_F(DownloadServiceTest, NoLengthPublishesMinusOneAndTheMinus2TargetKeepsTheTemporaryFile) {
    ASSERT_TRUE(StartNetDownload(Url("/nolength/data.txt"), "out.txt", false, -2, nullptr, false, "", false));
    PollUntilIdle();
    EXPECT_EQ(GetDownloadStatus(), 1);
    EXPECT_EQ(GetDownloadProgress(1), -1);
    EXPECT_EQ(GetDownloadProgress(0), 14);
    EXPECT_FALSE(std::filesystem::exists(game_ + "out.txt"));
    EXPECT_EQ(ReadDownloadFile(game_ + "data.txt_tmp"), "no length here");
}

TEST_F(DownloadServiceTest, BodiesThatBreakTheirLengthNeverOverrun) {
    // Past its length: nothing beyond the declared bytes is ever kept.
    ASSERT_TRUE(StartNetDownload(Url("/over/o.txt"), "o.txt", false, 0, nullptr, false, "", false));
    PollUntilIdle();
    // Either outcome passes: a file holding exactly the 5 declared bytes, or a failed status with
    // no file.
    if (std::filesystem::exists(game_ + "o.txt")) EXPECT_EQ(ReadDownloadFile(game_ + "o.txt"), "12345");
    else EXPECT_EQ(GetDownloadStatus(), -1);
    // Short of its length: the transfer ends as interrupted.
    test_support::ErrorReports().clear();
    ASSERT_TRUE(StartNetDownload(Url("/short/s.txt"), "s.txt", false, 0, nullptr, false, "", false));
    PollUntilIdle();
    EXPECT_EQ(GetDownloadStatus(), -1);
    EXPECT_FALSE(std::filesystem::exists(game_ + "s.txt"));
    EXPECT_FALSE(std::filesystem::exists(game_ + "s.txt_tmp"));
    // The only report names the file in its first text: 11 bytes arrived of the 100 declared.
    ASSERT_EQ(test_support::ErrorReports().size(), 1u);
    EXPECT_NE(test_support::ErrorReports()[0].a.find("s.txt"), std::string::npos);
}

TEST_F(DownloadServiceTest, AStopEndsARunningTransferAtOnceWithoutAReport) {
    std::int32_t wait = 0;
    ASSERT_TRUE(StartNetDownload(Url("/slow/big.bin"), "big.bin", false, 0, &wait, false, "", false));
    // Waits at most 5 s for the worker's atomic byte count without polling, so the worker is
    // inside a read of the body that the server stalls for 30 s.
    for (int i = 0; i < 500 && NetDownloadState.received.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    // The stop has to cut that read short: it must return well before the server's 30 s sleep
    // ends.
    WaitNetDownload();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(NetDownloadState.busy);
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(GetDownloadStatus(), -1);
    EXPECT_FALSE(std::filesystem::exists(game_ + "big.bin_tmp"));
    EXPECT_FALSE(std::filesystem::exists(game_ + "big.bin"));
    // A poll after the stop must not turn the interrupted transfer into a report.
    PollNetDownload();
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

// Each refused output still makes StartNetDownload return true, but nothing becomes busy, the wait
// flag stays 0 and exactly one report is made. Case does not matter for Game.ini: a URL name of
// "GAME.INI" is refused as well.
TEST_F(DownloadServiceTest, RefusedNamesEndBeforeAnyNetworkAccess) {
    std::filesystem::create_directories(folder_.Path() + "/outside");
    const struct {
        const char* url;
        const char* output;
    } cases[] = {
        {"/files/a.txt", "C:/a.txt"},        {"/files/a.txt", "../outside/a.txt"},
        {"/files/a.txt", "/etc/a.txt"},      {"/files/a.txt", "Game.ini"},
        {"/files/Game.ini", "./"},           {"/files/GAME.INI", ""},
        {"/files/a.txt", "sub\\..\\a.txt"},  {"/files/", "x\x01y"},
    };
    for (const auto& c : cases) {
        test_support::ErrorReports().clear();
        std::int32_t wait = 0;
        EXPECT_TRUE(StartNetDownload(Url(c.url), c.output, false, 0, &wait, false, "", false)) << c.output;
        EXPECT_FALSE(NetDownloadState.busy) << c.output;
        EXPECT_EQ(wait, 0);
        EXPECT_EQ(test_support::ErrorReports().size(), 1u) << c.output;
    }
    // The URL gives no plain file name.
    test_support::ErrorReports().clear();
    // Neither "..%2f" nor a backslash yields a plain name; the second report quotes the URL after
    // "URL : ".
    EXPECT_TRUE(StartNetDownload(Url("/files/..%2f"), "", false, 0, nullptr, false, "", false));
    EXPECT_TRUE(StartNetDownload("http://localhost:" + port_ + "/a\\b", "", false, 0, nullptr, false, "", false));
    ASSERT_EQ(test_support::ErrorReports().size(), 2u);
    EXPECT_EQ(test_support::ErrorReports()[1].b, "URL : http://localhost:" + port_ + "/a\\b");
    EXPECT_FALSE(std::filesystem::exists(game_ + "Game.ini"));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "/outside"));
}

// The first command's output holds a drive colon, so it is reported with that output text and
// nothing starts.
TEST_F(DownloadServiceTest, CommandRefusesADriveColonAndReportsASecondDownload) {
    Game_EventInterpreter it = ConstructInterpreter();
    Data_EventCommand line;
    line.arguments = {260, 2, 0};
    line.texts = {Url("/files/c.txt"), "C:\\c.txt"};
    it.currentCommand = &line;
    EXPECT_EQ(NetDownloadCommand(it), 1);
    EXPECT_FALSE(NetDownloadState.busy);
    EXPECT_EQ(it.downloadWait, 0);
    ASSERT_EQ(test_support::ErrorReports().size(), 1u);
    EXPECT_EQ(test_support::ErrorReports()[0].b, "C:\\c.txt");

    // A string variable target receives the text; a second command in the
    // same frame reports the running one with its own written URL.
    line.texts = {Url("/files/c.txt"), "c.txt"};
    // Here the third argument is string variable 3000000 as the target, so the download runs and
    // the interpreter's wait flag is raised.
    line.arguments = {260, 2, 3000000};
    EXPECT_EQ(NetDownloadCommand(it), 1);
    EXPECT_EQ(it.downloadWait, 1);
    Data_EventCommand second = line;
    second.texts = {Url("/files/d.txt"), "d.txt"};
    second.arguments = {260, 0, 0};
    it.currentCommand = &second;
    // The second command still returns 1 but is refused while the first runs; its report quotes
    // its own URL, and d.txt is never written.
    EXPECT_EQ(NetDownloadCommand(it), 1);
    ASSERT_EQ(test_support::ErrorReports().size(), 2u);
    EXPECT_EQ(test_support::ErrorReports()[1].b, Url("/files/d.txt"));
    PollUntilIdle();
    EXPECT_EQ(it.downloadWait, 0);
    EXPECT_EQ(ReadDownloadFile(game_ + "c.txt"), "body of /files/c.txt");
    EXPECT_FALSE(std::filesystem::exists(game_ + "d.txt"));
    DestroyInterpreter(it);
}

// The server answers with "content type|body". A body starting with the
// <<CONTENT>>…<<CONTENT_END>> markers sends the type between them and only the rest as the body;
// without the markers the type is application/x-www-form-urlencoded.
TEST_F(DownloadServiceTest, PostSendsTheContentMarkersTypeAndBody) {
    ASSERT_TRUE(StartNetDownload(Url("/post/p.txt"), "p.txt", false, 0, nullptr, true,
                                 "<<CONTENT>>text/plain<<CONTENT_END>>a=1&b=2", false));
    PollUntilIdle();
    EXPECT_EQ(ReadDownloadFile(game_ + "p.txt"), "text/plain|a=1&b=2");
    ASSERT_TRUE(StartNetDownload(Url("/post/q.txt"), "q.txt", false, 0, nullptr, true, "k=v", false));
    PollUntilIdle();
    EXPECT_EQ(ReadDownloadFile(game_ + "q.txt"), "application/x-www-form-urlencoded|k=v");
}

// The status is published as downloadResult, while the download itself just fails, with no file
// and no report.
TEST_F(DownloadServiceTest, AStatusOtherThan200FailsSilently) {
    ASSERT_TRUE(StartNetDownload(Url("/missing/m.txt"), "m.txt", false, 0, nullptr, false, "", false));
    PollUntilIdle();
    EXPECT_EQ(GetDownloadStatus(), -1);
    EXPECT_EQ(GameSystemState.downloadResult, 404);
    EXPECT_TRUE(test_support::ErrorReports().empty());
    EXPECT_FALSE(std::filesystem::exists(game_ + "m.txt"));
}

// The command's texts through the code pages, the encodings and the target
// forms, through the loopback server that echoes what it received.
class DownloadCommandTest : public DownloadServiceTest {
protected:
    // The interpreter is built after the server has started and is destroyed before the base
    // TearDown kills it.
    void SetUp() override {
        DownloadServiceTest::SetUp();
        TextCodePageIndex = 0;  // Japanese: code page 932
        it_ = ConstructInterpreter();
    }
    void TearDown() override {
        DestroyInterpreter(it_);
        DownloadServiceTest::TearDown();
    }
    // Runs the command line and waits for the download to end.
    void RunCommand(std::vector<std::int32_t> arguments, std::vector<std::string> texts) {
        // line_ is a member because currentCommand keeps pointing at it after this call returns.
        line_.arguments = std::move(arguments);
        line_.texts = std::move(texts);
        it_.currentCommand = &line_;
        EXPECT_EQ(NetDownloadCommand(it_), 1);
        PollUntilIdle();
    }

    Game_EventInterpreter it_;
    Data_EventCommand line_;
};

TEST_F(DownloadCommandTest, UrlsResponsesAndPostDataThroughTheCodePages) {
    // The transport percent-encodes the URL's bytes; the server undoes it.
    const std::string url = Url("/decoded/日本.txt");
    // The bytes that arrive when the URL goes in the game's code page and the response comes back
    // unconverted, as in the "the response unchanged" case.
    const std::string path932 = "/decoded/\x93\xfa\x96\x7b.txt";
    const struct {
        const char* what;
        std::vector<std::int32_t> arguments;
        std::vector<std::string> texts;
        std::string received;  // string variable 10 afterwards
    } cases[] = {
        // Without options the URL goes in the game's code page and the
        // response comes back converted: the same text again.
        {"no options", {260, 1, 3000010}, {url, ""}, "/decoded/日本.txt"},
        {"both unchanged", {260, 1, 3000010, 0x102}, {url, ""}, "/decoded/日本.txt"},
        {"the URL unchanged", {260, 1, 3000010, 0x002}, {url, ""}, "/decoded/譌･譛ｬ.txt"},
        {"the response unchanged", {260, 1, 3000010, 0x100}, {url, ""}, path932},
        // Only the part after the first "?" is percent-encoded.
        {"the query encoded", {260, 1, 3000010, 0x106}, {Url("/echo/q.cgi?q=a b/c?"), ""}, "/echo/q.cgi?q=a+b%2Fc%3F"},
        {"the query in the code page, encoded",
         {260, 1, 3000010, 0x104},
         {Url("/echo/q.cgi?日"), ""},
         "/echo/q.cgi?%93%FA"},
        // POST: the content type and the body as the server received them.
        {"post in the code page",
         {260, 1, 3000010, 0x110},
         {Url("/post/p.txt"), "", "<<CONTENT>>text/plain<<CONTENT_END>>名=日"},
         "text/plain|\x96\xbc=\x93\xfa"},
        {"post unchanged", {260, 1, 3000010, 0x130}, {Url("/post/p.txt"), "", "名=日"},
         "application/x-www-form-urlencoded|名=日"},
        {"post encoded", {260, 1, 3000010, 0x170}, {Url("/post/p.txt"), "", "a b&c=/"},
         "application/x-www-form-urlencoded|a+b&c=%2F"},
        {"post encoded in the code page", {260, 1, 3000010, 0x150}, {Url("/post/p.txt"), "", "日"},
         "application/x-www-form-urlencoded|%93%FA"},
        // Without three strings there is no POST.
        {"post without data", {260, 1, 3000010, 0x110}, {Url("/echo/g.txt"), ""}, "/echo/g.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is emptied before each case, so a value left over from the previous case
        // cannot make it pass.
        GameVariables.SetStringVariable(3000010, nullptr, "");
        RunCommand(c.arguments, c.texts);
        EXPECT_EQ(GetDownloadStatus(), 1);
        EXPECT_EQ(GameVariables.GetStringVariable(3000010), c.received);
    }
    // No file was written for any of them (bit 0 of the flags).
    for (const auto& entry : std::filesystem::directory_iterator(game_))
        EXPECT_EQ(entry.path().filename(), "Log.txt");
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

// The target is fixed when the command starts inside common event 12, so the result lands in
// 15001205, even though event 3 is running by the time the download ends.
TEST_F(DownloadCommandTest, ACommonEventsOwnTargetIsWrittenAfterTheEventEnded) {
    it_.commonId = 12;
    line_.arguments = {260, 1, 1600005, 0x102};
    line_.texts = {Url("/echo/self.txt"), ""};
    it_.currentCommand = &line_;
    EXPECT_EQ(NetDownloadCommand(it_), 1);
    // The common event has ended and the interpreter runs another one
    // before the download ends.
    ResetInterpreter(it_, true);
    it_.commonId = 3;
    PollUntilIdle();
    EXPECT_EQ(GameVariables.GetStringVariable(15001205), "/echo/self.txt");
    // -1 and -4 start nothing at all.
    for (const std::int32_t target : {-1, -4}) {
        line_.arguments = {260, 0, target};
        line_.texts = {Url("/echo/none.txt"), "none.txt"};
        EXPECT_EQ(NetDownloadCommand(it_), 1);
        EXPECT_FALSE(NetDownloadState.busy);
    }
    EXPECT_FALSE(std::filesystem::exists(game_ + "none.txt"));
}

// folder.txt is a directory, so no file can replace it. locked.txt is read-only, and is tested
// only when the process is not root.
TEST_F(DownloadCommandTest, ATargetThatCannotBeWrittenIsReportedAndKeepsNothing) {
    std::vector<std::string> targets = {"folder.txt"};
    std::filesystem::create_directories(game_ + "folder.txt");
    // Root writes a file whatever its mode says.
    if (::geteuid() != 0) {
        std::ofstream(game_ + "locked.txt") << "old";
        // Only read permission for the owner is left, so renaming the temporary file over it must
        // fail.
        std::filesystem::permissions(game_ + "locked.txt", std::filesystem::perms::owner_read);
        targets.push_back("locked.txt");
    }
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        test_support::ErrorReports().clear();
        RunCommand({260, 2, 0}, {Url("/files/" + target), target});
        EXPECT_EQ(GetDownloadStatus(), -1);
        ASSERT_EQ(test_support::ErrorReports().size(), 1u);
        // Both causes give the same fixed message, with the full target path as the second text.
        EXPECT_EQ(test_support::ErrorReports()[0].a,
                  "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認"
                  "下さい。");
        EXPECT_EQ(test_support::ErrorReports()[0].b, game_ + target);
        EXPECT_FALSE(std::filesystem::exists(game_ + target + "_tmp"));
        EXPECT_EQ(it_.downloadWait, 0);
    }
    // The failed write left the old content of the read-only file untouched.
    if (targets.size() > 1) {
        EXPECT_EQ(ReadDownloadFile(game_ + "locked.txt"), "old");
    }
}

}  // namespace

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/mersenne_twister.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/image/base_image.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/system/sound_startup.h"
#include "vudav/system/system.h"
#include "window_fixture.h"

namespace {

using namespace VuDav;

// The window's class name of the test process `pid`.
std::u16string StartUpClassName(long pid) {
    std::u16string n = u"StartUpTest";
    for (char c : std::to_string(pid)) n += static_cast<char16_t>(c);
    return n;
}

// Start-up and shut-down with the log in a scratch folder; the window's
// class is this process's own, as other test processes start libraries too.
class StartUp : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        host::ResetWindowSystemForTesting();
        ResetNeighboursForTesting();
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings.windowMode = 1;
        g_startupFailureStepForTesting = 0;
        SetLogFolder(Root16().c_str());
        SetMainWindowTextW(StartUpClassName(::getpid()).c_str());
    }
    void TearDown() override {
        EndLibrary();
        g_startupFailureStepForTesting = 0;
        CloseLogFile();
        SetLogFolder(u"");
        SystemState = LIBRARY_SYSTEM_STATE{};
        host::ResetWindowSystemForTesting();
        CurrentDirTest::TearDown();
    }
    std::string Log() {
        CloseLogFile();
        return Get("Log.txt");
    }
    // What started before a failed start is the caller's to end: here, the
    // test's. The sound output stops before the process ends, so its device
    // thread never outlives the sink.
    static void EndWhatAFailedStartLeft() {
        EndLibrarySound();
        TerminateSoundConverter();
        host::ResetWindowSystemForTesting();
        const LIBRARY_WINDOW_SETTINGS keep = SystemState.settings;
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings = keep;
    }
};

// The lines come in this order, each after the one before.
void ExpectInOrder(const std::string& log, std::initializer_list<const char*> lines) {
    std::size_t at = 0;
    for (const char* line : lines) {
        const std::size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
        if (found != std::string::npos) at = found;
    }
}

TEST_F(StartUp, LogHoldsTheStartAndEndLinesInOrder) {
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 1);
    EXPECT_EQ(GetOsCode(), 0x10C);
    EXPECT_NE(GetLibraryWindowHandle(), nullptr);
    EXPECT_EQ(ProcessLibraryMessages(), 0);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 0);
    const std::string log = Log();
    ExpectInOrder(log, {"VUvevivの初期化処理開始", "システムの情報を出力します", "\tVUveviv Ver3.24a",
                        "論理プロセッサの数 : ", "ＯＳ  Windows10 ( Build 19045", "ＣＯＭの初期化... 成功", "メモリ総量:",
                        "精度結果 更新回数", "ソフトの二重起動検査... 二重起動はされていませんでした",
                        "ウインドウクラスを登録します... 登録に成功しました", "ウインドウの作成に成功しました",
                        "VUvevivの初期化処理終了", "ウィンドウ関連の終了処理... ", "ウインドウが破棄されようとしています",
                        "完了"});
}

TEST_F(StartUp, SecondStartAndEndWithoutStartDoNothing) {
    EXPECT_EQ(EndLibrary(), 0);
    ASSERT_EQ(InitLibrary(), 0);
    const std::string before = Log();
    EXPECT_EQ(InitLibrary(), 0);
    EXPECT_EQ(Log(), before);
}

TEST_F(StartUp, TheCurrentDirectoryComesBack) {
    char16_t before[1024];
    GetStreamCurrentDir(before, sizeof before);
    ASSERT_EQ(InitLibrary(), 0);
    Put("sub/x.txt", "x");
    SetStreamCurrentDir((Root16() + u"/sub").c_str());
    EndLibrary();
    char16_t after[1024];
    GetStreamCurrentDir(after, sizeof after);
    EXPECT_EQ(std::u16string(after), std::u16string(before));
}

TEST_F(StartUp, GraphicsStartInTheSetScreenModeAndEndWithTheLibrary) {
    ASSERT_EQ(SetScreenMode(320, 200, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 1);
    const MEMIMG* back = GetSoftwareBackScreen();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width, 320);
    EXPECT_EQ(back->Height, 200);
    EXPECT_EQ(GetDrawTargetHandle(), -4);
    EXPECT_EQ(SetScreenMode(0, 200, 32, 0), -1);  // checked before anything restarts
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 0);
    EXPECT_EQ(GetSoftwareBackScreen(), nullptr);
}

// The premultiply and unpremultiply tables and the image component come
// with the library, not with the first caller that happens to start them.
TEST_F(StartUp, BaseImagesStartAndEndWithTheLibrary) {
    if (IsBaseImageSystemStarted()) TerminateBaseImageSystem();
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_TRUE(IsBaseImageSystemStarted());
    EXPECT_EQ(ALPHA_MUL_TABLE[255][128], 128);
    EXPECT_EQ(ALPHA_MUL_TABLE[128][128], 64);
    EXPECT_EQ(ALPHA_DIV_TABLE[64][128], 127);
    EXPECT_EQ(BYTE_CLAMP_TABLE[300], 255);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_FALSE(IsBaseImageSystemStarted());
    // A second run starts them again.
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_TRUE(IsBaseImageSystemStarted());
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_FALSE(IsBaseImageSystemStarted());
}

struct FailureCase {
    int step;
    const char* line;
    int code;
};

TEST_F(StartUp, InjectedFailuresGiveTheirLinesAndCodes) {
    const FailureCase cases[] = {
        {10, "VUvevivは２４ビットカラーモードに対応していません", 0x01010001},
        {15, "ウインドウの作成に失敗しました", 0x01010003},
        {16, "VUvevivの初期化処理失敗", 0},
        {18, "VUvevivの初期化処理失敗", 0},
        {24, "VUvevivの初期化処理失敗", 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.step);
        RecordLibraryLastError(0, nullptr);
        g_startupFailureStepForTesting = c.step;
        EXPECT_EQ(InitLibrary(), -1);
        EXPECT_EQ(IsLibraryInitialized(), 0);
        EXPECT_NE(Log().find(c.line), std::string::npos);
        if (c.code) {
            EXPECT_EQ(GetLibraryLastErrorCode(), c.code);
        }
        g_startupFailureStepForTesting = 0;
        EndWhatAFailedStartLeft();
    }
}

TEST_F(StartUp, AGraphicsStartThatFailsFailsTheLibraryStart) {
    static GRAPHICS_BACKEND failing = *GetNullGraphicsBackend();
    failing.CompleteSetup = [] { return -1; };
    SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, &failing);
    EXPECT_EQ(InitLibrary(), -1);
    SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, nullptr);
    EXPECT_EQ(IsLibraryInitialized(), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 0);
    EXPECT_NE(Log().find("VUvevivの初期化処理失敗"), std::string::npos);
    EndWhatAFailedStartLeft();
}

// The first copy for the test below runs as a program of its own: this
// test program again, started for that one test with the pipes' ends and the
// starting process's number in the environment. A forked copy of this
// process would inherit the drawing service's state without the threads
// that serve it, and its first present waits for them for ever.
constexpr const char* kFirstCopyVariable = "VUDAV_STARTUP_FIRST_COPY";

[[noreturn]] void RunAsTheFirstCopy(const char* role) {
    int ready = -1, go = -1;
    long owner = 0;
    if (std::sscanf(role, "%d %d %ld", &ready, &go, &owner) != 3) ::_exit(2);
    SetMainWindowTextW(StartUpClassName(owner).c_str());
    char b = InitLibrary() == 0 ? 1 : 0;
    (void)!::write(ready, &b, 1);
    (void)!::read(go, &b, 1);  // until killed
    ::_exit(0);
}

// Starts this test again as the first copy; its process number, or -1.
pid_t StartTheFirstCopy(int ready, int go) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string role = std::string(kFirstCopyVariable) + "=" + std::to_string(ready) + " " +
                             std::to_string(go) + " " + std::to_string(::getpid());
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(role.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    // The test's report is the starting process's; errors still show.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int started = ::posix_spawn(&child, self, &quiet, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&quiet);
    return started == 0 ? child : -1;
}

// The refused copy writes to the same folder as the running one: it leaves
// the running copy's log whole (not made new, nothing of its own added),
// and the refusal is kept as the last error.
TEST_F(StartUp, ASecondCopyIsRefusedWhileTheFirstRunsAndLeavesItsLogWhole) {
    if (const char* role = std::getenv(kFirstCopyVariable)) RunAsTheFirstCopy(role);
    CloseLogFile();  // each copy opens its own log
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = StartTheFirstCopy(ready[1], go[0]);
    ASSERT_GT(child, 0);
    // A first copy that never says it runs fails the test instead of
    // holding it for ever.
    pollfd said{ready[0], POLLIN, 0};
    char b = 0;
    const bool answered = ::poll(&said, 1, 120'000) == 1 && ::read(ready[0], &b, 1) == 1;
    const std::string running = Get("Log.txt");
    if (answered && b == 1) {
        EXPECT_NE(running.find("VUvevivの初期化処理終了"), std::string::npos);
        EXPECT_EQ(InitLibrary(), -1);
        EXPECT_EQ(GetLibraryLastErrorCode(), 0x01010002);
        char16_t text[64] = {};
        GetLibraryLastErrorText(text, 64);
        EXPECT_EQ(std::u16string(text), u"二重起動されています、ソフトを終了します\n");
        EXPECT_EQ(GetEndRequestFlag(), 1);
        EXPECT_EQ(Log(), running);
    }
    // Killed, the first copy leaves nothing behind.
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    ASSERT_TRUE(answered) << "the first copy did not start in two minutes";
    ASSERT_EQ(b, 1) << "the first copy did not start:\n" << running;
    SystemState.quit = 0;
    EXPECT_EQ(InitLibrary(), 0);
    // Alone again, this copy logs: its own new log.
    const std::string own = Log();
    EXPECT_NE(own.find("二重起動はされていませんでした"), std::string::npos);
    EXPECT_EQ(own.find("二重起動されています"), std::string::npos);
}

TEST(MersenneTwister, MatchesTheStandardEngineLoadedWithTheSameState) {
    for (std::uint32_t seed : {0u, 1u, 4357u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        std::ostringstream state;
        std::uint32_t x = seed;
        for (int i = 0; i < 624; ++i) {
            std::uint32_t word = x & 0xFFFF0000u;
            x = 69069u * x + 1u;
            word |= (x & 0xFFFF0000u) >> 16;
            x = 69069u * x + 1u;
            state << word << ' ';
        }
        state << 624;
        std::mt19937 reference;
        std::istringstream in(state.str());
        in >> reference;
        SeedMersenneTwister(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(NextMersenneTwister(), reference()) << i;
    }
}

}  // namespace

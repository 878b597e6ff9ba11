// The download service: one HTTP or HTTPS request at a time, run on a worker
// thread, its response written through a temporary file into the game folder
// and/or kept as text for a string variable; the main thread polls it every
// frame (PollNetDownload) and may stop it (WaitNetDownload), both declared in
// stand_ins.h. Also the start-up part: files a game downloaded into the work
// folder "_NetDownloadData" under the data folder replace the data files at
// the next start.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/core/host_services.h"
#include "runtime/core/net_download.h"
#include "vudav/base/thread.h"

namespace runtime {

// The most a response may hold without a declared length; a longer one, or
// one past its declared length, ends as interrupted.
inline constexpr std::int32_t kNetDownloadUnknownLength = 100000000;

struct NetDownloadRecord {
    bool busy = false;
    bool post = false;
    std::string fileName;
    std::string outputPath;
    bool noFile = false;
    // Written by the worker, read by the main thread every frame.
    std::atomic<std::int32_t> status{-1};
    std::atomic<std::int32_t> received{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<std::int32_t> speed{0};
    std::int32_t startTime = 0;
    std::atomic<std::int32_t> elapsed{0};
    std::atomic<std::int32_t> remaining{0};
    // The last HTTP status (-1 while a request is prepared); the poll hands
    // it to the run state's download result.
    std::atomic<std::int32_t> httpStatus{0};
    std::int32_t targetVariable = 0;
    std::string targetPath;
    std::string url;
    std::string gameFolder;
    std::int32_t* waitFlag = nullptr;
    std::int32_t startHistory[6] = {-100, -100, -100, -100, -100, -100};
    // The play time in seconds as the main thread last saw it (every start
    // and poll): the worker's pacing reads this, never the screen state.
    std::atomic<std::int32_t> playSeconds{0};
    std::string tempPath;
    std::string postData;
    bool convertResult = false;
    bool localServer = false;
    // Closed by the stop while the worker waits on them.
    std::atomic<host::HINTERNET> internet{nullptr};
    std::atomic<host::HINTERNET> connection{nullptr};
    std::atomic<host::HINTERNET> request{nullptr};
    host::HANDLE tempFile = host::INVALID_HANDLE_VALUE;
    VuDav::LIBRARY_THREAD thread{};
    bool threadStarted = false;
    std::atomic<bool> workerRunning{false};
    std::string response;
    std::string lines[3];
    std::string content;
};

extern NetDownloadRecord NetDownloadState;

// The published progress: received, total (-1 for none declared), speed,
// elapsed, remaining, status; copied from the record by every poll.
extern std::atomic<std::int32_t> NetDownloadProgress[6];

// The service's waits: the start's pacing on the main thread (which may
// pump window messages) and the worker's plain sleeps. Null members, or a
// null clock, wait for real; tests pass a virtual clock that records them.
struct NetDownloadClock {
    void (*mainWait)(int milliseconds);
    void (*workerWait)(int milliseconds);
};
void SetNetDownloadClock(const NetDownloadClock* clock);

// Ends a failed or refused download: a non-empty line is reported.
void FinishNetDownload(const std::string& line1, const std::string& line2, const std::string& line3);
void FreeNetDownloadBuffer();

// The file name a URL gives: the text after the last "/" of the part before
// the first "?" ("index.htm" when that "/" ends it); empty when there is
// none, or when it is not a plain name (a separator, "..", a control
// character or ':').
std::string NetDownloadFileName(const std::string& url);

// The game-folder name (with '/' separators) a download writes: the output
// path, or, when it is empty or ends in a separator, the URL's file name in
// that folder. False when the output path contains ':' or "..", fails
// IsSafeRelativePath or the game-path resolver, or the result names the
// player's settings file Game.ini.
bool NetDownloadTarget(const std::string& outputPath, const std::string& fileName, std::string& target);

// When GameDataRoot + "_NetDownloadData" is a folder, moves its whole tree
// into GameDataRoot (files replace those of the same name, folders merge)
// and removes the work folder.
void DeleteNetDownloadFolder();

}  // namespace runtime

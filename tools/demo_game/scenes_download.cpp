// The demo's notice board: the counter above the start, an event without a
// graphic (every screen of the map is in some golden frame), downloads
// the day's notice, a text file, from a web server on this machine
// (http://localhost:8000/notice.txt) into a string variable and shows it in
// a message. While the download runs, a line at the top of the screen shows
// the progress that system variables 43-48 give. The demo never reaches
// the network by itself: without a server on that port the board says so.
#include "feature_scenes.h"

namespace demo_game {

namespace {

constexpr int kBoardEvent = 75;
constexpr const char* kNoticeUrl = "http://localhost:8000/notice.txt";
// String variable 70 receives the notice.
constexpr std::int32_t kNotice = 3000070;
// System variable 48: the download's status (0 running, 1 done, -1 failed).
constexpr std::int32_t kDownloadStatus = 9000048;
// The progress line's picture number.
constexpr std::int32_t kProgressPicture = 70;

// One comparison of a variable with a plain number by operator `op`
// (2 equal, 5 not equal).
writers::EventCommand If(std::int32_t variable, std::int32_t op, std::int32_t value, std::uint8_t indent = 0) {
    return Command({111, 1, variable, value, 0x10 | op}, indent);
}

// Shows the progress as a text picture at the screen's top left, drawn at
// once ("\>", no typing out): it is shown again every few frames.
writers::EventCommand ShowProgress(std::uint8_t indent) {
    //               text source  number             frames div pattern opacity x  y  zoom angle var colour
    return Command({150, 0x20, kProgressPicture, 0, 1, 1, 1, 255, 8, 8, 100, 0, 0, 0x646464}, indent,
                   {"\\>受信 \\sys[43] バイト（全体 \\sys[44]、毎秒 \\sys[45]）\n経過 \\sys[46] 秒、残り \\sys[47] 秒、"
                    "状態 \\sys[48]"});
}

}  // namespace

bool AddDownloadScenes(Scenes& scenes) {
    // Talked to from the cell below the counter.
    writers::MapEvent board = DemoEvent(kBoardEvent, 10, 3, "", 0);
    board.name = "掲示板";
    board.pages[0].commands = {
        Command({101}, 0, {std::string("掲示板：きょうのお知らせを受け取ります。\n（") + kNoticeUrl + "）"}),
        // The text only, kept as it comes (no code-page conversion: the
        // notice is UTF-8); the event goes on while it downloads.
        Command({260, 1, kNotice, 0x100}, 0, {kNoticeUrl, ""}),
        Command({170}),
        ShowProgress(1),
        Command({180, 5}, 1),
        If(kDownloadStatus, 5, 0, 1),
        Command({401, 1}, 1),
        Command({171}, 2),
        Command({499}, 1),
        Command({498}),
        Command({150, 2, kProgressPicture, 0}),
        If(kDownloadStatus, 2, 1),
        Command({401, 1}),
        Command({101}, 1, {"お知らせ：\n\\s[70]"}),
        Command({499}),
        If(kDownloadStatus, 5, 1),
        Command({401, 1}),
        Command({101}, 1,
                // Three short lines: a line never runs past the window.
                {std::string("お知らせを受け取れませんでした。\nこのマシンの 8000 番ポートで\n"
                             "notice.txt を配るサーバーを起動してください。")}),
        Command({499}),
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(board);
    return true;
}

}  // namespace demo_game

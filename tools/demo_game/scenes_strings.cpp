// The demo's scenes of string operations: a new game asks for the player's
// name, which a later message shows; a diary written to a text file in a
// folder of the game and read back into a message; the list of the game's
// picture folder shown in a message.
#include "feature_scenes.h"

namespace demo_game {

namespace {

// Normal variable 45: 1 once a new game asks for the name, 2 when it was given.
constexpr std::int32_t kNameState = 2000045;
// Normal variable 44: whether Enter is held (key code 128 held, 0 let go).
// Normal variable 43: 1 once the player pressed a pad's button (the click
// watcher notes it).
constexpr std::int32_t kOnPad = 2000043;
constexpr std::int32_t kEnterHeld = 2000044;
// String variables: the name, the diary's text, the text read back, the list.
constexpr std::int32_t kName = 3000045;
constexpr std::int32_t kDiary = 3000046;
constexpr std::int32_t kReadBack = 3000047;
constexpr std::int32_t kList = 3000048;
// The picture that lists the names.
constexpr std::int32_t kListPicture = 45;
constexpr int kNameEvent = 13;

// Command 122: target, source kind | operation << 8 | flags, source, and
// the file texts' encoding (1 UTF-8) where given.
writers::EventCommand Strings(std::int32_t target, std::int32_t kind, std::int32_t op, const std::string& text,
                              std::int32_t flags = 0, std::int32_t source = 0) {
    return Command({122, target, kind | op << 8 | flags, source, 1}, 0, {text});
}

// Auto-run while variable 45 is 1: once the map has faded in, a prompt, the name typed (up to 8
// characters; cancel allowed, which keeps the name empty), a greeting. On a
// pad the name is the traveller's, untyped.
writers::CommonEvent NameEvent() {
    writers::CommonEvent e;
    e.id = kNameEvent;
    e.name = "名前入力";
    e.startCondition = 0x21;
    e.conditionVariable = kNameState;
    e.conditionValue = 1;
    e.commands = {
        Command({180, 30}),  // the map fades in first
        Command({101}, 0, {"あなたの名前を入力してください。\n（入力したら Enter で決定）"}),
        // A player on a pad has no keys to type with: the traveller's name.
        Command({111, 1, kOnPad, 1, 0x10 | 2}),
        Command({401, 1}),
        Command({122, kName, 0, 0, 1}, 1, {"旅人"}),
        Command({499}),
        Command({111, 1, kOnPad, 1, 0x10 | 5}),
        Command({401, 1}),
        // The input ends at once while Enter is held, so the Enter that
        // closed the message must be let go first, however long it is held.
        Command({170}, 1),
        Command({123, kEnterHeld, 0x100 | 0x1000, 128}, 2),
        Command({111, 1, kEnterHeld, 0, 0x10 | 2}, 2),
        Command({401, 1}, 2),
        Command({171}, 3),
        Command({499}, 2),
        Command({180, 1}, 2),
        Command({498}, 1),
        Command({122, kName, 3 | 0x1000, 8}, 1),
        Command({499}),
        Command({101}, 0, {"ようこそ、\\s[45]さん！"}),
        Command({121, kNameState, 2, 0, 0x0C}),
        writers::EventCommand(),
    };
    return e;
}

}  // namespace

bool AddStringScenes(Scenes& scenes) {
    // A new game chosen on the title asks for the name: the title's branch
    // sets variable 45 beside its own variable.
    for (writers::CommonEvent& e : scenes.commonEvents) {
        if (e.name != "タイトル") continue;
        for (std::size_t at = 0; at < e.commands.size(); ++at) {
            const writers::EventCommand& line = e.commands[at];
            if (line.arguments.size() == 5 && line.arguments[0] == 121 && line.arguments[2] == 1 && line.indent == 1) {
                e.commands.insert(e.commands.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                  Command({121, kNameState, 1, 0, 0x0C}, 1));
                break;
            }
        }
    }
    scenes.commonEvents.push_back(NameEvent());

    // The diary, a book beside the far wall: the day's entry with the name
    // is written to Diary/diary.txt in the game folder (the folder made
    // first, the text as UTF-8 with its mark), read back and shown.
    writers::MapEvent diary = DemoEvent(45, 33, 18, "CharaChip/demo_sign$.png", 0);
    diary.name = "日記";
    diary.pages[0].commands = {
        Strings(kDiary, 0, 0, "\\s[45]の日記\n今日は晴れ。池のほとりを歩いた。"),
        Strings(kDiary, 0, 6, "Diary/diary.txt"),
        Strings(kReadBack, 0, 5, "Diary/diary.txt"),
        Command({101}, 0, {"日記を書いた（Diary/diary.txt）：\n\\s[47]"}),
        writers::EventCommand(),
    };
    diary.pages[0].optionBytes = {0, 0, 1};  // reached from the cell above it
    scenes.startMap.events.push_back(diary);

    // The picture folder's list, a sign beside the book.
    writers::MapEvent list = DemoEvent(46, 35, 18, "CharaChip/demo_sign$.png", 0);
    list.name = "ピクチャ一覧";
    // The names, more than a message window holds, are shown as a text
    // picture in a smaller font down the screen's left side while the
    // message reads them out.
    list.pages[0].commands = {
        Strings(kList, 0, 7, "Data/Picture"),
        //       text source  number        frames div pattern opacity x   y   zoom angle var colour
        Command({150, 0x20, kListPicture, 0, 1, 1, 1, 255, 16, 16, 100, 0, 0, 0x646464}, 0,
                {"\\>\\f[16]Data/Picture のファイル：\n\\s[48]"}),
        Command({101}, 0, {"Data/Picture のファイルを左に並べました。"}),
        Command({150, 2, kListPicture, 0}),
        writers::EventCommand(),
    };
    list.pages[0].optionBytes = {0, 0, 1};
    scenes.startMap.events.push_back(list);
    return true;
}

}  // namespace demo_game

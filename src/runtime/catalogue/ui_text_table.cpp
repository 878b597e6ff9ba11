#include "runtime/catalogue/ui_text_table.h"

namespace runtime {

namespace {

#define ROW(key, english, origin) {u"" key, u"" english, key, english, UITextOrigin::origin}

const UITextRow kRows[] = {
    ROW("エラー", "Error", Given),
    ROW("読み込みエラー", "Read Error", Given),
    ROW("ファイル読み込みエラー", "File read error", Given),
    ROW("書き込みエラー", "Writing Error", Given),
    ROW("読み込み失敗", "Read Failure", Given),
    ROW("なし", "No", Given),
    ROW("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。",
        "The file %s may be corrupted or missing. The file has been renamed.", Given),
    ROW("マップファイル %s がありません", "Map file name %s not present", Given),
    ROW("マップ移動エラー", "Map move error", Given),
    ROW("ユーザDB", "User DB", Given),
    ROW("可変DB", "Variant DB", Given),
    ROW("システムDB", "System DB", Given),
    ROW("×NoData", "X NoData", Given),
    ROW("×LoopError", "X LoopError", Given),
    ROW("←", "Left", Given),
    ROW("↑", "Up", Given),
    ROW("→", "Right", Given),
    ROW("↓", "Down", Given),
    ROW("←", "←", Given),
    ROW("↑", "↑", Given),
    ROW("→", "→", Given),
    ROW("↓", "↓", Given),
    ROW("エラー", "Error", Given),
};

#undef ROW

}  // namespace

const UITextRow* UITextRows() { return kRows; }
std::size_t UITextRowCount() { return sizeof(kRows) / sizeof(kRows[0]); }

}  // namespace runtime

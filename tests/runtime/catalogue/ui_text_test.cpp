/*
 * Tests the UI text catalogue, where TranslateUIText gives UTF-8 and TranslateUITextW gives UTF-16
 * for a Japanese key, according to the global UILanguage. Language 0 gives the key back, 1 gives
 * the English value, and a miss or any other language gives "<ERROR STRING>". Trap rows exercise
 * both lookups in both languages, and further tests cover misses, the ring of result slots,
 * results that outlive language changes, and first calls on new threads. The generated table is
 * checked for pinned counts and a hash of the given rows, well-formed rows, a sorted key order,
 * and printf conversions each value takes from its key. A stress test runs lookups on four threads
 * while the main thread flips the language.
 */
#include "runtime/catalogue/ui_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/utf.h"
#include "runtime/catalogue/ui_text_table.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/format.h"

namespace {

using runtime::TranslateUIText;
using runtime::TranslateUITextW;
using runtime::UILanguage;
using runtime::UITextOrigin;
using runtime::UITextRow;

using UIText = test_support::RuntimeTest;
using UITextTable = test_support::RuntimeTest;
using UITextStress = test_support::RuntimeTest;

// Converts a UTF-16 result or key to UTF-8 so it can be compared with the expected text and
// printed in a failure message.
std::string W(const char16_t* text) { return host::Utf16ToUtf8(text); }

// Rows picked for their traps: spaces at either end or doubled, line breaks
// in odd orders, literal backslashes, text codes, ideographic spaces,
// half-width and full-width forms, every kind of conversion, values that
// drop conversions, and the values that differ most from their keys.
struct TrapRow {
    // The exact text code passes; at UILanguage 0 both lookups must return it unchanged.
    const char16_t* key;
    // The value both lookups must give at UILanguage 1, as UTF-8.
    const char* english;
};
const TrapRow kTrapRows[] = {
    {u" コモン", " Common"},
    {u"マップEv %d ", "MapEv %d "},
    {u"行 %d 】", "Live %d] "},
    {u"シード読込 %d", "Seed Load  %d"},
    {u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
     "Failed to read database file. Shutting down.Check for file \n\r\n\r%s\r\n"},
    {u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。",
     "Error: Map Data %s is corrupted\r\nor is not in the correct format."},
    {u"エラー：\\v[の「]」が見つかりません", "ERROR: Cannot find \\v[ of ]"},
    {u"エラー：\\?dbの「]」が見つかりません", "ERROR: Cannot find \\?db of ]"},
    {u"エラー：\\-の数値が-100～100の範囲を超えています", "ERROR: The value of \\- of[ ] inside exceeds -100 - 100"},
    {u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
     "<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
    {u"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです",
     "[Picture Display] <TRI-?\?\?> Possible input ?\?\?\? Is DOWN, LEFT, RIGHT, UP only"},
    {u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)",
     "  Opacity:%d / Angle:%d / Zoom X%d％ Y%d％ /Frame:rest %d (Delay:%d)"},
    {u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
     // The given value had a stray half-width mark before the first number.
     "Attempted to load empty file name for System DB Type %d-%d. Check file name."},
    {u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s",
     "FPS[Screen%d=%I64d.%I64dms<%s>/Inner%d]MouseX%d Y%d/Sprite%d [(%d.%dk)Ev time]=%s"},
    {u"■V%d-%.2i:%5d(%s)", "* V%d-%.2i:%5d(%s)"},
    {u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d",
     "The next character could not be cached => Character [% s] font size %d"},
    {u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d",
     "[ERROR] Number of divisions of the pictures% d is greater than or equal to 10,000!  > W%d H%d "},
    {u"■ファイル %s (分割 %d,%d)が見つかりません\n", "File Read Error"},
    {u"コモンイベントファイル \"%s\"が破損しています。", "Exception : \"%s\" is broken."},
    {u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
     u"FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\n"
     u"ClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n",
     "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"
     "FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\n"
     "ClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"},
    {u"■", "@"},
    {u"★", "*"},
    {u"■ ", "/"},
    {u"□ ", "|"},
    {u"Meiryo", "MS Gothic"},
    {u"なし", "No"},
    {u"新規ゲーム名", "New Game Name"},
    {u"エラー", "Error"},
    {u"←", "←"},
    {u"↑", "↑"},
    {u"→", "→"},
    {u"↓", "↓"},
    {u";", ";"},
    {u"Delay Reset", "Reset Delay"},
    // A value of ours, and a row no code passes, which keeps its key.
    {u"タイルセットデータの読み込みに失敗しました", "Failed to read the tileset data"},
    {u"位置 %d %d  Screen(%d,%d) Tag%d Chip %d/%d/%d 描画FPS(%.2f %2dms) (内部Fps %d)",
     "位置 %d %d  Screen(%d,%d) Tag%d Chip %d/%d/%d 描画FPS(%.2f %2dms) (内部Fps %d)"},
    {u" -----", " -----"},
};

// TranslateUIText takes the UTF-16 key and answers in UTF-8, so one row checks the narrow and wide
// forms at language 1 and then at language 0.
TEST_F(UIText, TrapRowsInBothLanguagesAndBothLookups) {
    for (const TrapRow& row : kTrapRows) {
        const std::string key = W(row.key);
        UILanguage = 1;
        EXPECT_EQ(std::string(TranslateUIText(row.key)), row.english) << key;
        EXPECT_EQ(W(TranslateUITextW(row.key)), row.english) << key;
        UILanguage = 0;
        EXPECT_EQ(std::string(TranslateUIText(row.key)), key);
        EXPECT_EQ(W(TranslateUITextW(row.key)), key);
    }
}

// Lookup is an exact match over whole texts: a trailing space too few or too many, a prefix either
// way, or a half-width spelling each misses.
TEST_F(UIText, MissesGiveTheMissText) {
    UILanguage = 1;
    const char16_t* const misses[] = {
        u"",
        u"マップEv %d",    // the row holds a trailing space
        u"マップEv %d  ",  // and only one
        u"no such text",
        u"<ERROR STRING>",
        u"エラ",           // a proper prefix of a key
        u"エラーX",        // a key as a proper prefix
        u"ｴﾗｰ",            // half-width form of a key
    };
    for (const char16_t* text : misses) {
        EXPECT_STREQ(TranslateUIText(text), "<ERROR STRING>") << W(text);
        EXPECT_EQ(std::u16string(TranslateUITextW(text)), u"<ERROR STRING>") << W(text);
    }
    // A text with an embedded NUL matches nothing, not the key before it.
    const std::u16string withNul(u"エラー\0X", 5);
    EXPECT_STREQ(TranslateUIText(withNul), "<ERROR STRING>");
}

TEST_F(UIText, LanguagesOtherThanJapaneseAndEnglishSelectNothing) {
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int32_t.
    for (int32_t language : {-1, 2, 3, -2147483647 - 1, 2147483647}) {
        UILanguage = language;
        EXPECT_STREQ(TranslateUIText(u"エラー"), "<ERROR STRING>") << language;
        EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"<ERROR STRING>") << language;
    }
    // Back to a language the catalogue has: found again at the next call.
    UILanguage = 1;
    EXPECT_STREQ(TranslateUIText(u"エラー"), "Error");
    EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"Error");
    UILanguage = 0;
    EXPECT_STREQ(TranslateUIText(u"エラー"), "エラー");
    EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"エラー");
}

// Each lookup runs first on a freshly started thread; join() comes before the checks, so narrow
// and wide are read only after the thread has written them.
TEST_F(UIText, FirstCallOnAThreadFindsItsTextInEitherLanguage) {
    for (int32_t language : {0, 1}) {
        UILanguage = language;
        std::string narrow;
        std::u16string wide;
        std::thread([&] {
            narrow = TranslateUIText(u"なし");
            wide = TranslateUITextW(u"なし");
        }).join();
        EXPECT_EQ(narrow, language == 0 ? "なし" : "No");
        EXPECT_EQ(wide, language == 0 ? u"なし" : u"No");
    }
}

// 31 distinct keys (Japanese mode gives each key back, so results differ).
std::vector<std::u16string_view> DistinctKeys(std::size_t count) {
    std::vector<std::u16string_view> keys;
    for (std::size_t i = 0; i < count && i < runtime::UITextKeyCount(); ++i) {
        keys.push_back(runtime::UITextRows()[runtime::UITextKeyOrder()[i]].key);
    }
    return keys;
}

// Thirty found narrow calls fill thirty slots and all of them stay intact; misses return the fixed
// miss text without using a slot, and the interleaved wide lookups overwrite none of the narrow
// results.
TEST_F(UIText, ResultRingReusesASlotOnlyAtThe31stFoundCall) {
    UILanguage = 0;
    const std::vector<std::u16string_view> keys = DistinctKeys(31);
    ASSERT_EQ(keys.size(), 31u);
    std::vector<const char*> results;
    for (std::size_t i = 0; i < 30; ++i) {
        results.push_back(TranslateUIText(keys[i]));
        // Misses take no slot.
        EXPECT_STREQ(TranslateUIText(u"no such text"), "<ERROR STRING>");
        EXPECT_EQ(std::u16string(TranslateUITextW(keys[i])), keys[i]);
    }
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(host::Utf8ToUtf16(results[i]), keys[i]) << i;
    const char* last = TranslateUIText(keys[30]);
    // The 31st found call lands in the first call's slot, so the pointer is equal and its text is
    // now keys[30], while slots 1 to 29 keep theirs.
    EXPECT_EQ(last, results[0]);  // the 31st found call writes the first one's slot
    EXPECT_EQ(host::Utf8ToUtf16(results[0]), keys[30]);
    for (std::size_t i = 1; i < 30; ++i) EXPECT_EQ(host::Utf8ToUtf16(results[i]), keys[i]) << i;
}

// A pointer taken at language 1 still reads its English after later lookups at languages 0 and 2.
TEST_F(UIText, ResultsOutliveLanguageChanges) {
    UILanguage = 1;
    const char16_t* wide = TranslateUITextW(u"エラー");
    const char* narrow = TranslateUIText(u"読み込みエラー");
    UILanguage = 0;
    EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"エラー");
    UILanguage = 2;
    EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"<ERROR STRING>");
    EXPECT_EQ(std::u16string(wide), u"Error");
    EXPECT_STREQ(narrow, "Read Error");
}

// ---- the generated table ----

TEST_F(UITextTable, RowCountsAndGivenRowsArePinned) {
    const UITextRow* rows = runtime::UITextRows();
    const std::size_t count = runtime::UITextRowCount();
    // Given rows carry the catalogue's own texts, Ours rows carry values written for it, and Key
    // rows keep their key as their value.
    std::size_t given = 0, ours = 0, keyed = 0;
    // FNV-1a over the given rows, key and value each ended by a zero unit:
    // any edit of the catalogue's own texts shows here.
    std::uint64_t hash = 14695981039346656037ull;
    // Each code unit goes in as its low byte and then its high byte, and two zero bytes close
    // every text, so shifting units between a key and its value changes the hash.
    auto mix = [&hash](std::u16string_view text) {
        for (char16_t unit : text) {
            hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
            hash = (hash ^ (unit >> 8)) * 1099511628211ull;
        }
        hash = (hash ^ 0) * 1099511628211ull;
        hash = (hash ^ 0) * 1099511628211ull;
    };
    // Only Given rows enter the hash; Ours and Key rows are only counted.
    for (std::size_t i = 0; i < count; ++i) {
        switch (rows[i].origin) {
            case UITextOrigin::Given:
                ++given;
                mix(rows[i].key);
                mix(rows[i].english);
                break;
            case UITextOrigin::Ours: ++ours; break;
            case UITextOrigin::Key: ++keyed; break;
        }
    }
    // The three origins account for every row: 279 + 119 + 320 = 718.
    EXPECT_EQ(count, 718u);
    EXPECT_EQ(given, 279u);
    EXPECT_EQ(ours, 119u);
    EXPECT_EQ(keyed, 320u);
    EXPECT_EQ(hash, 1478131210558363165ull) << hash;
}

// Each view must end with a NUL just past its size, so data() can be handed on as a C string; Key
// rows must hold their key as the English value.
TEST_F(UITextTable, EveryRowIsWellFormed) {
    const UITextRow* rows = runtime::UITextRows();
    for (std::size_t i = 0; i < runtime::UITextRowCount(); ++i) {
        const UITextRow& row = rows[i];
        const std::string where = host::Utf16ToUtf8(row.key);
        EXPECT_FALSE(row.key.empty());
        // The UTF-8 and UTF-16 forms say the same, and each ends in a NUL.
        EXPECT_EQ(host::Utf16ToUtf8(row.key), row.keyUtf8) << where;
        EXPECT_EQ(host::Utf16ToUtf8(row.english), row.englishUtf8) << where;
        EXPECT_EQ(row.key.data()[row.key.size()], u'\0') << where;
        EXPECT_EQ(row.english.data()[row.english.size()], u'\0') << where;
        EXPECT_EQ(row.keyUtf8.data()[row.keyUtf8.size()], '\0') << where;
        EXPECT_EQ(row.englishUtf8.data()[row.englishUtf8.size()], '\0') << where;
        if (row.origin == UITextOrigin::Key) {
            EXPECT_EQ(row.english, row.key) << where;
        }
        EXPECT_EQ(std::u16string_view(row.key).find(u'\0'), std::u16string_view::npos) << where;
    }
}

// The strict less-than over code units both sorts the order and forbids a key appearing twice in
// it, and the size check makes the order cover each distinct key.
TEST_F(UITextTable, KeyOrderHoldsEachKeyOnceSortedByCodeUnits) {
    const UITextRow* rows = runtime::UITextRows();
    const unsigned short* order = runtime::UITextKeyOrder();
    std::set<std::u16string_view> keys;
    for (std::size_t i = 0; i < runtime::UITextRowCount(); ++i) keys.insert(rows[i].key);
    ASSERT_EQ(runtime::UITextKeyCount(), keys.size());
    for (std::size_t i = 0; i < runtime::UITextKeyCount(); ++i) {
        ASSERT_LT(order[i], runtime::UITextRowCount());
        if (i > 0) {
            EXPECT_LT(rows[order[i - 1]].key, rows[order[i]].key) << i;
        }
        // The entry that stays is the last one of its key.
        for (std::size_t later = order[i] + 1; later < runtime::UITextRowCount(); ++later) {
            EXPECT_NE(rows[later].key, rows[order[i]].key);
        }
    }
}

// The argument kinds of a printf format, in order; "%%" and the plain "%" of
// a "[%]" percentage name take none. Returns false at an invalid conversion.
enum class ArgKind { Int, Int64, Double, Text };
// Walks each '%': for "%.2i" it skips the empty flags and width, reads ".2" and ends at 'i' as
// Int, while "%I64d" gives Int64 and "%%" is skipped whole.
bool Conversions(std::string_view format, std::vector<ArgKind>& kinds) {
    kinds.clear();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        // A '%' with '[' right before it and ']' right after it is the "[%]" name and takes no
        // argument.
        if (j < format.size() && format[j] == ']' && i > 0 && format[i - 1] == '[') continue;
        while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        }
        bool wide64 = false;
        if (format.substr(j, 3) == "I64") {
            wide64 = true;
            j += 3;
        }
        // A '%' whose flags, width or precision run to the end of the text has no conversion
        // letter and is invalid.
        if (j >= format.size()) return false;
        switch (format[j]) {
            case 'd': case 'i': case 'u': case 'x': case 'X': kinds.push_back(wide64 ? ArgKind::Int64 : ArgKind::Int); break;
            // I64 is accepted only before an integer letter; before 'f' or 's' the format is
            // invalid.
            case 'f': if (wide64) return false; kinds.push_back(ArgKind::Double); break;
            case 's': if (wide64) return false; kinds.push_back(ArgKind::Text); break;
            default: return false;
        }
        // Resumes after the conversion letter, so its digits are not scanned again.
        i = j;
    }
    return true;
}

// A value's kinds must equal the first kinds of its key: a key "%d %s" may have the value "%d" but
// not "%s", so the key's arguments always suit the value.
TEST_F(UITextTable, EveryValueTakesALeadingPartOfItsKeysConversions) {
    const UITextRow* rows = runtime::UITextRows();
    for (std::size_t i = 0; i < runtime::UITextRowCount(); ++i) {
        const UITextRow& row = rows[i];
        const std::string where(row.keyUtf8);
        std::vector<ArgKind> keyKinds, valueKinds;
        ASSERT_TRUE(Conversions(row.keyUtf8, keyKinds)) << where;
        ASSERT_TRUE(Conversions(row.englishUtf8, valueKinds)) << where;
        ASSERT_LE(valueKinds.size(), keyKinds.size()) << where;
        for (std::size_t k = 0; k < valueKinds.size(); ++k) EXPECT_EQ(valueKinds[k], keyKinds[k]) << where;

        // The library's formatter reads every conversion of both texts with
        // the arguments the key names: nothing of a conversion is left over.
        std::vector<VuDav::FORMAT_ARG> args;
        // One sample per key conversion; 2^40 for I64 is a value that does not fit in 32 bits.
        for (ArgKind kind : keyKinds) {
            switch (kind) {
                case ArgKind::Int: args.push_back(VuDav::MakeFormatArg(7)); break;
                case ArgKind::Int64: args.push_back(VuDav::MakeFormatArg(std::int64_t{1} << 40)); break;
                case ArgKind::Double: args.push_back(VuDav::MakeFormatArg(1.5)); break;
                case ArgKind::Text: args.push_back(VuDav::MakeFormatArg("T")); break;
            }
        }
        // An empty FORMAT_ARG follows the real ones, which the count passed leaves out; it also
        // keeps data() pointing at an element when a row has no conversions.
        args.push_back(VuDav::FORMAT_ARG{});
        for (std::string_view text : {row.keyUtf8, row.englishUtf8}) {
            // Room for four bytes per input byte plus 256 for expanded arguments, e.g. 656 bytes
            // for a 100-byte text.
            std::vector<char> out(text.size() * 4 + 256);
            const int written = VuDav::CharcodeVsnprintf(
                VuDav::CHARCODE_UTF8, 0, VuDav::CHARCODE_UTF8, VuDav::CHARCODE_UTF16LE, out.data(),
                static_cast<int>(out.size()), text.data(),
                VuDav::FORMAT_ARG_LIST{args.data(), static_cast<int>(keyKinds.size())});
            // A negative return is a formatting failure.
            ASSERT_GE(written, 0) << where;
            const std::string result(out.data(), static_cast<std::size_t>(written));
            // A percentage name's plain "%" is no format: such a row is shown,
            // never formatted.
            if (text.find("[%]") != std::string_view::npos) continue;
            // A '%' or "I64" still present in the output would be a conversion the formatter did
            // not consume with the key's arguments.
            EXPECT_EQ(result.find('%'), std::string::npos) << where << " -> " << result;
            EXPECT_EQ(result.find("I64"), std::string::npos) << where;
        }
    }
}

// ---- threads ----

TEST_F(UITextStress, LookupsOnSeveralThreadsWithLanguageChanges) {
    UILanguage = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const TrapRow& row = kTrapRows[t % (sizeof(kTrapRows) / sizeof(kTrapRows[0]))];
            const std::string key = W(row.key);
            // stop ends the loops early once the main thread is done flipping.
            for (int i = 0; i < 2000 && !stop; ++i) {
                // Results are copied into strings at once; anything other than the key or the
                // English value, such as the miss text, counts as a failure.
                const std::string narrow = TranslateUIText(row.key);
                const std::string wide = W(TranslateUITextW(row.key));
                for (const std::string& got : {narrow, wide}) {
                    if (got != key && got != row.english) ++failures;
                }
            }
        });
    }
    // The last pass, i = 1999, leaves UILanguage at 1.
    for (int i = 0; i < 2000; ++i) UILanguage = i % 2;
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace

/*
 * Fills and loads the process-wide GameBasic settings. InitGameBasicData sets the defaults;
 * LoadGameBasicData reads the whole file into the data-file reader and hands over to
 * ReadGameBasicData. That reader takes, in this order, a byte list, a text list, two ints, a short
 * list and two index tables, then checks an end byte and clamps the settings. Each array is grown
 * to the file's count but never shrunk, so defaults beyond that count survive. Every failure goes
 * through one refusal path that reports damage and returns 0, keeping whatever was already stored.
 */
#include "runtime/data/game_basic.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/data_message.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

namespace {

// Byte defaults by position: per the header's views, position 0 is the tile size (32) and position
// 4 the frame rate (60).
constexpr std::int8_t kByteDefaults[35] = {
    32, 8, 8, 1, 60, 1, 0, 3, 0, 0,  // 0-9
    0,  6, 6, 0, 0,  4, 4, 1, 0, 1,  // 10-19
    0,  0, 1, 1, 1,  1, 1, 1, 1, 1,  // 20-29
    1,  1, 1, 1, 0,                  // 30-34
};
// Short 0, then the movement timing pairs 2^s for s = 0 to 6, then the
// data version, screen width and height and the editor version.
constexpr std::int16_t kShortDefaults[22] = {0,     1,   1,   2,   2, 4, 4, 8, 8, 16, 16,
                                             32,    32,  64,  64,  10000, 640, 480, 314, 0, 0, 0};

template <typename T>
void GrowTo(std::vector<T>& array, std::int64_t count) {
    // Never shrinks, so a file with fewer entries than the defaults leaves the later defaults in
    // place.
    if (static_cast<std::int64_t>(array.size()) < count) array.resize(static_cast<std::size_t>(count));
}

void ReportDamagedGameDat(bool showMessages) {
    const std::string text = TranslateUIText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
    ShowErrorWindow(true, text, std::string(), std::string());
    // At start-up the error window drops its reports and the game would
    // start on default settings as if nothing had happened: the user is
    // told in a box as well.
    if (showMessages && ErrorReportsDropped())
        ShowDataMessageBox(text, TranslateUIText(u"読み込みエラー"), DataMessageButtons::Ok);
}

void ShowVersionWarning(std::int16_t dataVersion) {
    // Versions are stored times 100, e.g. 315 gives "3.15" and the program's 314 gives "3.14".
    const std::string data = FormatText("%d.%02d", dataVersion / 100, dataVersion % 100);
    const std::string program = FormatText("%d.%02d", kProgramVersion / 100, kProgramVersion % 100);
    const std::string format = WideToUtf8(TranslateUITextW(
        u"編集されたゲームデータのバージョンよりRuntime.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\n"
        u"その場合は新しいRuntime.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nRuntime.exeのバージョン:%s"));
    ShowDataMessageBox(FormatText(format.c_str(), data.c_str(), program.c_str()), WideToUtf8(TranslateUITextW(u"エラー")),
                       DataMessageButtons::Ok);
}

// Whether [offset, offset + bytes) lies inside the image.
bool Inside(std::int64_t offset, std::int64_t bytes) {
    // Bytes are summed in 64 bits, so a large offset plus length cannot wrap past the image size.
    return offset >= 0 && bytes >= 0 && offset + bytes <= static_cast<std::int64_t>(gDataFileReader.image.size());
}

}  // namespace

void InitGameBasicData() {
    GameBasic.bytes.assign(std::begin(kByteDefaults), std::end(kByteDefaults));
    GameBasic.shorts.assign(std::begin(kShortDefaults), std::end(kShortDefaults));
    GameBasic.texts.assign(13, std::string());
    GameBasic.texts[0] = TranslateUIText(u"新規ゲーム名");
    GameBasic.texts[1] = "0000-0000";
    GameBasic.utf8 = -1;
}

int LoadGameBasicData(const std::string& path, bool showMessages) {
    if (!ReadWholeDataFile(path)) {
        if (showMessages) {
            ShowDataMessageBox(FormatUIText(u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。"
                                            u"\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとRuntime.exeのバージョンが異なる。",
                                            path.c_str()),
                               TranslateUIText(u"読み込みエラー"), DataMessageButtons::OkCancel);
        }
        return 0;
    }
    return ReadGameBasicData(showMessages);
}

int ReadGameBasicData(bool showMessages) {
    ScopedDataFile scope;
    DataFileReader& r = gDataFileReader;
    // Every count, length and offset is checked against the file; a file that
    // points outside itself is refused like one with a wrong end byte.
    const auto refuse = [showMessages] {
        ReportDamagedGameDat(showMessages);
        return 0;
    };

    DataFileHeader header;
    // The layout and the 'M' tag select Game.dat's header form; a wrong header is reported as
    // damage.
    if (!BeginDataFile(DataFileLayout::GameDat, 'M', header)) return refuse();
    GameBasic.utf8 = r.utf8;

    const std::int32_t byteCount = ReadDataInt();
    if (!DataCountFits(byteCount, 1)) return refuse();
    GrowTo(GameBasic.bytes, byteCount);
    for (std::int32_t i = 0; i < byteCount; ++i) GameBasic.bytes[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(ReadDataByte());

    const std::int8_t codePage = GameBasic.bytes[17];
    const std::int8_t language = GameBasic.bytes[20];
    // Code page below 1 falls back to index 1 and keeps the file's language byte; e.g. 0 gives
    // index 1, while 3 gives index 3 with the UI language forced to 1.
    if (codePage < 1) {
        TextCodePageIndex = 1;
        UILanguage = language;
    } else {
        TextCodePageIndex = codePage;
        UILanguage = codePage >= 2 ? 1 : language;
    }

    const std::int32_t textCount = ReadDataInt();
    if (!DataCountFits(textCount, 4)) return refuse();
    GrowTo(GameBasic.texts, textCount);
    for (std::int32_t i = 0; i < textCount; ++i) {
        std::string text = ReadDataText();
        if (r.failed) return refuse();
        GameBasic.texts[static_cast<std::size_t>(i)] = std::move(text);
    }

    const std::int32_t endOffset = ReadDataInt();
    const std::int32_t builtLength = ReadDataInt();
    // Both index tables hold B entries of two bytes inside the file.
    if (r.failed || builtLength < 0 || !Inside(0, 2 * static_cast<std::int64_t>(builtLength))) return refuse();
    // The size is reserved early, so a refusal after this point leaves texts[2] as that many zero
    // bytes.
    GameBasic.texts[2].resize(static_cast<std::size_t>(builtLength), '\0');

    const std::int32_t shortCount = ReadDataInt();
    if (!DataCountFits(shortCount, 2)) return refuse();
    GrowTo(GameBasic.shorts, shortCount);
    for (std::int32_t i = 0; i < shortCount; ++i) GameBasic.shorts[static_cast<std::size_t>(i)] = ReadDataShort();

    // Warns only; a newer editor version still loads.
    if (showMessages && GameBasic.shorts[18] > kProgramVersion) ShowVersionWarning(GameBasic.shorts[18]);

    const std::int32_t firstTable = ReadDataInt();
    const std::int32_t secondTable = ReadDataInt();
    const std::int64_t tableBytes = 2 * static_cast<std::int64_t>(builtLength);
    // Both tables are checked for the full 2·B bytes before any entry is read.
    if (r.failed || !Inside(firstTable, tableBytes) || !Inside(secondTable, tableBytes)) return refuse();
    const std::uint8_t* image = r.image.data();
    std::string built(static_cast<std::size_t>(builtLength), '\0');
    for (std::int32_t i = 0; i < builtLength; ++i) {
        const auto entry = [&](std::int32_t table) {
            const std::uint8_t* p = image + table + 2 * static_cast<std::int64_t>(i);
            return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        };
        // The sum wraps to 16 bits, e.g. 0xFFF0 + 0x0020 gives 0x0010; each wrapped offset is then
        // checked against the image on the next line.
        const auto offset = static_cast<std::uint16_t>(entry(firstTable) + entry(secondTable));
        if (!Inside(offset, 1)) return refuse();
        built[static_cast<std::size_t>(i)] = static_cast<char>(image[offset]);
    }
    GameBasic.texts[2] = std::move(built);

    if (!Inside(endOffset, 1)) return refuse();
    const std::uint8_t endByte = image[endOffset];
    // Only these two end-byte values are accepted; any other refuses the whole file even though
    // all fields were read.
    if (endByte != 0xC2 && endByte != 0xC3) return refuse();

    // The image is released here; `image` is not touched after this point.
    FreeDataFile();
    std::vector<std::int16_t>& shorts = GameBasic.shorts;
    std::vector<std::int8_t>& bytes = GameBasic.bytes;
    // Movement timing shorts 1 to 14 are raised to at least 1.
    for (std::size_t i = 1; i <= 14; ++i) shorts[i] = std::max<std::int16_t>(shorts[i], 1);
    shorts[16] = std::clamp<std::int16_t>(shorts[16], 100, 1920);
    shorts[17] = std::clamp<std::int16_t>(shorts[17], 100, 1440);
    // Bytes 22 to 31 are forced to 1 whatever the file held, then byte 23 to 0.
    for (std::size_t i = 22; i <= 31; ++i) bytes[i] = 1;
    bytes[23] = 0;
    // A tile size below 1 would give no screen at all: the clamped size stands.
    if (bytes[21] == 0 && bytes[0] >= 1) {
        shorts[16] = static_cast<std::int16_t>(20 * bytes[0]);
        shorts[17] = static_cast<std::int16_t>(15 * bytes[0]);
    }
    // A file whose texts are not UTF-8 cannot keep a data version of 10000 or more; it is set to
    // 229.
    if (GameBasic.utf8 != 1 && shorts[15] >= 10000) shorts[15] = 229;
    return 1;
}

}  // namespace runtime

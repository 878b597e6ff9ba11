#include "runtime/data/common_event.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/data_message.h"
#include "runtime/data/game_path.h"

namespace runtime {

namespace {

// Smallest record: start marker, id, condition, two bytes, an empty name,
// the command count with one command, the option count and a marker.
constexpr std::int64_t kMinRecordBytes = 1 + 4 + 1 + 4 + 4 + 2 + 4 + 4 + 4 + 4 + 1;
constexpr std::int64_t kMinTextBytes = 4;

constexpr std::uint8_t kFormatBytes[3] = {0x8F, 0x90, 0xC9};
constexpr std::uint8_t kEndBytes[2] = {0x8F, 0x90};

enum class Marker { End, Next, Refuse };

void WarnMarker() {
    ShowDataMessageBox(TranslateUIText(u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
                       TranslateUIText(u"読み込み失敗"), DataMessageButtons::Ok);
}

// A section marker after the table section: `end` ends the record, `next`
// is followed by the next section, 0 refuses the record, any other value
// warns and ends the record.
Marker ReadMarker(std::uint8_t end, std::uint8_t next) {
    const std::uint8_t marker = ReadDataByte();
    if (gDataFileReader.failed || marker == 0) return Marker::Refuse;
    if (marker == end) return Marker::End;
    if (marker == next) return Marker::Next;
    WarnMarker();
    return Marker::End;
}

// Reads `count` values into entries 0..count-1, growing the list to the
// count when it is shorter.
template <typename T, typename Read>
bool ReadGrowing(std::vector<T>& list, std::int64_t minBytes, Read read) {
    const std::int32_t count = ReadDataInt();
    if (!DataCountFits(count, minBytes)) return false;
    if (list.size() < static_cast<std::size_t>(count)) list.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) read(list[static_cast<std::size_t>(i)]);
    return !gDataFileReader.failed;
}

bool ReadTableSection(Data_CommonEvent& event) {
    if (!ReadGrowing(event.textTable, kMinTextBytes, [](std::string& t) { t = ReadDataText(); })) return false;
    const std::int32_t byteCount = ReadDataInt();
    ReadDataBytes(byteCount, event.byteTable);
    if (gDataFileReader.failed) return false;
    auto readTextList = [](std::vector<std::string>& list) {
        ReadGrowing(list, kMinTextBytes, [](std::string& t) { t = ReadDataText(); });
    };
    if (!ReadGrowing(event.textListTable, 4, readTextList)) return false;
    auto readIntList = [](std::vector<std::int32_t>& list) {
        ReadGrowing(list, 4, [](std::int32_t& v) { v = ReadDataInt(); });
    };
    if (!ReadGrowing(event.intListTable, 4, readIntList)) return false;
    return ReadGrowing(event.intTable, 4, [](std::int32_t& v) { v = ReadDataInt(); });
}

// The sections after the memo: the marker chain 0x8E-0x92.
bool ReadSections(Data_CommonEvent& event) {
    // First marker: 0x8E ends the record; 0x8F and 0x90 are followed by the
    // table section; any other value warns and reads it all the same.
    const std::uint8_t first = ReadDataByte();
    if (gDataFileReader.failed || first == 0) return false;
    if (first == 0x8E) return true;
    if (first != 0x8F && first != 0x90) WarnMarker();
    if (!ReadTableSection(event)) return false;
    switch (ReadMarker(0x8F, 0x90)) {
        case Marker::Refuse: return false;
        case Marker::End: return true;
        case Marker::Next: break;
    }
    event.sectionInt = ReadDataInt();
    for (std::string& text : event.selfVariableTexts) text = ReadDataText();
    switch (ReadMarker(0x90, 0x91)) {
        case Marker::Refuse: return false;
        case Marker::End: return true;
        case Marker::Next: break;
    }
    event.sectionText = ReadDataText();
    switch (ReadMarker(0x91, 0x92)) {
        case Marker::Refuse: return false;
        case Marker::End: return true;
        case Marker::Next: break;
    }
    event.returnText = ReadDataText();
    event.returnedSelfVariable = ReadDataInt();
    const std::uint8_t last = ReadDataByte();
    if (gDataFileReader.failed) return false;
    if (last != 0x92) WarnMarker();
    return true;
}

void ReportBrokenFile(const std::string& path) {
    ShowDataMessageBox(FormatUIText(u"コモンイベントファイル \"%s\"が破損しています。", path.c_str()), "Error",
                       DataMessageButtons::Ok, true);
}

}  // namespace

Data_CommonEvent InitCommonEvent() { return Data_CommonEvent(); }

Data_CommonEvent MoveConstructCommonEvent(Data_CommonEvent& source) {
    Data_CommonEvent moved = std::move(source);
    DestroyCommonEvent(source);
    return moved;
}

Data_CommonEvent CopyConstructCommonEvent(const Data_CommonEvent& source) { return source; }

void DestroyCommonEvent(Data_CommonEvent& event) {
    Data_CommonEvent empty;
    empty.commands.clear();
    empty.optionBytes.clear();
    empty.textTable.clear();
    empty.wideTextTable.clear();
    empty.byteTable.clear();
    empty.textListTable.clear();
    empty.wideTextListTable.clear();
    empty.intListTable.clear();
    empty.intTable.clear();
    empty.selfVariableTexts.clear();
    empty.wideSelfVariableTexts.clear();
    event = std::move(empty);
}

bool ReadCommonEvent(Data_CommonEvent& event) {
    const Data_CommonEvent defaults;
    event.textTable = defaults.textTable;
    event.byteTable = defaults.byteTable;
    event.textListTable = defaults.textListTable;
    event.intListTable = defaults.intListTable;
    event.intTable = defaults.intTable;

    if (ReadDataByte() == 0 || gDataFileReader.failed) return false;
    event.id = ReadDataInt();
    event.startCondition = ReadDataByte();
    event.conditionVariable = ReadDataInt();
    event.conditionValue = ReadDataInt();
    event.furtherBytes[0] = ReadDataByte();
    event.furtherBytes[1] = ReadDataByte();
    event.name = ReadDataText();
    const std::int32_t commandCount = ReadDataInt();
    // No commands leave no line to end the list: the record is refused.
    if (commandCount == 0 || !ReadCommandList(event.commands, commandCount)) return false;
    const std::int32_t optionCount = ReadGrowingBytes(event.optionBytes);
    if (optionCount < 0) return false;
    // A memo follows when there is at least one option byte.
    if (optionCount >= 1) event.memo = ReadDataText();
    return ReadSections(event) && !gDataFileReader.failed;
}

void ResizeCommonEventList(std::int32_t count) {
    CommonEventList.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < CommonEventList.size(); ++i) CommonEventList[i].id = static_cast<std::int32_t>(i);
}

void RebuildCommonEventIndex() {
    CommonEventIndex.clear();
    for (std::size_t i = 0; i < CommonEventList.size(); ++i) {
        const std::string& name = CommonEventList[i].name;
        if (!name.empty()) CommonEventIndex[name] = static_cast<std::int32_t>(i);
    }
}

int LoadCommonEvents(const std::string& name) {
    const std::string path = DataFolder + name;
    if (!ReadWholeDataFile(path)) {
        ShowDataMessageBox(TranslateUIText(u"コモンイベントデータの読み込みに失敗しました"),
                           TranslateUIText(u"読み込みエラー"), DataMessageButtons::Ok);
        return 0;
    }
    ScopedDataFile file;
    return ReadCommonEventImage(path);
}

int ReadCommonEventImage(const std::string& path) {
    DataFileHeader header;
    if (!BeginDataFile(DataFileLayout::Standard, 'C', header)) {
        ReportBrokenFile(path);
        return 0;
    }
    const std::uint8_t format = ReadDataByte();
    // An unknown format or end byte is the file's damage too: random bytes
    // there would otherwise leave no common events without a word.
    if (std::find(std::begin(kFormatBytes), std::end(kFormatBytes), format) == std::end(kFormatBytes)) {
        ReportBrokenFile(path);
        return 0;
    }
    const std::int32_t count = ReadDataInt();
    if (!DataCountFits(count, kMinRecordBytes)) {
        ReportBrokenFile(path);
        return 0;
    }
    ResizeCommonEventList(count);
    for (std::int32_t i = 0; i < count; ++i) {
        Data_CommonEvent& event = CommonEventList[static_cast<std::size_t>(i)];
        if (!ReadCommonEvent(event)) {
            // A scrambled file read past its end cannot carry a true check byte.
            if (gDataFileReader.failed && header.AnySeed()) ReportDamagedDataFile(path);
            ReportBrokenFile(path);
            return 0;
        }
        event.id = i;
    }
    const std::uint8_t end = ReadDataByte();
    if (gDataFileReader.failed) {
        if (header.AnySeed()) ReportDamagedDataFile(path);
        ReportBrokenFile(path);
        return 0;
    }
    if (std::find(std::begin(kEndBytes), std::end(kEndBytes), end) == std::end(kEndBytes)) {
        ReportBrokenFile(path);
        return 0;
    }
    if (!FinishDataFile(header, path)) {
        ReportBrokenFile(path);
        return 0;
    }
    return 1;
}

int ImportCommonEventFile(const std::string& path, std::int32_t slot) {
    std::string relative;
    if (slot < 0 || ResolveGamePathUtf8(path, relative) != GamePathError::None) return -1;
    if (!ReadWholeDataFile(relative)) return -1;
    ScopedDataFile file;
    return ReadCommonFileImage(slot);
}

int ReadCommonFileImage(std::int32_t slot) {
    if (slot < 0) return -1;
    const std::int32_t magic = ReadDataInt();
    if (magic == kCommonFileMagicCodePage) {
        gDataFileReader.utf8 = 0;
    } else if (magic == kCommonFileMagicUtf8) {
        gDataFileReader.utf8 = 1;
    } else {
        return -1;
    }
    const std::int32_t count = ReadDataInt();
    if (!DataCountFits(count, kMinRecordBytes)) return -1;
    if (static_cast<std::int64_t>(slot) + count > kMaxCommonEvents) return -1;
    const std::int32_t end = slot + count;
    if (static_cast<std::size_t>(end) > CommonEventList.size()) ResizeCommonEventList(end);
    for (std::int32_t i = 0; i < count; ++i) {
        Data_CommonEvent& event = CommonEventList[static_cast<std::size_t>(slot + i)];
        // A refused record does not stop the import; a file that ends early does.
        ReadCommonEvent(event);
        event.id = slot + i;
        if (gDataFileReader.failed) return -1;
    }
    return count;
}

}  // namespace runtime

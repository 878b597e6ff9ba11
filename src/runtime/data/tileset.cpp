#include "runtime/data/tileset.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/data_message.h"

namespace runtime {

std::int32_t TileSetFormatVersion = 4;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"TileSetFormatVersion", TileSetFormatVersion},
};
}  // namespace

namespace {

constexpr std::uint8_t kFirstFormatByte = 0xCF;  // version 1; 0xD0-0xD2 versions 2-4
constexpr std::uint8_t kEndByte = 0xCF;
constexpr std::uint8_t kCheckByte = 0xFF;
// Smallest record: a name and 8 image names (empty texts), the check byte,
// the tag count, the skipped byte and the attribute count.
constexpr std::int64_t kMinRecordBytes = 9 * 4 + 1 + 4 + 1 + 4;

// Inserts `count` zeros before entry `at`; a list shorter than that is first
// padded with zeros up to it, so the entries stay aligned with their slots.
template <typename T>
void InsertZeros(std::vector<T>& list, std::size_t at, std::size_t count) {
    if (list.size() < at) list.resize(at, 0);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
}

void ReportTileSetData() {
    ShowDataMessageBox(TranslateUIText(u"タイルセットデータの読み込みに失敗しました"),
                       TranslateUIText(u"ファイル読み込みエラー"), DataMessageButtons::OkCancel);
}

}  // namespace

Data_TileSet InitTileSet() { return Data_TileSet(); }

void InitTileSetList(std::vector<Data_TileSet>& list) { list.assign(1, Data_TileSet()); }

Data_TileSet CopyConstructTileset(Data_TileSet& source) {
    Data_TileSet moved = std::move(source);
    DestroyTileSet(source);
    return moved;
}

void DestroyTileSet(Data_TileSet& tileSet) {
    std::string().swap(tileSet.name);
    std::u16string().swap(tileSet.wideName);
    std::vector<std::string>().swap(tileSet.imageNames);
    std::vector<std::u16string>().swap(tileSet.wideImageNames);
    std::vector<std::uint8_t>().swap(tileSet.tags);
    std::vector<std::int32_t>().swap(tileSet.attributes);
}

bool ReadTileSet(Data_TileSet& tileSet) {
    const std::int32_t version = TileSetFormatVersion;
    tileSet.name = ReadDataText();
    tileSet.imageNames.assign(kTileSetImageCount, std::string());
    tileSet.wideImageNames.assign(kTileSetImageCount, std::u16string());
    const int stored = version >= 4 ? 32 : version == 3 ? 16 : 8;
    for (int i = 0; i < stored; ++i) tileSet.imageNames[static_cast<std::size_t>(i)] = ReadDataText();
    if (ReadDataByte() != kCheckByte && !gDataFileReader.failed) {
        ShowDataMessageBox(TranslateUIText(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"),
                           std::string(), DataMessageButtons::Ok);
    }
    ReadDataBytes(ReadDataInt(), tileSet.tags);
    SkipData(1);
    const std::int32_t attributeCount = ReadDataInt();
    if (!DataCountFits(attributeCount, version == 1 ? 1 : 4)) return false;
    tileSet.attributes.assign(static_cast<std::size_t>(attributeCount), 0);
    for (std::int32_t& attribute : tileSet.attributes) attribute = version == 1 ? ReadDataByte() : ReadDataInt();
    if (gDataFileReader.failed) return false;
    if (version <= 2) {
        InsertZeros(tileSet.tags, 8, 8);
        InsertZeros(tileSet.attributes, 8, 8);
        for (std::int32_t& attribute : tileSet.attributes) {
            if (attribute & (0x100 | 0x010)) attribute |= 0x200;
        }
    }
    if (version <= 3) {
        InsertZeros(tileSet.tags, 16, 16);
        InsertZeros(tileSet.attributes, 16, 16);
    }
    return true;
}

int LoadTileSets(std::vector<Data_TileSet>& list) {
    const std::string path = GameDataRoot + "BasicData/TileSetData.dat";
    if (!ReadWholeDataFile(path)) return 0;
    ScopedDataFile file;
    return ReadTileSetImage(list, path);
}

int ReadTileSetImage(std::vector<Data_TileSet>& list, const std::string& path) {
    DataFileHeader header;
    if (!BeginDataFile(DataFileLayout::Standard, 'M', header)) {
        ReportTileSetData();
        return 0;
    }
    const std::uint8_t format = ReadDataByte();
    // An unknown format is reported as the file's damage: random bytes there
    // would otherwise leave the default tileset without a word.
    if (gDataFileReader.failed || format < kFirstFormatByte || format > kFirstFormatByte + 3) {
        ReportTileSetData();
        return 0;
    }
    TileSetFormatVersion = format - kFirstFormatByte + 1;
    const std::int32_t count = ReadDataInt();
    if (!DataCountFits(count, kMinRecordBytes)) {
        ReportTileSetData();
        return 0;
    }
    list.resize(static_cast<std::size_t>(count));
    for (Data_TileSet& tileSet : list) {
        if (!ReadTileSet(tileSet)) break;
    }
    const std::uint8_t end = ReadDataByte();
    if (gDataFileReader.failed || end != kEndByte) {
        // A scrambled file read past its end cannot carry a true check byte.
        if (gDataFileReader.failed && header.AnySeed()) ReportDamagedDataFile(path);
        ReportTileSetData();
        return 0;
    }
    FinishDataFile(header, path);
    return 1;
}

}  // namespace runtime

// Tilesets: the images a map is drawn from, with one tag byte and one
// attribute word per entry, loaded from "BasicData/TileSetData.dat". Older
// format versions are brought up to the layout of version 4.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

inline constexpr int kTileSetImageCount = 32;

struct Data_TileSet {
    std::string name;
    std::u16string wideName;
    std::vector<std::string> imageNames = std::vector<std::string>(kTileSetImageCount);
    std::vector<std::u16string> wideImageNames = std::vector<std::u16string>(kTileSetImageCount);
    std::vector<std::uint8_t> tags = DefaultTags();
    std::vector<std::int32_t> attributes = std::vector<std::int32_t>(kTileSetImageCount, 0);

    static std::vector<std::uint8_t> DefaultTags() {
        std::vector<std::uint8_t> tags(kTileSetImageCount);
        for (int i = 0; i < kTileSetImageCount; ++i) tags[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        return tags;
    }
};

// The program-wide list, built with one default tileset.
extern std::vector<Data_TileSet> TileSetList;
// Format version (1 to 4) of the last TileSetData.dat read.
extern std::int32_t TileSetFormatVersion;

Data_TileSet InitTileSet();
void InitTileSetList(std::vector<Data_TileSet>& list);
Data_TileSet CopyConstructTileset(Data_TileSet& source);
void DestroyTileSet(Data_TileSet& tileSet);

// Reads one record at the data-file cursor in the layout of
// TileSetFormatVersion; false only when the cursor failed.
bool ReadTileSet(Data_TileSet& tileSet);
// Loads GameDataRoot + "BasicData/TileSetData.dat" into the list; 1 on
// success, 0 on failure. A damaged scrambled file ends the program.
int LoadTileSets(std::vector<Data_TileSet>& list);

// The reading of LoadTileSets over the file image already in the data-file
// cursor (the caller frees it).
int ReadTileSetImage(std::vector<Data_TileSet>& list, const std::string& path);

}  // namespace runtime

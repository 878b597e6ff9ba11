// The data-file reader: every data file of a game is read whole into one
// block and walked by one program-wide cursor. The file formats share a
// 10-byte header that says whether the body is scrambled and whether its
// texts are UTF-8; a scrambled body carries a check byte over its contents.
//
// The primitives never read outside the buffer. A read that would pass the
// end (or a text length beyond the bytes left) sets the cursor's failure
// flag and yields zeros; the loader then refuses the file as damaged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct DataFileReader {
    std::vector<std::uint8_t> image;  // the whole file, owned while its loader runs
    std::int32_t position = 0;        // offset of the next read
    int utf8 = 0;                     // 1: the file's texts are UTF-8
    bool failed = false;              // a read passed the end of the image

    std::int64_t Left() const {
        return position < 0 ? 0 : static_cast<std::int64_t>(image.size()) - position;
    }
};

// The one cursor; loaders never nest, and one hands it on to the record
// readers it calls.
extern DataFileReader gDataFileReader;

// ---- Read primitives (each advances the position by what it consumed) ----

std::uint8_t ReadDataByte();
std::int16_t ReadDataShort();
std::int32_t ReadDataInt();
// n raw bytes into `out` (emptied first).
void ReadDataBytes(std::int32_t n, std::vector<std::uint8_t>& out);
void SkipData(std::int32_t n);
// A text: a 32-bit length counting the terminating zero, then that many
// bytes; the text ends at the first zero among them. Converted from the
// game's code page unless the file is UTF-8.
std::string ReadDataText();
// Whether `count` records of at least `minBytes` each can still follow;
// sets the failure flag when not (negative counts included). Loaders test
// counts with it before sizing anything by them.
bool DataCountFits(std::int64_t count, std::int64_t minBytes);

// ---- Loading ----

// Reads the file at `path` (UTF-8, relative to the game folder or the
// current folder, archives included) whole into the cursor at position 0.
// False when it cannot be opened; the cursor then holds nothing.
bool ReadWholeDataFile(const std::string& path);
// Reads the game file at `path` (as above) whole into `out` through a File
// handle. False when it cannot be opened or is larger than 2 GiB.
bool ReadGameFile(const std::string& path, std::vector<std::uint8_t>* out);
// Whether the game file at `path` (as above) can be opened; nothing is read.
bool GameFileOpens(const std::string& path);
// Hands an image already in memory to the cursor (imports, tests).
void SetDataFileImage(std::vector<std::uint8_t> image);
// Releases the image; the position and flags are reset.
void FreeDataFile();
// Frees the cursor's image on every way out of a loader.
struct ScopedDataFile {
    ScopedDataFile() = default;
    ScopedDataFile(const ScopedDataFile&) = delete;
    ScopedDataFile& operator=(const ScopedDataFile&) = delete;
    ~ScopedDataFile() { FreeDataFile(); }
};

// ---- The shared random generator ----
// One process-wide linear congruential generator, used by descrambling, by
// the save files and by start-up.
void SeedSharedRandom(std::uint32_t seed);
std::int32_t DrawSharedRandom();  // 0..0x7FFF
// Seeds the generator and XORs buffer[i] for i = start, start + step, …
// below end with each next draw shifted right by 12 (a step below 1 draws
// nothing); the generator is left after the last draw.
void XorWithSharedRandom(std::uint8_t* buffer, std::int64_t start, std::int64_t end, int step, std::uint32_t seed);

// ---- Header and descrambling ----

inline constexpr std::int32_t kDataFileHeaderSize = 10;

// Where a header keeps its seeds, text flag and check byte.
enum class DataFileLayout {
    Standard,  // TileSetData.dat, CommonEvent.dat, database ".dat" files
    GameDat,   // Game.dat: seeds 0, 8, 6, text flag 9, no check byte
};

struct DataFileHeader {
    std::uint8_t seeds[3] = {0, 0, 0};
    std::uint8_t checkByte = 0;
    bool magic = false;  // "Nisk" and the kind letter are present: the body is plain
    bool AnySeed() const { return seeds[0] || seeds[1] || seeds[2]; }
};

// Check modes of UnscrambleDataFile.
inline constexpr int kScrambleAndSum = -1;  // sum first into *checkByte, then scramble (writing saves)
inline constexpr int kNoCheck = 0;
inline constexpr int kCheckSum = 3;         // compare the sum after the passes

// Descrambles (or scrambles: the passes are their own inverse) buffer[start,
// end) with up to three seeds and checks it by the mode. A failed check runs
// the damage rule and does not return. `end` must not pass the buffer.
void UnscrambleDataFile(std::uint8_t* buffer, std::int32_t start, std::int32_t end, int seedCount,
                        const std::uint8_t* seeds, int checkMode, std::uint8_t* checkByte, const std::string& fileName);

// The header rule, steps 1-4: takes the header of the cursor's image,
// descrambles the body when the magic is absent, sets the UTF-8 flag and
// leaves the position at 10. False (failure flag set) when the file is
// shorter than the header.
bool BeginDataFile(DataFileLayout layout, char kindLetter, DataFileHeader& header);
// The header rule, step 6, once the end byte has been read: when a seed is
// not 0 the sum of offsets 10 up to the position must equal the check byte,
// else the file is damaged (damage rule, does not return); a read past the
// end counts as a failed check there. Returns false when a read passed the
// end of an unchecked file: its loader then refuses it with its own message.
bool FinishDataFile(const DataFileHeader& header, const std::string& fileName);

// The damage rule: moves the file aside to "<name>.broken" (then
// ".brokenx", ".brokenxx", … at most 64 names), reports it and ends the
// program with exit code 1. A file that cannot be moved (an archive member,
// a read-only folder) is reported without the words that say it was renamed.
[[noreturn]] void ReportDamagedDataFile(const std::string& fileName);

}  // namespace runtime

// Fuzz target: the data-file reader — the header rule with descrambling, the
// read primitives driven by the input itself, the replay save form and the
// text functions over raw bytes. Nothing may read outside its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/data_file.h"
#include "runtime/data/game_random.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    std::vector<std::uint8_t> image(data, data + size);
    SetDataFileImage(image);
    DataFileHeader header;
    if (BeginDataFile(DataFileLayout::Standard, 'M', header)) {
        // The first body bytes choose the reads, so every primitive meets
        // every kind of short input.
        for (int step = 0; step < 64 && !gDataFileReader.failed; ++step) {
            switch (ReadDataByte() % 6) {
            case 0: ReadDataShort(); break;
            case 1: ReadDataInt(); break;
            case 2: (void)ReadDataText(); break;
            case 3: {
                std::vector<std::uint8_t> bytes;
                ReadDataBytes(ReadDataByte(), bytes);
                break;
            }
            case 4: SkipData(ReadDataByte()); break;
            case 5: DataCountFits(ReadDataInt(), 4); break;
            }
        }
        // The damage rule ends the process by design: check unscrambled files only.
        if (!header.AnySeed()) FinishDataFile(header, "fuzz.dat");
    }
    FreeDataFile();

    gSaveDataCursor.Attach(data, static_cast<std::int32_t>(size));
    Game_Replay record;
    ReadReplayRecord(record);

    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)CodedTextToUtf8(text, "jpn_jpn.932");
    (void)IsValidUtf8(text.c_str());
    (void)GetTextDisplayWidth(text.c_str());
    (void)Utf8ToWide(text.c_str());
    return 0;
}

// Common events: the game's shared, numbered command lists, loaded from
// "BasicData/CommonEvent.dat" into one program-wide list, and imported at run
// time from ".common" files into chosen slots of it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/event_command.h"

namespace runtime {

inline constexpr int kCommonSelfVariableCount = 100;

struct Data_CommonEvent {
    std::int32_t id = 0;  // always the entry's index in the list
    std::string name;
    std::u16string wideName;
    // Low 4 bits: start kind; high 4 bits: comparison.
    std::uint8_t startCondition = 0x20;
    std::int32_t conditionVariable = 2000000;
    std::int32_t conditionValue = 0;
    std::uint8_t furtherBytes[2] = {0, 0};
    std::vector<Data_EventCommand> commands{Data_EventCommand()};
    std::vector<std::uint8_t> optionBytes{0};
    std::string memo;
    std::u16string wideMemo;
    std::vector<std::string> textTable = std::vector<std::string>(11);
    std::vector<std::u16string> wideTextTable = std::vector<std::u16string>(11);
    std::vector<std::uint8_t> byteTable = std::vector<std::uint8_t>(10, 0);
    std::vector<std::vector<std::string>> textListTable = std::vector<std::vector<std::string>>(10);
    std::vector<std::vector<std::u16string>> wideTextListTable = std::vector<std::vector<std::u16string>>(10);
    std::vector<std::vector<std::int32_t>> intListTable = std::vector<std::vector<std::int32_t>>(10);
    std::vector<std::int32_t> intTable = std::vector<std::int32_t>(5, 0);
    std::vector<std::string> selfVariableTexts = std::vector<std::string>(kCommonSelfVariableCount);
    std::vector<std::u16string> wideSelfVariableTexts = std::vector<std::u16string>(kCommonSelfVariableCount);
    std::int32_t sectionInt = 0;
    std::string sectionText;
    std::u16string wideSectionText;
    std::int32_t returnedSelfVariable = -1;  // 0-99, or -1 for none
    std::string returnText;
    std::u16string wideReturnText;
};

// The program-wide list; entry i has id i. Built with one default entry.
extern std::vector<Data_CommonEvent> CommonEventList;

// Common event names to their index in the list (a later event of the
// same name wins), and ".common" file names imported at run time to the
// index of their first event. Both are emptied at every title/reset entry.
extern std::map<std::string, std::int32_t> CommonEventIndex;
extern std::map<std::string, std::int32_t> InsertedCommonFiles;
// Fills CommonEventIndex anew from the list: every event with a name.
void RebuildCommonEventIndex();

// Common self variables address ids 0 to 9,999: an import may not reach
// further.
inline constexpr std::int64_t kMaxCommonEvents = 10000;

inline constexpr std::int32_t kCommonFileMagicCodePage = 0x030C386C;
inline constexpr std::int32_t kCommonFileMagicUtf8 = 0x030C386D;

Data_CommonEvent InitCommonEvent();
Data_CommonEvent MoveConstructCommonEvent(Data_CommonEvent& source);
Data_CommonEvent CopyConstructCommonEvent(const Data_CommonEvent& source);
void DestroyCommonEvent(Data_CommonEvent& event);

// Reads one record at the data-file cursor into the entry. The tables are
// reset first; the option bytes beyond the record's count, the memo, the
// self-variable texts, the section int and text, the returned self variable
// and the return text keep what the entry held when the record lacks them.
// False when the record is refused (a zero marker, no commands) or the
// cursor failed.
bool ReadCommonEvent(Data_CommonEvent& event);
// Grows the list with default entries or cuts it to `count` (a negative
// count is taken as 0), then sets every id to its index.
void ResizeCommonEventList(std::int32_t count);
// Loads DataFolder + name (the caller passes "BasicData/CommonEvent.dat");
// 1 on success, 0 on failure. A damaged scrambled file ends the program.
int LoadCommonEvents(const std::string& name);
// Loads the ".common" file at `path` (from an event command; resolved inside
// the game folder) into the list from `slot` on. Returns the number of
// events read, or -1: a path outside the game folder, a file that does not
// open, an unknown magic, a negative slot or one whose events would pass id
// 9,999 (refused before the list grows), or a file that ends early (the
// events read so far are kept).
int ImportCommonEventFile(const std::string& path, std::int32_t slot);

// The reading of LoadCommonEvents and of ImportCommonEventFile over the file
// image already in the data-file cursor (the caller frees it).
int ReadCommonEventImage(const std::string& path);
int ReadCommonFileImage(std::int32_t slot);

}  // namespace runtime

// Fuzz target: text codes as event commands, string variables, databases,
// saves and the clipboard hand them over. The first byte picks the mode
// (values only, wrap, first line, test play); the rest is the text, expanded
// against a small store and databases, then scanned again, unexpanded,
// remapped and decoded. Every marker walk must stay inside the text. The
// output and the raw text are then laid out and drawn by the message
// renderer over fonts and drawing that only measure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_message_libraries.h"
#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/variable_store.h"

namespace {

runtime::Data_DBType TypeOf(int numeric, int text, int records) {
    runtime::Data_DBType type = runtime::InitDBType();
    type.records.clear();
    type.itemCodes.clear();
    for (int i = 0; i < numeric; ++i) type.itemCodes.push_back(1000 + i);
    for (int i = 0; i < text; ++i) type.itemCodes.push_back(2000 + i);
    for (int d = 0; d < records; ++d)
        type.records.push_back({std::vector<std::int32_t>(static_cast<std::size_t>(numeric), d),
                                std::vector<std::string>(static_cast<std::size_t>(text), "\\v[1]:\\c[2]")});
    return type;
}

// A store with a few variables of every kind and databases whose names and
// texts hold codes themselves, so the second pass runs.
void MakeWorld() {
    using namespace runtime;
    InitGameBasicData();
    SystemDB = InitDataBase(kSystemDB);
    for (int t = 0; t < 24; ++t) SystemDB.types.push_back(TypeOf(1, 1, t < 14 ? 2 : 5));
    UserDB = InitDataBase(kUserDB);
    VariableDB = InitDataBase(kVariableDB);
    for (Data_DataBase* db : {&UserDB, &VariableDB, &SystemDB}) {
        if (db->types.empty()) db->types.push_back(TypeOf(2, 2, 3));
        for (std::size_t t = 0; t < db->types.size(); ++t) {
            Data_DBTypeInfo info = InitDBTypeInfo();
            info.typeName = "type\\v[2]";
            info.dataNames = {"a\\s[0]", "b:\\udb[0:1]", "c]"};
            db->typeInfos.push_back(info);
        }
    }
    CommonEventList.assign(2, Data_CommonEvent());
    GameVariables = ConstructVariableStore();
    GameVariables.stringVariables = {"\\c[2]\x01", std::string("\x01\x80z\x00", 4), "\\udb[0:0]"};
    GameVariables.commonSelfStrings[1][0] = "\\v[\\v[0]]";
    GameVariables.selfVariables.assign(2, std::vector<std::vector<std::int32_t>>(2, std::vector<std::int32_t>(10, 3)));
}


void LayOutAndDraw(const std::string& source, std::uint8_t mode) {
    runtime::Message_Text text;
    text.SourceText = source;
    text.ChoiceMode = (mode >> 5) & 1;
    runtime::RenderMessageText(text, false, 0.0, 1.0, 1.0);
    text.Revealed = 1e6;
    runtime::RenderMessageText(text, true, (mode >> 6) & 1 ? 0.5 : 0.0, 1.0, (mode >> 7) & 1 ? 2.0 : 1.0);
    if (text.ReadPos < 0 || static_cast<std::size_t>(text.ReadPos) > text.WorkText.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool made = (MakeWorld(), SetMessageFontLibrary(&fuzz::kMessageFonts), SetMessageDrawLibrary(&fuzz::kMessageMeasureOnly), true);
    (void)made;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TestPlayMode = (mode >> 3) & 1;
    const std::string prefix = "\\c[1]\\v[", suffix = "]\\E<R>";
    const std::string out = ExpandTextCodes(mode >> 4, 1, 1, mode & 1, (mode >> 1) & 1, &prefix, &suffix,
                                            (mode >> 2) & 1, text);
    (void)ScanTextCodes(out, false);
    (void)ScanTextCodes(text, true);
    (void)DecodeBackslashMarkers(out);
    (void)RemapTextCodeMarkers(UnexpandTextCodes(out));
    (void)RemapTextCodeMarkers(text);
    (void)UnexpandTextCodes(text);
    LayOutAndDraw(out, mode);
    LayOutAndDraw(text, mode);
    return 0;
}

// Game-state snapshots: a complete copy of the mutable game (map, screen
// state, variables, player and party, pictures, the changeable database and
// the input replay), one per save-file name in the save manager's cache,
// and the reading of a save body into a snapshot or into the running game.
//
// The map with the player and the pictures live on the floors above this
// one; a snapshot holds them as parts those floors make (see
// SaveStatePartMakers), so a snapshot can be copied, written and read here
// without knowing their records. Start-up installs the makers before any
// snapshot is made; a part without its maker is absent, and its section is
// neither written nor read.
//
// A snapshot owns no graph or soft image: its screen state and pictures
// carry the live handle numbers as plain numbers, so dropping a snapshot
// (or the whole cache) leaves everything the live game draws with intact.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/data/database.h"
#include "runtime/data/game_random.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"

namespace runtime {

// One part of a snapshot kept by a higher floor.
class SaveStatePart {
public:
    virtual ~SaveStatePart() = default;
    virtual std::unique_ptr<SaveStatePart> Clone() const = 0;
    // The part as a freshly constructed snapshot holds it.
    virtual void Reset() = 0;
    // Becomes a copy of the live game's part.
    virtual void CopyFromLive() = 0;
    // The part's save section at the save cursor (both passes).
    virtual void Write() const = 0;
    // Reads the section into this part (the cursor's flag tells a short read).
    virtual bool Read() = 0;
    // The load into the running game: puts the live part back to its fresh
    // form before any section is read.
    virtual void ResetLive() = 0;
    // Reads the section into the live game's part.
    virtual bool ReadIntoLive() = 0;
};

// The three parts a snapshot takes from the higher floors: the map state
// (first section), the player with its party (fourth) and the pictures
// (fifth). Each returns a freshly constructed part.
struct SaveStatePartMakers {
    std::unique_ptr<SaveStatePart> (*mapState)() = nullptr;
    std::unique_ptr<SaveStatePart> (*player)() = nullptr;
    std::unique_ptr<SaveStatePart> (*pictures)() = nullptr;
};
void SetSaveStatePartMakers(const SaveStatePartMakers& makers);
const SaveStatePartMakers& GetSaveStatePartMakers();

// What a load into the running game asks of the floors above once the
// sections are read: the fonts named by the screen state rebuilt. Null:
// nothing.
void SetSaveLoadFontRebuild(void (*rebuild)(const Game_ScreenState& screen));

struct Game_SaveState {
    std::unique_ptr<SaveStatePart> mapState;
    Game_ScreenState screen;
    Game_VariableStore variables;  // its screenState points at `screen`
    std::unique_ptr<SaveStatePart> player;
    std::unique_ptr<SaveStatePart> pictures;
    Data_DataBase database;  // a copy of the changeable database
    Game_Replay replay;

    // ConstructSaveState: every part fresh, the store pointed at `screen`.
    Game_SaveState();
    // CopyConstructSaveState: every part deep.
    Game_SaveState(const Game_SaveState& other);
    // MoveConstructSaveState / MoveSaveState: the lists taken over, the
    // source left empty but whole (its parts fresh).
    Game_SaveState(Game_SaveState&& other) noexcept;
    Game_SaveState& operator=(const Game_SaveState& other);
    Game_SaveState& operator=(Game_SaveState&& other) noexcept;
    ~Game_SaveState() = default;

    // Points the store at the snapshot's own screen state again (after
    // every copy or move into the snapshot).
    void PointStoreAtScreen() { variables.screenState = &screen; }
};

// Taking a snapshot: every part but the replay record becomes a copy of
// the live game's.
void TakeSnapshotFromLive(Game_SaveState& snapshot);

// The body sections 1 to 8 (map, screen, variables, player, pictures,
// changeable database, replay, end marker) at the save cursor.
void WriteSaveBody(Game_SaveState& snapshot);

// Reads the body sections 1 to 7 at the save cursor (the caller reads the
// end marker). Mode A (intoLive false): into the snapshot. Mode B (intoLive
// true): the running game is reset, then the sections go into the live
// objects. Always true; a short body shows only in the cursor's flag.
bool ReadSaveBody(Game_SaveState& snapshot, bool intoLive, bool keepLive);

}  // namespace runtime

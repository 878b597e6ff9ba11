// Map events: a character built from one event definition of the map file,
// with the definition's pages. The highest-numbered page whose conditions
// hold is active; it gives the event its looks, movement, command list and
// trigger. Also the refresh of all events and of the parallel common
// events, and the per-frame update of one event.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/data/map_data.h"
#include "runtime/map/game_character.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

struct Game_MapState;
struct ParallelCommonEntry;

// Page triggers.
inline constexpr std::int32_t kTriggerDecide = 0;
inline constexpr std::int32_t kTriggerAuto = 1;
inline constexpr std::int32_t kTriggerParallel = 2;
inline constexpr std::int32_t kTriggerPlayerTouch = 3;
inline constexpr std::int32_t kTriggerEventTouch = 4;

class Game_Event : public Game_Character {
public:
    Game_Event() = default;
    Game_Event(const Game_Event& other);
    Game_Event(Game_Event&& other) noexcept;
    Game_Event& operator=(const Game_Event& other);
    Game_Event& operator=(Game_Event&& other) noexcept;
    ~Game_Event() override = default;

    // Chooses the active page and applies it.
    void Refresh() override;

    std::vector<Game_EventInterpreter> interpreters;  // one while the page is parallel
    std::int32_t currentPage = -1;
    Data_EventPage activePage;
    std::int32_t trigger = 0;
    std::uint8_t startRequest = 0;
    Data_MapEvent definition;
    // The active page's list; the interpreters run this copy.
    std::vector<Data_EventCommand> commands;
    std::int32_t eraseLeft = -1;
    std::int32_t eraseFrames = -1;  // -1: no timed erase runs
    std::int32_t eraseOpacity = 0;

private:
    // Member-wise copy and move of the event's own fields; interpreters that
    // ran `from`'s list run this event's own copy afterwards.
    void CopyOwn(const Game_Event& other);
    void MoveOwn(Game_Event& other);
    void TakeListsFrom(const Game_Event& from);
};

// The interpreter floor's clear and destroy, which it installs. Without
// them a cleared interpreter is a fresh one and a destroyed one is dropped.
struct EventInterpreterHooks {
    void (*clear)(Game_EventInterpreter&) = nullptr;
    void (*destroy)(Game_EventInterpreter&) = nullptr;
};
void SetEventInterpreterHooks(EventInterpreterHooks hooks);

Game_Event SetupMapEvent(std::int32_t mapNumber, const Data_MapEvent& definition);
// The same placed on `map`, the map being set up.
Game_Event SetupMapEvent(const Game_MapState& map, std::int32_t mapNumber, const Data_MapEvent& definition);
bool CheckEventPageConditions(const Data_EventPage& page, std::int32_t eventId);
// Whether the player stands inside the event-touch area of the active page.
bool PlayerInTouchArea(const Game_Event& event);
void RefreshMapEvents(Game_MapState& state);
void RefreshCommonEventTrigger(ParallelCommonEntry& entry);
void UpdateMapEvent(Game_Event& event);

// Member-wise destruction, move and copy.
void DestroyGameEvent(Game_Event& event);
Game_Event MoveConstructGameEvent(Game_Event& event);
Data_EventPage CopyEventPage(const Data_EventPage& page);
void DestroyParallelCommonEntry(ParallelCommonEntry& entry);

// The start checks the event update makes (the player control's).
// A passive event shows nothing or lets characters through, and stands on
// a cell a step could enter.
bool IsPassiveEvent(const Game_Event& event);
// Event-touch and automatic start requests of the frame.
void CheckEventAutoStart(Game_Event& event);
// An event-touch page started when it moves next to the player at (x, y).
void StartEventTouchingPlayer(Game_Event& event, std::int32_t x, std::int32_t y);

}  // namespace runtime

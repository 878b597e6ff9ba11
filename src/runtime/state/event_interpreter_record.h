// The record of one running command list. It lies on the state floor so
// that the map's events can hold their parallel interpreters; what runs it
// is the interpreter floor's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/common_event.h"
#include "runtime/data/event_command.h"

namespace runtime {

inline constexpr std::int32_t kBranchDepths = 500;
// Starting a run or clearing resets only the depths that occur in practice.
inline constexpr std::int32_t kBranchDepthsCleared = 50;
inline constexpr std::int32_t kNoAwaitedCharacter = -1000;

struct Game_EventInterpreter {
    std::uint8_t mainRole = 0;
    std::int32_t depth = 0;
    std::int32_t line = 0;
    std::uint8_t waitMessage = 0;
    std::uint8_t waitAllRoutes = 0;
    std::uint8_t keyInputWait = 0;
    std::int32_t mapId = 0;
    std::int32_t eventId = -1;
    std::int32_t commonId = -1;
    std::int32_t keyInputCount = 0;
    std::int32_t waitFrames = 0;
    std::vector<Game_EventInterpreter> children;  // at most one
    Game_EventInterpreter* parent = nullptr;
    std::int32_t branchState[kBranchDepths] = {};
    // The list being run, null when idle: the own copy, or a common event's
    // list in CommonEventList.
    const std::vector<Data_EventCommand>* commandList = nullptr;
    std::vector<Data_EventCommand> ownCommands;
    std::vector<Data_CommonEvent> autoRunCommons;
    std::vector<std::int32_t> loopIndents;
    std::vector<std::int32_t> loopCounters;
    std::int32_t keyInputState1 = 0, keyInputState2 = 0;
    std::int32_t textInputField = 0;  // 0 none
    std::int32_t textInputTarget = 0;
    std::string textInputText;
    std::int32_t textInputNoCancel = 0;
    std::int32_t keyInputParam = 0;
    std::int32_t downloadWait = 0;
    std::int32_t awaitedCharacter = kNoAwaitedCharacter;
    std::int32_t parallelFlag = 0;
    const Data_EventCommand* currentCommand = nullptr;
    std::int32_t returnTarget = 0;
    std::int32_t returnSource = 0;
    std::uint8_t waitMapScroll = 0;

    bool Idle() const { return commandList == nullptr; }
};

}  // namespace runtime

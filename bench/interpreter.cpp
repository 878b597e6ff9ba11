// A million `a := b + c` on normal variables through the interpreter (the
// ordinary form of the variable operation, decoded line by line) beside a
// plain switch loop over the same command array doing the same arithmetic
// on a plain array. The prepared forms run beside them: the same sums, and
// a one-comparison condition with its case marker and branch end; and
// database reads, ordinary and prepared.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"

namespace {

using namespace runtime;

constexpr std::int32_t kLines = 1000000;
constexpr std::int32_t kNormal = 2000000;

// a := b + c with a, b, c normal variables 0, 1, 2 (both operands read).
std::vector<Data_EventCommand> SumList() {
    std::vector<Data_EventCommand> lines(kLines);
    for (Data_EventCommand& line : lines) line.arguments = {121, kNormal, kNormal + 1, kNormal + 2, 0};
    Data_EventCommand end;
    end.arguments = {kEndOfCommandList};
    lines.push_back(end);
    return lines;
}

void SetUpState() {
    InitGameBasicData();
    CommonEventList.assign(1, Data_CommonEvent());
    SystemDB = InitDataBase(kSystemDB);
    GameVariables = ConstructVariableStore();
    GameVariables.variableSets[0].assign(16, 0);
    GameVariables.SetVariable(kNormal + 1, 3);
    GameVariables.SetVariable(kNormal + 2, 4);
    GameSystemState.SceneState = 1;
    MapState.mapId = 0;
}

// Runs `lines` from their start once an iteration, on a fresh interpreter
// with the frame's step budget untouched.
void RunLines(benchmark::State& state, const std::vector<Data_EventCommand>& lines) {
    for (auto _ : state) {
        Game_EventInterpreter it = ConstructInterpreter();
        it.commandList = &lines;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
        benchmark::DoNotOptimize(GameVariables.variableSets[0][0]);
        DestroyInterpreter(it);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_InterpreterSum(benchmark::State& state) {
    SetUpState();
    const std::vector<Data_EventCommand> lines = SumList();
    RunLines(state, lines);
}
BENCHMARK(BM_InterpreterSum)->Unit(benchmark::kMillisecond);

// The same lines prepared: the fast form reads and writes the variables in place.
void BM_PreparedSum(benchmark::State& state) {
    SetUpState();
    std::vector<Data_EventCommand> lines = SumList();
    PrepareCommandList(lines, 0, false);
    RunLines(state, lines);
}
BENCHMARK(BM_PreparedSum)->Unit(benchmark::kMillisecond);

// Conditions "variable 1 >= 0" each with its case marker and branch end,
// prepared: two lines run per condition (the condition and the branch end).
void BM_PreparedComparison(benchmark::State& state) {
    SetUpState();
    std::vector<Data_EventCommand> lines;
    lines.reserve(static_cast<std::size_t>(kLines) / 2 * 3 + 1);
    for (std::int32_t k = 0; k < kLines / 2; ++k) {
        Data_EventCommand condition, marker, end;
        condition.arguments = {111, 1, kNormal + 1, 0, 0x10 | 1};
        marker.arguments = {401, 1};
        end.arguments = {499};
        lines.push_back(condition);
        lines.push_back(marker);
        lines.push_back(end);
    }
    Data_EventCommand last;
    last.arguments = {kEndOfCommandList};
    lines.push_back(last);
    PrepareCommandList(lines, 0, false);
    RunLines(state, lines);
}
BENCHMARK(BM_PreparedComparison)->Unit(benchmark::kMillisecond);

// Database reads: the number of record 1 of a changeable-database type into
// variable 0, the record's number in variable 1; ordinary and prepared.
std::vector<Data_EventCommand> DatabaseReadList() {
    VariableDB = InitDataBase(kVariableDB);
    Data_DBType type = InitDBType();
    type.itemCodes = {1000};
    type.records.assign(4, Data_DBData{{7}, {}});
    VariableDB.types = {type};
    GameVariables.SetVariable(kNormal + 1, 1);
    std::vector<Data_EventCommand> lines(kLines);
    for (Data_EventCommand& line : lines) line.arguments = {250, 0, kNormal + 1, 0, 0x1000, kNormal};
    Data_EventCommand end;
    end.arguments = {kEndOfCommandList};
    lines.push_back(end);
    return lines;
}

void RunDatabaseReads(benchmark::State& state, bool prepared) {
    SetUpState();
    std::vector<Data_EventCommand> lines = DatabaseReadList();
    if (prepared) PrepareCommandList(lines, 0, false);
    RunLines(state, lines);
}
void BM_DatabaseRead(benchmark::State& state) { RunDatabaseReads(state, false); }
void BM_PreparedDatabaseRead(benchmark::State& state) { RunDatabaseReads(state, true); }
BENCHMARK(BM_DatabaseRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedDatabaseRead)->Unit(benchmark::kMillisecond);

// The peer: the same lines, a switch on the code, the operands' variables
// read from a plain array.
void BM_PlainSwitchSum(benchmark::State& state) {
    const std::vector<Data_EventCommand> lines = SumList();
    std::vector<std::int32_t> vars(16, 0);
    vars[1] = 3;
    vars[2] = 4;
    for (auto _ : state) {
        for (const Data_EventCommand& line : lines) {
            const std::int32_t* a = line.arguments.data();
            bool end = false;
            switch (a[0]) {
                case 121: {
                    const std::int64_t sum = std::int64_t{vars[static_cast<std::size_t>(a[2] - kNormal)]} +
                                             vars[static_cast<std::size_t>(a[3] - kNormal)];
                    vars[static_cast<std::size_t>(a[1] - kNormal)] =
                        static_cast<std::int32_t>(sum > 2000000000 ? 2000000000 : sum < -2000000000 ? -2000000000 : sum);
                    break;
                }
                case -1: end = true; break;
                default: break;
            }
            if (end) break;
        }
        benchmark::DoNotOptimize(vars[0]);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PlainSwitchSum)->Unit(benchmark::kMillisecond);

}  // namespace

// Save files of a large game state: 100,000 variables, 10,000 strings and
// a 500 x 500 map, written through the save manager (both passes, the
// scrambling, the temporary file, its sync and the rename) and read back
// whole (unscrambled, checked, every section read), beside one plain write
// and read of the same bytes, with and without a sync. Then a frame's flush:
// with nothing dirty, and with one value changed in a cached save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/map/map_save.h"
#include "runtime/state/save_manager.h"

namespace {

using namespace runtime;

struct Folder {
    std::string path;
    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vdsavebenchXXXXXX";
        if (!mkdtemp(path.data())) path.clear();
    }
    ~Folder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

Folder& BenchFolder() {
    static Folder folder;
    return folder;
}

// The large state in the snapshot of slot 1; its file written once.
std::string PrepareLargeSave() {
    static std::string name;
    if (!name.empty()) return name;
    InitGameBasicData();
    InstallSaveStateParts();
    ExeFolder = BenchFolder().path + "/";
    DataFolder = ExeFolder + "Data/";
    std::filesystem::create_directories(DataFolder + "BasicData");
    const char none[4] = {0, 0, 0, 0};
    std::ofstream(DataFolder + "BasicData/CDataBase.project", std::ios::binary).write(none, 4);
    name = SaveFileName(1, kDefaultSavePrefix);
    Game_SaveState& s = FindSaveSnapshot(name);
    s.variables.variableSets[0].assign(100000, 12345);
    s.variables.stringVariables.assign(10000, "a string of the game");
    Game_MapState* map = SnapshotMapState(s);
    map->mapId = 0;
    map->map.info.width = 500;
    map->map.info.height = 500;
    ResetMapLayers(map->map);
    WriteSaveFile(false, name);
    return name;
}

void BM_SaveLargeState(benchmark::State& state) {
    const std::string name = PrepareLargeSave();
    for (auto _ : state) benchmark::DoNotOptimize(WriteSaveFile(false, name));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(name)));
}
BENCHMARK(BM_SaveLargeState)->Unit(benchmark::kMillisecond);

void BM_LoadLargeState(benchmark::State& state) {
    const std::string name = PrepareLargeSave();
    for (auto _ : state) {
        ClearSaveCache();
        benchmark::DoNotOptimize(LoadSaveFile(1, false, false, kDefaultSavePrefix));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(name)));
}
BENCHMARK(BM_LoadLargeState)->Unit(benchmark::kMillisecond);

// The same bytes written plainly (range(0): 1 with a sync) and read back.
void BM_PlainWriteAndRead(benchmark::State& state) {
    const std::string name = PrepareLargeSave();
    std::vector<char> bytes(std::filesystem::file_size(name));
    std::ifstream(name, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string plain = BenchFolder().path + "/plain.bin";
    for (auto _ : state) {
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        if (state.range(0)) ::fsync(fd);
        ::close(fd);
        std::vector<char> back(bytes.size());
        std::ifstream(plain, std::ios::binary).read(back.data(), static_cast<std::streamsize>(back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWriteAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame's flush with nothing dirty: what every frame pays.
void BM_FlushNothingDirty(benchmark::State& state) {
    PrepareLargeSave();
    for (auto _ : state) FlushDirtySaves();
}
BENCHMARK(BM_FlushNothingDirty);

// A frame that changed one value of a cached large save.
void BM_FlushOneDirtyValue(benchmark::State& state) {
    const std::string name = PrepareLargeSave();
    std::int32_t n = 0;
    for (auto _ : state) {
        FindSaveSnapshot(name).variables.variableSets[0][5] = ++n;
        MarkSaveDirty(name);
        FlushDirtySaves();
    }
}
BENCHMARK(BM_FlushOneDirtyValue)->Unit(benchmark::kMillisecond);

}  // namespace

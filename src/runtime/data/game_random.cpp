/*
 * Keeps the one game random state and the replay record that plays input back. GameRandom steps,
 * sets or reads a multiplicative generator modulo 2^31-1 and seeds it from the tick on first use.
 * InitReplayRecord stores that state as the record's first entry. Recording packs eight inputs
 * into a byte per frame and run-length codes them through the pending fields, which FlushReplayRun
 * must append before WriteReplayRecord saves codes and values. ReadReplayFrame consumes runs in
 * place, skips seed entries and compares seed checks with the live state.
 */
#include "runtime/data/game_random.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

bool ReplayPlaying = false;
bool ReplayStopRequested = false;

namespace {

// GameRandom never returns 0 and reseeds from the tick instead, since a zero state would step to
// zero forever.
std::uint32_t g_state = 0;
bool g_seeded = false;

const GlobalObjectRegistration kRegistered[] = {
    {"ReplayPlaying", ReplayPlaying},
    {"ReplayStopRequested", ReplayStopRequested},
    {"game random state", g_state},
    {"game random seeded", g_seeded},
};

constexpr std::uint64_t kModulus = 2147483647u;
constexpr std::uint32_t kRedrawAbove = 2000000000u;
// Seed checks at entry positions below this are passed over like any other code from 250 up.
constexpr std::int32_t kFirstCheckedPosition = 10;

std::uint32_t SeedFromTick() {
    g_state = host::GetTickCount();
    g_seeded = true;
    return g_state;
}

void Append(Game_Replay& record, std::uint8_t code, std::int32_t value) {
    record.codes.push_back(code);
    record.values.push_back(value);
}

void ReportReplay(const std::string& message) { ShowErrorWindow(true, message, std::string(), std::string()); }

}  // namespace

std::int32_t GameRandom(int mode, std::int32_t value) {
    if (!g_seeded) SeedFromTick();
    std::uint32_t result;
    if (mode == kGameRandomStep) {
        do {
            // The product stays below 2^47, so the 64-bit arithmetic cannot overflow. Values above
            // 2,000,000,000 are stepped again, so a step never yields more. A state of 1 steps to
            // 16807.
            g_state = static_cast<std::uint32_t>((static_cast<std::uint64_t>(g_state) * 16807u) % kModulus);
        } while (g_state > kRedrawAbove);
        result = g_state;
    } else if (mode == kGameRandomSet) {
        g_state = static_cast<std::uint32_t>(value);
        result = g_state;
    } else {
        result = g_state;
    }
    if (result == 0) result = SeedFromTick();
    return static_cast<std::int32_t>(result);
}

void InitReplayRecord(Game_Replay& record) {
    record.codes.clear();
    record.values.clear();
    record.pendingState = 0;
    record.pendingCount = 0;
    record.position = 0;
    record.frameCount = 0;
    // Reading in mode 1 seeds the generator if it never ran, so the entry holds a nonzero state.
    Append(record, kReplaySeedEntry, GameRandom(kGameRandomRead, 0));
}

void FlushReplayRun(Game_Replay& record) {
    // The last run lives only in the pending fields until appended here, and WriteReplayRecord
    // writes only codes and values.
    if (record.pendingCount != 0) Append(record, static_cast<std::uint8_t>(record.pendingCount), record.pendingState);
    record.pendingState = 0;
    record.pendingCount = 0;
}

bool HoldsReplayFrames(const Game_Replay& record) {
    for (const std::uint8_t code : record.codes)
        if (code != 0 && code < kReplaySeedEntry) return true;
    return false;
}

void RecordReplayFrame(Game_Replay& record, const bool inputs[kReplayButtons]) {
    std::uint8_t state = 0;
    for (int k = 0; k < kReplayButtons; ++k) {
        if (inputs[k]) state = static_cast<std::uint8_t>(state | (1u << k));
    }
    if (record.pendingCount != 0 && state == record.pendingState) {
        // A run is closed at 240 frames and pendingCount set to 0, so the next frame opens a fresh
        // run even in the same state, and codes never reach 250. Three frames of state 5 then
        // state 0 append (3, 5) and leave (0, 1) pending.
        if (++record.pendingCount >= kReplayMaxRun) {
            Append(record, static_cast<std::uint8_t>(kReplayMaxRun), state);
            record.pendingCount = 0;
        }
        return;
    }
    if (record.pendingCount != 0) Append(record, static_cast<std::uint8_t>(record.pendingCount), record.pendingState);
    record.pendingState = state;
    record.pendingCount = 1;
}

void ReadReplayFrame(bool outputs[kReplayButtons]) {
    Game_Replay& record = ReplayRecord;
    for (int k = 0; k < kReplayButtons; ++k) outputs[k] = false;
    // A run's code is lowered once per frame, and position moves only past codes of 0 or from 250
    // up. A run of 3 gives three frames, then reads 0 and is skipped.
    while (record.position >= 0 && static_cast<std::size_t>(record.position) < record.codes.size()) {
        const auto at = static_cast<std::size_t>(record.position);
        const std::uint8_t code = record.codes[at];
        const std::int32_t value = at < record.values.size() ? record.values[at] : 0;
        if (code == kReplaySeedCheck && record.position >= kFirstCheckedPosition) {
            const std::int32_t current = GameRandom(kGameRandomRead, 0);
            // Past the check before the report: the report's window reads
            // input, and so this record, while it waits.
            ++record.position;
            if (current != value) {
                ReportReplay(FormatUIText(u"乱数シードが違います 保存=%d 現在=%d", value, current));
            }
            continue;
        }
        if (code == 0 || code >= kReplaySeedEntry) {
            ++record.position;
            continue;
        }
        if (value != 0) {
            for (int k = 0; k < kReplayButtons; ++k) outputs[k] = ((value >> k) & 1) != 0;
        }
        record.codes[at] = static_cast<std::uint8_t>(code - 1);
        ++record.frameCount;
        return;
    }
    ++record.frameCount;
    // Told once: the report's window reads input while it waits, and the
    // frames read until the loop stops playback find the end again.
    if (ReplayStopRequested) return;
    ReplayStopRequested = true;
    ReportReplay(TranslateUIText(u"リプレイデータが終了しました"));
}

void WriteReplayRecord(const Game_Replay& record) {
    SaveDataCursor& writer = gSaveDataCursor;
    writer.WriteByte(1);
    writer.WriteInt(static_cast<std::int32_t>(record.codes.size()));
    for (std::size_t i = 0; i < record.codes.size(); ++i) {
        const std::uint8_t code = record.codes[i];
        const std::int32_t value = i < record.values.size() ? record.values[i] : 0;
        writer.WriteByte(code);
        // Run entries keep only the value's low byte, which holds the eight button bits. Seed
        // entries keep the full int32.
        if (code < kReplaySeedEntry) writer.WriteByte(static_cast<std::uint8_t>(value));
        else writer.WriteInt(value);
    }
}

bool ReadReplayRecord(Game_Replay& record) {
    SaveDataCursor& reader = gSaveDataCursor;
    std::uint8_t presence = 0;
    if (!reader.ReadByte(presence)) return false;
    // Any other presence byte means the save holds no record. The call succeeds and leaves the
    // record untouched.
    if (presence != 1) return true;
    std::int32_t count = 0;
    if (!reader.ReadInt(count)) return false;
    // Each entry takes at least two bytes: a count the save cannot hold is
    // refused before anything is sized by it.
    if (count < 0 || count > (reader.size - reader.position) / 2) {
        reader.overrun = true;
        return false;
    }
    // Entries not reached when reading stops early stay code 0, which playback skips as used-up
    // runs.
    record.codes.resize(static_cast<std::size_t>(count), 0);
    record.values.resize(static_cast<std::size_t>(count), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t code = 0;
        if (!reader.ReadByte(code)) return false;
        record.codes[static_cast<std::size_t>(i)] = code;
        if (code < kReplaySeedEntry) {
            std::uint8_t value = 0;
            if (!reader.ReadByte(value)) return false;
            record.values[static_cast<std::size_t>(i)] = value;
        } else {
            std::int32_t value = 0;
            if (!reader.ReadInt(value)) return false;
            record.values[static_cast<std::size_t>(i)] = value;
        }
    }
    return true;
}

void FreeReplayRecord(Game_Replay& record) {
    // Swapping with empty vectors frees their storage, which clear would keep. The pending fields
    // and position are left as they are.
    std::vector<std::uint8_t>().swap(record.codes);
    std::vector<std::int32_t>().swap(record.values);
}

}  // namespace runtime

/*
 * Keeps one table of named save functions: saving calls each in registration order, and restoring
 * runs the returned closures backwards, then empties them.
 */
#include "runtime/core/global_objects.h"

#include <algorithm>

namespace runtime {

namespace {

// Made on first use: registrations run while the program's globals are
// made, in an order across files that nothing fixes.
std::vector<GlobalObject>& Table() {
    static std::vector<GlobalObject> table;
    return table;
}

}  // namespace

bool RegisterGlobalObject(const char* name, GlobalSave save) {
    std::vector<GlobalObject>& table = Table();
    if (!name || !save) return false;
    // Names compare as strings, not pointers, so two literals with one text still clash.
    if (std::any_of(table.begin(), table.end(), [name](const GlobalObject& o) { return o.name == name; }))
        return false;
    table.push_back({name, std::move(save)});
    return true;
}

bool RegisterGlobalReset(const char* name, std::function<void()> reset) {
    if (!reset) return false;
    // Wraps the reset as a save whose restore is the reset itself; nothing is captured at save
    // time.
    return RegisterGlobalObject(name, [reset = std::move(reset)] { return reset; });
}

const std::vector<GlobalObject>& GlobalObjects() { return Table(); }

std::vector<GlobalRestore> SaveGlobalObjects() {
    std::vector<GlobalRestore> saves;
    saves.reserve(Table().size());
    for (const GlobalObject& o : Table()) saves.push_back(o.save());
    return saves;
}

void RestoreGlobalObjects(std::vector<GlobalRestore>& saves) {
    for (auto it = saves.rbegin(); it != saves.rend(); ++it) (*it)();
    // Cleared so the same saves cannot be run again.
    saves.clear();
}

}  // namespace runtime

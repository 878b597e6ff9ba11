// The table of the runtime's global objects. Each global registers once,
// beside its definition: a name, and what saves and restores it (or, for one
// that cannot be copied, what resets it). Tests take every object back to
// where it was through the one table instead of each listing what it
// touched; later floors add their objects the same way.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace runtime {

// Puts an object back as it was when its save was taken.
using GlobalRestore = std::function<void()>;
// Takes the object's value now; the result puts that value back.
using GlobalSave = std::function<GlobalRestore()>;

struct GlobalObject {
    std::string name;
    GlobalSave save;
};

// Adds an object to the table. A name already there is refused (false), so
// two registrations of one object cannot restore it twice.
bool RegisterGlobalObject(const char* name, GlobalSave save);
// An object that cannot be copied: restoring it resets it.
bool RegisterGlobalReset(const char* name, std::function<void()> reset);

// The table in registration order. An object is there when the file that
// defines it is part of the program.
const std::vector<GlobalObject>& GlobalObjects();

// Saves every object in the table; restoring puts them back, the last
// registered first, and empties the list.
std::vector<GlobalRestore> SaveGlobalObjects();
void RestoreGlobalObjects(std::vector<GlobalRestore>& saves);

// Registers a global at start-up. Define it after the object in the same
// file, so the object is made first:
//   const GlobalObjectRegistration kRegistered[] = {{"UserDB", UserDB}, ...};
class GlobalObjectRegistration {
public:
    template <typename T>
    GlobalObjectRegistration(const char* name, T& object) {
        RegisterGlobalObject(name, [&object] {
            return GlobalRestore([&object, saved = T(object)] { object = saved; });
        });
    }
    template <typename T>
    GlobalObjectRegistration(const char* name, std::atomic<T>& object) {
        RegisterGlobalObject(name, [&object] {
            return GlobalRestore([&object, saved = object.load()] { object.store(saved); });
        });
    }
    template <typename T, std::size_t N>
    GlobalObjectRegistration(const char* name, T (&objects)[N]) {
        RegisterGlobalObject(name, [&objects] {
            std::array<T, N> saved;
            for (std::size_t i = 0; i < N; ++i) saved[i] = objects[i];
            return GlobalRestore([&objects, saved] {
                for (std::size_t i = 0; i < N; ++i) objects[i] = saved[i];
            });
        });
    }
    GlobalObjectRegistration(const char* name, std::function<void()> reset) {
        RegisterGlobalReset(name, std::move(reset));
    }
};

}  // namespace runtime

// The guard of the runtime's global objects: saves every object in the
// runtime's table when made and puts them all back when the scope ends, so
// no runtime test leaks a change into the tests after it, and none lists
// the objects it touched.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/global_objects.h"

namespace test_support {

class RuntimeGlobalsGuard {
public:
    RuntimeGlobalsGuard() : saves_(runtime::SaveGlobalObjects()) {}
    ~RuntimeGlobalsGuard() { runtime::RestoreGlobalObjects(saves_); }
    RuntimeGlobalsGuard(const RuntimeGlobalsGuard&) = delete;
    RuntimeGlobalsGuard& operator=(const RuntimeGlobalsGuard&) = delete;

private:
    std::vector<runtime::GlobalRestore> saves_;
};

// The fixture of runtime tests: the guard spans the test, its set-up and
// its tear-down.
class RuntimeTest : public ::testing::Test {
private:
    RuntimeGlobalsGuard globals_;
};

}  // namespace test_support

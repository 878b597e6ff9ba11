/*
 * Tests of the host's module layer, driven only through its public calls. A RuntimeLibraries set
 * opens its libraries lazily, once, through a callback, and remembers that answer. Name lookup
 * ignores case, the extension and any directory, and GetProcAddress hands back the host's own
 * functions. Loads and frees keep a per-module reference count. Test switches can withhold whole
 * modules or single exports, and the program module reports a host-style path.
 */
#include "host/module.h"

#include <gtest/gtest.h>

#include "host/kernel/thread.h"
#include "host/library_symbols.h"
#include "host/testing.h"

namespace {

// A set of run-time libraries says whether it may load without opening
// anything until its first load; after that, the load's own answer.
TEST(HostModules, RuntimeLibrariesMayLoadUntilALoadFails) {
    // opens is what the open callback returns and hidden goes to SetAbsentForTesting; the last
    // three fields are MayLoad before any load, the result of each Load, and MayLoad after.
    struct Case {
        const char* name;
        bool opens, hidden;
        bool mayLoadBefore, loads, mayLoadAfter;
    };
    // In the middle row the open callback fills the table yet reports failure, so both loads fail
    // and MayLoad turns false afterwards.
    for (const Case& c : {Case{"opens", true, false, true, true, true},
                          Case{"misses an entry point", false, false, true, false, false},
                          Case{"hidden by a test", true, true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        struct Table {
            int entry = 0;
        };
        host::RuntimeLibraries<Table> set;
        set.SetAbsentForTesting(c.hidden);
        int opened = 0;
        auto open = [&] {
            ++opened;
            set.table.entry = 1;
            return c.opens;
        };
        EXPECT_EQ(set.MayLoad(), c.mayLoadBefore);
        EXPECT_EQ(opened, 0);
        // The second Load gives the same answer without calling open again, so opened ends at one,
        // or at zero when the set is hidden and open never runs.
        EXPECT_EQ(set.Load(open), c.loads);
        EXPECT_EQ(set.Load(open), c.loads);
        EXPECT_EQ(opened, c.hidden ? 0 : 1);
        EXPECT_EQ(set.MayLoad(), c.mayLoadAfter);
        // Loaded is non-null only after a successful Load, even though a failed open has already
        // written the table.
        EXPECT_EQ(set.Loaded() != nullptr, c.loads);
    }
}

TEST(HostModules, NamesAreCaseInsensitiveAndTakeDefaultExtension) {
    // Lower case, upper case, no extension and a full Windows path all resolve to the same handle
    // as the plain name; each load is freed so the reference count returns to where it was.
    for (const char* name : {"kernel32.dll", "KERNEL32.DLL", "Kernel32", "C:\\Windows\\System32\\kernel32.dll"}) {
        SCOPED_TRACE(name);
        host::HMODULE m = host::LoadLibraryA(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m, host::GetModuleHandleA("kernel32.dll"));
        EXPECT_TRUE(host::FreeLibrary(m));
    }
    // An unknown name and a null name both fail with a null handle.
    EXPECT_EQ(host::LoadLibraryA("no_such_module.dll"), nullptr);
    EXPECT_EQ(host::LoadLibraryA(nullptr), nullptr);
}

TEST(HostModules, LookupsGiveTheHostFunctionOrNull) {
    host::HMODULE m = host::LoadLibraryW(u"kernel32.dll");
    ASSERT_NE(m, nullptr);
    // A found name yields the host function itself, as wrapped by Export, and a missing name, null
    // name or null module yields null.
    EXPECT_EQ(host::GetProcAddress(m, "Sleep"), host::Export(&host::Sleep));
    EXPECT_EQ(host::GetProcAddress(m, "NoSuchFunction"), nullptr);
    EXPECT_EQ(host::GetProcAddress(m, nullptr), nullptr);
    EXPECT_EQ(host::GetProcAddress(nullptr, "Sleep"), nullptr);
    host::FreeLibrary(m);
}

TEST(HostModules, ReferenceCountsAndUnloadedModules) {
    // Counts are checked relative to the starting value, so the test works whether or not kernel32
    // is already held.
    const int before = host::ModuleReferenceCount("kernel32.dll");
    host::HMODULE a = host::LoadLibraryA("kernel32.dll");
    host::HMODULE b = host::LoadLibraryA("Kernel32.dll");
    EXPECT_EQ(a, b);
    EXPECT_EQ(host::ModuleReferenceCount("kernel32.dll"), before + 2);
    host::FreeLibrary(a);
    host::FreeLibrary(b);
    EXPECT_EQ(host::ModuleReferenceCount("kernel32.dll"), before);
    // Only when nothing else held it does the module truly unload: with a start of 0 it goes 0, 2,
    // 0, and after that the handle finds nothing and a third free fails.
    if (before == 0) {
        EXPECT_EQ(host::GetModuleHandleA("kernel32.dll"), nullptr);
        EXPECT_EQ(host::GetProcAddress(a, "Sleep"), nullptr);  // a freed module finds nothing
        EXPECT_FALSE(host::FreeLibrary(a));
    }
}

TEST(HostModules, WithheldModulesAndExports) {
    // Withholding a module makes its load fail until it is withheld again with false.
    host::WithholdModule("shcore.dll");
    EXPECT_EQ(host::LoadLibraryA("shcore.dll"), nullptr);
    host::WithholdModule("shcore.dll", false);
    // Withholding one export hides only that name, and ResetWithheld brings it back on a handle
    // loaded earlier, so the check happens at each lookup.
    host::WithholdExport("kernel32.dll", "Sleep");
    host::HMODULE m = host::LoadLibraryA("kernel32.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(host::GetProcAddress(m, "Sleep"), nullptr);
    EXPECT_NE(host::GetProcAddress(m, "CloseHandle"), nullptr);
    host::ResetWithheld();
    EXPECT_NE(host::GetProcAddress(m, "Sleep"), nullptr);
    host::FreeLibrary(m);
}

TEST(HostModules, ProgramModuleAndPath) {
    // A null name gives the program's own module, and its file name is a host path beginning with
    // '/'.
    EXPECT_NE(host::GetModuleHandleW(nullptr), nullptr);
    char16_t path[4096];
    const host::DWORD n = host::GetModuleFileNameW(nullptr, path, 4096);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[0], u'/');
    char16_t tiny[4];
    // When the path does not fit, the buffer size comes back and the last slot holds the
    // terminator, so three characters are copied.
    EXPECT_EQ(host::GetModuleFileNameW(nullptr, tiny, 4), 4u);  // cut: the size is returned
    EXPECT_EQ(tiny[3], 0);
}

}  // namespace

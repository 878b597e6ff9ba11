#include "host/module.h"
#include "host/testing.h"

#include <unistd.h>

#include <array>
#include <list>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "host/media/media.h"
#include "host/utf.h"

namespace host {
namespace {

struct ModuleRecord {
    const char* name;
    std::span<const ModuleExport> (*exports)();
    int references = 0;
    std::span<const ModuleExport> given{};  // a module registered by a test
    // A module built on libraries of its own: false when they are known to be
    // missing (or a test hides them), and the module then cannot be loaded.
    bool (*present)() = nullptr;
};

std::span<const ModuleExport> ExportsOf(const ModuleRecord& m) { return m.exports ? m.exports() : m.given; }

// Every module the host provides. A name missing here cannot be loaded.
std::array<ModuleRecord, 23>& Modules() {
    static std::array<ModuleRecord, 23> modules{{
        {"kernel32.dll", &Kernel32Exports},
        {"user32.dll", &User32Exports},
        {"shcore.dll", &ShcoreExports},
        {"winmm.dll", &WinmmExports},
        {"gdi32.dll", &Gdi32Exports},
        {"usp10.dll", &Usp10Exports},
        {"shell32.dll", &Shell32Exports},
        {"ntdll.dll", &NtdllExports},
        {"ole32.dll", &Ole32Exports},
        {"msacm32.dll", &Msacm32Exports},
        {"dwmapi.dll", &DwmapiExports},
        {"xinput1_4.dll", &XInputExports},
        {"wininet.dll", &WininetExports},
        {"imm32.dll", &Imm32Exports},
        {"gurugurusmf4.dll", &MidiPlayerExports},
        {"d3d11.dll", &D3D11Exports},
        {"dxgi.dll", &DxgiExports},
        {"d3d9.dll", &D3d9Exports},
        {"dsound.dll", &DSoundExports},
        {"dinput8.dll", &DInput8Exports},
        {"cfgmgr32.dll", &Cfgmgr32Exports},
        // FFmpeg's libraries (over a hundred shared objects with theirs) are
        // opened at MFStartup, not when the modules load: the library loads
        // its function table at start-up, long before any movie or sound
        // asks for the framework.
        {"mfplat.dll", &MfplatExports, 0, {}, &media::LibrariesMayLoad},
        {"mfreadwrite.dll", &MfreadwriteExports, 0, {}, &media::LibrariesMayLoad},
    }};
    return modules;
}

// The program's own module: not in the table, never freed.
ModuleRecord g_program{"", nullptr, 1};

std::mutex g_mutex;
// Modules tests register (a fake of a library the host does not provide);
// a list, so records keep their addresses, which are the module handles.
struct TestModule {
    std::string name;
    ModuleRecord record;
};
std::list<TestModule> g_testModules;
std::set<std::string> g_withheldModules;
std::set<std::string> g_withheldExports;  // "module!name", module lower-cased

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Windows adds ".dll" to a module name without an extension.
std::string Normalise(const char* name) {
    std::string n = Lower(name ? name : "");
    const auto slash = n.find_last_of("\\/");
    if (slash != std::string::npos) n = n.substr(slash + 1);
    if (n.find('.') == std::string::npos) n += ".dll";
    return n;
}

// A module a test registers takes the place of the host's own of that name.
ModuleRecord* Find(const std::string& name) {
    for (auto& t : g_testModules)
        if (name == t.name) return &t.record;
    for (auto& m : Modules())
        if (name == m.name) return &m;
    return nullptr;
}

ModuleRecord* FromHandle(HMODULE module) {
    for (auto& m : Modules())
        if (reinterpret_cast<HMODULE>(&m) == module) return &m;
    for (auto& t : g_testModules)
        if (reinterpret_cast<HMODULE>(&t.record) == module) return &t.record;
    return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name) return nullptr;
    const std::string n = Normalise(name);
    std::lock_guard lock(g_mutex);
    ModuleRecord* m = Find(n);
    if (!m || g_withheldModules.count(n)) return nullptr;
    if (m->present && !m->present()) return nullptr;
    ++m->references;
    return reinterpret_cast<HMODULE>(m);
}

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name) return nullptr;
    return LoadLibraryA(Utf16ToUtf8(name).c_str());
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard lock(g_mutex);
    ModuleRecord* m = FromHandle(module);
    if (!m || m->references <= 0) return FALSE;
    --m->references;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!name) return nullptr;
    std::lock_guard lock(g_mutex);
    ModuleRecord* m = FromHandle(module);
    if (!m || m->references <= 0) return nullptr;
    if (g_withheldExports.count(std::string(m->name) + "!" + name)) return nullptr;
    for (const ModuleExport& e : ExportsOf(*m))
        if (std::strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name) return reinterpret_cast<HMODULE>(&g_program);
    const std::string n = Normalise(name);
    std::lock_guard lock(g_mutex);
    ModuleRecord* m = Find(n);
    if (!m || m->references <= 0) return nullptr;
    return reinterpret_cast<HMODULE>(m);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    if (!name) return reinterpret_cast<HMODULE>(&g_program);
    return GetModuleHandleA(Utf16ToUtf8(name).c_str());
}

namespace {
std::mutex g_programPathLock;
std::string g_programPathOverride;

std::string ProgramPath() {
    {
        std::lock_guard lock(g_programPathLock);
        if (!g_programPathOverride.empty()) return g_programPathOverride;
    }
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Copies like the system: truncates to size-1 units plus a NUL, returns the
// units copied (size when truncated).
template <typename Ch>
DWORD CopyOut(const std::basic_string<Ch>& s, Ch* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    const std::size_t n = s.size() < size ? s.size() : size - 1;
    std::memcpy(buffer, s.data(), n * sizeof(Ch));
    buffer[n] = 0;
    return s.size() < size ? static_cast<DWORD>(n) : size;
}
}  // namespace

void SetProgramPath(const char* path) {
    std::lock_guard lock(g_programPathLock);
    g_programPathOverride = path ? path : "";
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module && module != reinterpret_cast<HMODULE>(&g_program)) return 0;
    return CopyOut(Utf8ToUtf16(ProgramPath()), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module && module != reinterpret_cast<HMODULE>(&g_program)) return 0;
    return CopyOut(ProgramPath(), buffer, size);
}

void WithholdModule(const char* module, bool withhold) {
    std::lock_guard lock(g_mutex);
    if (withhold) g_withheldModules.insert(Normalise(module));
    else g_withheldModules.erase(Normalise(module));
}

void WithholdExport(const char* module, const char* name, bool withhold) {
    std::lock_guard lock(g_mutex);
    const std::string key = Normalise(module) + "!" + name;
    if (withhold) g_withheldExports.insert(key);
    else g_withheldExports.erase(key);
}

void ResetWithheld() {
    std::lock_guard lock(g_mutex);
    g_withheldModules.clear();
    g_withheldExports.clear();
}

void RegisterModuleForTesting(const char* module, std::span<const ModuleExport> exports) {
    std::lock_guard lock(g_mutex);
    const std::string n = Normalise(module);
    for (auto& t : g_testModules)
        if (t.name == n) {
            t.record.given = exports;
            return;
        }
    g_testModules.push_back(TestModule{n, ModuleRecord{nullptr, nullptr, 0, exports}});
    g_testModules.back().record.name = g_testModules.back().name.c_str();
}

void UnregisterModuleForTesting(const char* module) {
    std::lock_guard lock(g_mutex);
    const std::string n = Normalise(module);
    g_testModules.remove_if([&](const TestModule& t) { return t.name == n; });
}

int ModuleReferenceCount(const char* module) {
    std::lock_guard lock(g_mutex);
    ModuleRecord* m = Find(Normalise(module));
    return m ? m->references : 0;
}

}  // namespace host

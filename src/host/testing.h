// Every test hook of the host in one place. Only tests (and benchmarks that
// need a fixed world) include this header; the library and the runtime never
// do, and the include-direction check holds them to that.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ---- modules ----
// A withheld module cannot be loaded, a withheld export is not found, so the
// library's own fallbacks run.
void WithholdModule(const char* module, bool withhold = true);
void WithholdExport(const char* module, const char* name, bool withhold = true);
void ResetWithheld();
// How many times a module is loaded now (0 when not loaded).
int ModuleReferenceCount(const char* module);

// The program's path as GetModuleFileName reports it (null: the real one),
// so tests can place files "beside the program" in a scratch folder.
void SetProgramPath(const char* path);

// ---- memory ----
// VirtualAlloc fails (null) while set, as when the system has no more memory
// to give.
void SetVirtualAllocFailing(bool failing);
// Number of regions VirtualAlloc handed out that are still held.
int VirtualRegionCount();

// ---- time ----
// Installs (non-null) or removes (null) a virtual clock returning
// nanoseconds; it then drives every host time function.
void SetVirtualClock(std::int64_t (*clock)());

// ---- message boxes ----
// While recording, boxes are recorded and answered with IDOK without being
// shown or written.
struct MessageBoxCall {
    std::u16string text;
    std::u16string caption;
    std::uint32_t type;
};
void RecordMessageBoxes(bool on);
std::vector<MessageBoxCall> TakeRecordedMessageBoxes();

// ---- files ----
// Forgets every cached folder listing (after changes made outside the host).
void ClearFolderCache();

}  // namespace host

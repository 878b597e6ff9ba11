// Shared inside the Direct3D 9 facade: test hooks, the live-object count and
// the call trace.
#pragma once
#include <atomic>
#include <string>

#include "host/d3d9/d3d9.h"

namespace host::d3d9 {

struct Hooks {
    bool createDeviceExFailing = false;
    int createDeviceFailures = 0;   // the next n creations fail
    int shaderModel = 30;           // 30, 20 or 11
    int outOfMemoryAt = 0;          // the nth resource creation from now fails
    bool lockFailing = false;
    bool lost = false;
    bool directDrawAbsent = false;
    bool directDrawInitializeFailing = false;
    void (*verticalBlank)() = nullptr;  // in place of the host's blank clock
    unsigned verticalBlankRate = 0;     // the rate that blank says it keeps, 0 none
    bool trace = false;
};
Hooks& GetHooks();

// Objects of the facade alive now; when it reaches 0 a context the facade
// made is destroyed.
void ObjectMade();
void ObjectGone();
int LiveObjects();
// Notes that the facade made the drawing context (and must destroy it).
void ContextMadeByFacade();

// A call and its arguments, kept while the trace is on.
void Trace(const std::string& line);

}  // namespace host::d3d9

/*
 * Holds every shader constant in six register files (one per kind), each with four use areas. For
 * each register it decides which enabled area owns it, and it records what was applied in
 * DeviceCopy. Set stores an area's values and, when that area is enabled, claims the registers it
 * may own and applies them. Reset gives ownership of an area's registers to the highest lower area
 * that has set them. SetUseAreaMask works out every owner again from the areas' ranges and sends
 * each run of registers whose owner changed. Apply reaches the device only while
 * ProgrammableShaders is 1; SetUseAreaMask's runs go through Send directly.
 */
#include "vudav/d3d9/d3d9_shader_constant.h"

#include <cstring>

#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace VuDav {

SHADER_CONSTANT_SET D3D9ShaderConstants{};

namespace {

// Kinds in the order vertex float, int, bool, then pixel float, int, bool. A float or int register
// holds four 4-byte values (16 bytes); a bool register holds 4 bytes.
constexpr int kRegisterCounts[kShaderConstantKinds] = {256, 16, 16, 224, 16, 16};
constexpr int kRegisterSizes[kShaderConstantKinds] = {16, 16, 4, 16, 16, 4};

// Counts Send calls only: one per run, however many registers the run has.
std::uint64_t g_deviceCalls = 0;

bool ValidKind(int kind) { return kind >= 0 && kind < kShaderConstantKinds; }
bool ValidArea(int area) { return area >= 0 && area < kShaderConstantAreas; }

// Clips [first, first + count) to the kind's registers; false when nothing is left.
bool Clip(int kind, int& first, int& count) {
    // Example: kind 1 has 16 registers, so first 10 with count 20 clips to count 6, and first 16
    // returns false.
    if (!ValidKind(kind) || first < 0 || count <= 0) return false;
    const int limit = kRegisterCounts[kind];
    if (first >= limit) return false;
    if (count > limit - first) count = limit - first;
    return true;
}

// One device call for a run of registers of a kind; values hold the run
// packed at the kind's register size.
void Send(int kind, int first, const std::uint8_t* values, int count) {
    ++g_deviceCalls;
    const auto start = static_cast<host::UINT>(first);
    const auto n = static_cast<host::UINT>(count);
    switch (kind) {
    case 0: D3D9_SetVertexShaderConstantF(start, reinterpret_cast<const float*>(values), n); break;
    case 1: D3D9_SetVertexShaderConstantI(start, reinterpret_cast<const int*>(values), n); break;
    case 2: D3D9_SetVertexShaderConstantB(start, reinterpret_cast<const host::BOOL*>(values), n); break;
    case 3: D3D9_SetPixelShaderConstantF(start, reinterpret_cast<const float*>(values), n); break;
    case 4: D3D9_SetPixelShaderConstantI(start, reinterpret_cast<const int*>(values), n); break;
    // The default case is kind 5; every caller has passed the kind through Clip or its own loops
    // first.
    default: D3D9_SetPixelShaderConstantB(start, reinterpret_cast<const host::BOOL*>(values), n); break;
    }
}

// The values of [first, first + count) as their owners hold them, packed.
void Compose(const SHADER_CONSTANT_SET* set, const std::uint8_t (&owner)[kShaderConstantRegisters], int kind,
             int first, int count, std::uint8_t* out) {
    // A register without an owner composes as zeros. An owned register takes that area's value at
    // the same index, so one run may mix areas.
    const int size = kRegisterSizes[kind];
    for (int r = first; r < first + count; ++r) {
        std::uint8_t* dst = out + static_cast<std::size_t>(r - first) * size;
        const int o = owner[r];
        if (o == kShaderConstantNoOwner)
            std::memset(dst, 0, static_cast<std::size_t>(size));
        else
            std::memcpy(dst, set->Areas[kind][o].Values[r], static_cast<std::size_t>(size));
    }
}

// Written whether or not Send ran, so the record follows every value applied.
void CopyToDevice(SHADER_CONSTANT_SET* set, int kind, int first, const std::uint8_t* values, int count) {
    const int size = kRegisterSizes[kind];
    for (int i = 0; i < count; ++i)
        std::memcpy(set->DeviceCopy[kind][first + i], values + static_cast<std::size_t>(i) * size,
                    static_cast<std::size_t>(size));
}

}  // namespace

int ShaderConstantRegisterCount(int kind) { return ValidKind(kind) ? kRegisterCounts[kind] : 0; }
int ShaderConstantRegisterSize(int kind) { return ValidKind(kind) ? kRegisterSizes[kind] : 0; }
std::uint64_t D3D9ShaderConstantDeviceCalls() { return g_deviceCalls; }

int Graphics_D3D9_ShaderConstant_Initialize(SHADER_CONSTANT_SET* set) {
    std::memset(set, 0, sizeof *set);
    // Every register starts without an owner. AreaEnabled and UseAreaMask start at 0, so until a
    // mask is set, Set only stores values.
    std::memset(set->Owner, kShaderConstantNoOwner, sizeof set->Owner);
    for (int kind = 0; kind < kShaderConstantKinds; ++kind)
        for (SHADER_CONSTANT_AREA& a : set->Areas[kind]) {
            a.RegisterCount = kRegisterCounts[kind];
            a.RegisterSize = kRegisterSizes[kind];
        }
    return 0;
}

// Ranges are half-open and kept sorted. Adding [4,8) to {[2,4),[8,10)} merges all three into
// [2,10), because touching ranges also merge. Removing [4,6) from [2,10) leaves [2,4) and [6,10).
int Graphics_D3D9_ShaderConstant_UpdateRanges(SHADER_CONSTANT_AREA* area, int add, int first, int count) {
    if (count <= 0 || first < 0) return 0;
    int end = first + count;
    // The end is clamped to 256, not to the kind's own count; Set and Reset clip before calling.
    if (end > kShaderConstantRegisters) end = kShaderConstantRegisters;
    if (first >= end) return 0;
    // One spare slot covers the single range that an add may insert.
    SHADER_CONSTANT_RANGE out[kShaderConstantRegisters + 1];
    int n = 0;
    if (add) {
        bool placed = false;
        int s = first, e = end;
        for (int i = 0; i < area->RangeCount; ++i) {
            const SHADER_CONSTANT_RANGE r = area->Ranges[i];
            if (r.End < s) {
                out[n++] = r;
            } else if (r.Start > e) {
                // The new range goes in before the first range lying wholly after it, which keeps
                // the order.
                if (!placed) {
                    out[n++] = {static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(e)};
                    placed = true;
                }
                out[n++] = r;
            } else {  // overlaps or touches: merged into the new range
                if (r.Start < s) s = r.Start;
                if (r.End > e) e = r.End;
            }
        }
        // No later range was found, so the new or merged range goes last.
        if (!placed) out[n++] = {static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(e)};
    } else {
        for (int i = 0; i < area->RangeCount; ++i) {
            const SHADER_CONSTANT_RANGE r = area->Ranges[i];
            // A range without overlap stays whole. A partial overlap keeps its left and/or right
            // remainder. A range lying wholly inside the removal disappears.
            if (r.End <= first || r.Start >= end) {
                out[n++] = r;
                continue;
            }
            if (r.Start < first) out[n++] = {r.Start, static_cast<std::uint16_t>(first)};
            if (r.End > end) out[n++] = {static_cast<std::uint16_t>(end), r.End};
        }
    }
    // Ranges are disjoint and not touching inside 256 registers, so at most
    // 128 exist; the bound only guards the copy.
    if (n > kShaderConstantRegisters) n = kShaderConstantRegisters;
    std::memcpy(area->Ranges, out, sizeof(SHADER_CONSTANT_RANGE) * static_cast<std::size_t>(n));
    area->RangeCount = n;
    return 0;
}

int Graphics_D3D9_ShaderConstant_Apply(SHADER_CONSTANT_SET* set, int kind, int first, const void* values, int count) {
    // The device check comes before the clip, so any call without a device gives -1.
    if (!D3D9DeviceData.Device) return -1;
    if (!Clip(kind, first, count)) return 0;
    // 256 registers of 16 bytes hold a run of any kind.
    alignas(16) std::uint8_t composed[kShaderConstantRegisters * 16];
    const std::uint8_t* v = static_cast<const std::uint8_t*>(values);
    if (!v) {
        Compose(set, set->Owner[kind], kind, first, count, composed);
        v = composed;
    }
    // The device is written only while ProgrammableShaders is exactly 1.
    if (D3D9DeviceSettings.ProgrammableShaders == 1) Send(kind, first, v, count);
    CopyToDevice(set, kind, first, v, count);
    return 0;
}

void Graphics_D3D9_ShaderConstant_Set(SHADER_CONSTANT_SET* set, int kind, int area, int first, const void* values,
                                      int count, int updateRanges) {
    // A bad area, an empty clip or null values return without storing anything.
    if (!ValidArea(area) || !Clip(kind, first, count) || !values) return;
    SHADER_CONSTANT_AREA& a = set->Areas[kind][area];
    // With updateRanges 0 the values are stored but left out of the area's ranges, so
    // SetUseAreaMask will not give this area those registers.
    if (updateRanges) Graphics_D3D9_ShaderConstant_UpdateRanges(&a, 1, first, count);
    const int size = kRegisterSizes[kind];
    const auto* src = static_cast<const std::uint8_t*>(values);
    bool higherOwns = false;
    // A disabled area only stores values and SetFlags: no ownership changes and nothing is
    // applied.
    const bool enabled = set->AreaEnabled[area] != 0;
    for (int i = 0; i < count; ++i) {
        const int r = first + i;
        std::memcpy(a.Values[r], src + static_cast<std::size_t>(i) * size, static_cast<std::size_t>(size));
        set->SetFlags[kind][area][r] = 1;
        if (!enabled) continue;
        std::uint8_t& owner = set->Owner[kind][r];
        // The area takes registers that are unowned or owned by itself or a lower area. For
        // example, with area 2 owning a register, a Set from area 1 sets higherOwns, and Apply
        // then composes area 2's value for that register.
        if (owner == kShaderConstantNoOwner || owner <= area)
            owner = static_cast<std::uint8_t>(area);
        else
            higherOwns = true;
    }
    // The whole clipped run goes out in one Apply, either with the caller's values or composed per
    // owner.
    if (enabled) Graphics_D3D9_ShaderConstant_Apply(set, kind, first, higherOwns ? nullptr : values, count);
}

int Graphics_D3D9_ShaderConstant_Reset(SHADER_CONSTANT_SET* set, int kind, int area, int first, int count) {
    if (!ValidArea(area) || !Clip(kind, first, count)) return 0;
    // Reset does not check whether the area is enabled.
    Graphics_D3D9_ShaderConstant_UpdateRanges(&set->Areas[kind][area], 0, first, count);
    bool lowered = false;
    for (int r = first; r < first + count; ++r) {
        set->SetFlags[kind][area][r] = 0;
        std::uint8_t& owner = set->Owner[kind][r];
        // Only registers this area owns change hands.
        if (owner != area) continue;
        owner = kShaderConstantNoOwner;
        // The new owner is the highest lower area with SetFlags set, whether or not that area is
        // enabled.
        for (int lower = area - 1; lower >= 0; --lower)
            if (set->SetFlags[kind][lower][r]) {
                owner = static_cast<std::uint8_t>(lower);
                lowered = true;
                break;
            }
    }
    // Only runs where some register fell to a lower area are resent; registers left without an
    // owner are not resent here.
    if (lowered) Graphics_D3D9_ShaderConstant_Apply(set, kind, first, nullptr, count);
    return 0;
}

int Graphics_D3D9_ShaderConstant_SetUseAreaMask(SHADER_CONSTANT_SET* set, int mask) {
    if (!D3D9DeviceData.Device) return -1;
    // The same mask does nothing, device writes included.
    if (mask == set->UseAreaMask) return 0;
    set->UseAreaMask = mask;
    // Bit n enables area n; for example mask 5 (binary 0101) enables areas 0 and 2.
    for (int n = 0; n < kShaderConstantAreas; ++n) set->AreaEnabled[n] = (mask >> n) & 1;
    std::uint8_t owner[kShaderConstantKinds][kShaderConstantRegisters];
    std::memset(owner, kShaderConstantNoOwner, sizeof owner);
    // Areas are walked upward, so the highest enabled area whose ranges cover a register ends as
    // its owner. Ownership here comes from Ranges, not SetFlags.
    for (int n = 0; n < kShaderConstantAreas; ++n) {
        if (!set->AreaEnabled[n]) continue;
        for (int kind = 0; kind < kShaderConstantKinds; ++kind) {
            const SHADER_CONSTANT_AREA& a = set->Areas[kind][n];
            for (int i = 0; i < a.RangeCount; ++i)
                for (int r = a.Ranges[i].Start; r < a.Ranges[i].End && r < kRegisterCounts[kind]; ++r)
                    owner[kind][r] = static_cast<std::uint8_t>(n);
        }
    }
    std::uint8_t changed[kShaderConstantKinds][kShaderConstantRegisters];
    for (int kind = 0; kind < kShaderConstantKinds; ++kind)
        for (int r = 0; r < kRegisterCounts[kind]; ++r)
            changed[kind][r] = owner[kind][r] != kShaderConstantNoOwner && owner[kind][r] != set->Owner[kind][r];
    std::memcpy(set->Owner, owner, sizeof owner);
    alignas(16) std::uint8_t composed[kShaderConstantRegisters * 16];
    for (int kind = 0; kind < kShaderConstantKinds; ++kind) {
        const int limit = kRegisterCounts[kind];
        // Consecutive changed registers form one run. For example, changes at 3, 4, 5 and 9 give
        // Send(3, 3 registers) and Send(9, 1 register).
        for (int r = 0; r < limit;) {
            if (!changed[kind][r]) {
                ++r;
                continue;
            }
            int end = r;
            while (end < limit && changed[kind][end]) ++end;
            Compose(set, set->Owner[kind], kind, r, end - r, composed);
            Send(kind, r, composed, end - r);
            CopyToDevice(set, kind, r, composed, end - r);
            r = end;
        }
    }
    return 0;
}

}  // namespace VuDav

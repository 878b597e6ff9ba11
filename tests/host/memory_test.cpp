#include "host/kernel/memory.h"
#include "host/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace host {
namespace {

TEST(HostPages, CommitQueryRelease) {
    const int before = VirtualRegionCount();
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, 100000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, 100000);
    MEMORY_BASIC_INFORMATION info{};
    // The whole committed range from the page of the address asked about.
    ASSERT_EQ(VirtualQuery(p, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.BaseAddress, p);
    EXPECT_GE(info.RegionSize, 100000u);
    EXPECT_EQ(info.State, MEM_COMMIT);
    const SIZE_T whole = info.RegionSize;
    ASSERT_EQ(VirtualQuery(p + 5000, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.AllocationBase, p);
    EXPECT_LT(info.RegionSize, whole);
    EXPECT_EQ(VirtualRegionCount(), before + 1);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(VirtualRegionCount(), before);
}

// A large region (a heap's) starts on a 2 MiB boundary so huge pages can
// back it; it holds exactly what was asked, zeroed, and only that much goes
// back: the mapping trimmed around it leaves no stray pages either side.
TEST(HostPages, LargeRegionOnHugePageBoundary) {
    const int before = VirtualRegionCount();
    const SIZE_T size = (SIZE_T{4} << 20) + 16;
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (SIZE_T{2} << 20), 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    std::memset(p, 0x22, size);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(p, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.BaseAddress, p);
    EXPECT_GE(info.RegionSize, size);
    EXPECT_LT(info.RegionSize, size + 4096);
    // The pages just past the region are not ours.
    EXPECT_EQ(VirtualQuery(p + info.RegionSize, &info, sizeof info), 0u);
    EXPECT_EQ(VirtualRegionCount(), before + 1);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(VirtualRegionCount(), before);
}

TEST(HostPages, RequestsTheHostCannotHonourAreRefused) {
    static unsigned char notOurs[64];
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(VirtualQuery(notOurs, &info, sizeof info), 0u);
    EXPECT_EQ(VirtualFree(notOurs, 0, MEM_RELEASE), FALSE);
    EXPECT_EQ(VirtualAlloc(notOurs, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, ~SIZE_T{0}, MEM_COMMIT, PAGE_READWRITE), nullptr);
    void* p = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    // Release takes size 0 and the base address only.
    EXPECT_EQ(VirtualFree(p, 4096, MEM_RELEASE), FALSE);
    EXPECT_EQ(VirtualFree(static_cast<char*>(p) + 16, 0, MEM_RELEASE), FALSE);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
    SetVirtualAllocFailing(true);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    SetVirtualAllocFailing(false);
}

TEST(HostPages, ProcessHeap) {
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[63], 0);
    EXPECT_EQ(HeapFree(GetProcessHeap(), 0, p), TRUE);
    EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
}

}  // namespace
}  // namespace host

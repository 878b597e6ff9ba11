#include "vudav/base/handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/kernel/memory.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"

namespace {

using namespace VuDav;

// An owner's entry: the header first, then its own fields.
struct TestEntry {
    HANDLE_ENTRY_HEADER Header;
    int Value;
};

int g_inits = 0;
int g_deletes = 0;
int g_keep = 0;  // the delete callback keeps entries whose Value equals this (when non-zero)

void CountInit(HANDLE_ENTRY_HEADER*) { ++g_inits; }
int MaybeKeep(HANDLE_ENTRY_HEADER* e) {
    ++g_deletes;
    return g_keep != 0 && reinterpret_cast<TestEntry*>(e)->Value == g_keep ? 1 : 0;
}

class HandleTest : public ::testing::Test {
protected:
    static constexpr int kType = HANDLE_TYPE_GRAPH;

    void SetUp() override {
        g_inits = g_deletes = g_keep = 0;
        // The check counter survives termination; start every test from 0.
        GetHandleTypeTable(kType)->CheckCounter = 0;
    }
    void TearDown() override {
        g_keep = 0;
        TerminateHandleType(kType);
    }
    void Register(int maxNum) {
        ASSERT_EQ(InitializeHandleType(kType, sizeof(TestEntry), maxNum, &CountInit, &MaybeKeep, nullptr, u"Graph"), 0);
    }
};

TEST_F(HandleTest, FirstHandleEncodesTypeCheckAndIndex) {
    Register(8);
    const RESOURCE_HANDLE h = CreateHandle(kType, 0, -1);
    EXPECT_EQ(h, 0x04040000);
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Handle, h);
    EXPECT_EQ(e->CheckValue, 1);
    EXPECT_EQ(e->EntrySize, static_cast<int>(sizeof(TestEntry)));
    EXPECT_EQ(e->ASyncJobIndex, -1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(CreateHandle(kType, 0, -1), 0x04080001);
    // The async flag leaves one pending step.
    const RESOURCE_HANDLE a = CreateHandle(kType, 1, -1);
    EXPECT_EQ(IsHandleASyncLoading(a), 1);
    EXPECT_EQ(DecrementHandleASyncCount(a), 0);
    EXPECT_EQ(IsHandleASyncLoading(a), 0);
}

TEST_F(HandleTest, RegistrationRules) {
    EXPECT_EQ(CreateHandle(kType, 0, -1), -1);  // not registered
    EXPECT_EQ(TerminateHandleType(kType), -1);
    Register(4);
    EXPECT_EQ(InitializeHandleType(kType, sizeof(TestEntry), 4, nullptr, nullptr, nullptr, u"Again"), -1);
    EXPECT_EQ(std::u16string(GetHandleTypeTable(kType)->NameCopy), u"Graph");
    // Shapes the manager could not honour are refused.
    struct Case {
        int type, entrySize, maxNum;
    } bad[] = {{32, sizeof(TestEntry), 4}, {-1, sizeof(TestEntry), 4}, {2, 4, 4}, {2, sizeof(TestEntry), 0},
               {2, sizeof(TestEntry), (1 << 18) + 1}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.type * 1000 + c.maxNum);
        EXPECT_EQ(InitializeHandleType(c.type, c.entrySize, c.maxNum, nullptr, nullptr, nullptr, u"X"), -1);
    }
}

// Both refusals name the type in the log.
TEST_F(HandleTest, RefusedCreationLogsTheTypeName) {
    const test_support::TempDir temp("handle_refusal_log");
    const std::string dir = temp.Path();
    SetLogOutput(1);
    CloseLogFile();
    SetLogFolder(std::u16string(dir.begin(), dir.end()).c_str());
    struct Case {
        int entrySize;
        bool failing;  // the system gives no memory for the entry
        const char* expected;
    };
    const Case cases[] = {
        {sizeof(TestEntry), false, "Musicハンドルの数が限界数( 1 )に達していて新たなハンドルを作成できません\r\n"},
        {0x50000000, true, "Musicハンドルのデータを格納するメモリ領域の確保に失敗しました\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(InitializeHandleType(kType, c.entrySize, 1, nullptr, nullptr, nullptr, u"Music"), 0);
        if (!c.failing) {
            ASSERT_GE(CreateHandle(kType, 0, -1), 0);
        }
        host::SetVirtualAllocFailing(c.failing);
        EXPECT_EQ(CreateHandle(kType, 0, -1), -1);
        host::SetVirtualAllocFailing(false);
        TerminateHandleType(kType);
    }
    CloseLogFile();
    std::ifstream in(dir + "/Log.txt", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    for (const Case& c : cases) EXPECT_NE(log.str().find(std::string(":") + c.expected), std::string::npos) << c.expected;
}

TEST_F(HandleTest, CheckValueCountsTo254AndWraps) {
    Register(4);
    std::vector<int> checks;
    for (int i = 0; i < 256; ++i) {
        const RESOURCE_HANDLE h = CreateHandle(kType, 0, -1);
        ASSERT_GE(h, 0);
        checks.push_back((h >> 18) & 0xFF);
        ASSERT_EQ(DeleteHandle(h), 0);
    }
    EXPECT_EQ(checks[0], 1);
    EXPECT_EQ(checks[253], 254);
    EXPECT_EQ(checks[254], 0);  // the 255th
    EXPECT_EQ(checks[255], 1);  // the 256th
    // The counter belongs to the type and survives re-registration.
    TerminateHandleType(kType);
    Register(4);
    EXPECT_EQ((CreateHandle(kType, 0, -1) >> 18) & 0xFF, 2);
}

TEST_F(HandleTest, SlotChoiceAfterTheHighestIndexReachesTheMaximum) {
    Register(4);
    RESOURCE_HANDLE h[4];
    for (int i = 0; i < 4; ++i) h[i] = CreateHandle(kType, 0, -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h[i] & HANDLE_INDEX_MASK, i);

    // Full: refused.
    EXPECT_EQ(CreateHandle(kType, 0, -1), -1);

    // Highest used is the last slot; the lowest used is 1: take slot 0.
    DeleteHandle(h[0]);
    const RESOURCE_HANDLE a = CreateHandle(kType, 0, -1);
    EXPECT_EQ(a & HANDLE_INDEX_MASK, 0);

    // Lowest used index 0 and the highest at the maximum: first empty slot.
    DeleteHandle(h[2]);
    const RESOURCE_HANDLE b = CreateHandle(kType, 0, -1);
    EXPECT_EQ(b & HANDLE_INDEX_MASK, 2);

    // Deleting the highest lets the next handle go after the new highest.
    DeleteHandle(h[3]);
    DeleteHandle(b);
    EXPECT_EQ(CreateHandle(kType, 0, -1) & HANDLE_INDEX_MASK, 2);
}

TEST_F(HandleTest, RequestedHandleGivesItsSlotAndCheckValue) {
    Register(8);
    const RESOURCE_HANDLE old = (7 << 18) | (kType << 26) | 5;
    EXPECT_EQ(CreateHandle(kType, 0, old), old);
    // An occupied slot falls back to the usual choice (with the requested check value).
    const RESOURCE_HANDLE again = CreateHandle(kType, 0, old);
    EXPECT_NE(again & HANDLE_INDEX_MASK, 5);
    EXPECT_EQ((again >> 18) & 0xFF, 7);
    // An index beyond the table is never used as a slot.
    const RESOURCE_HANDLE beyond = CreateHandle(kType, 0, (1 << 18) | (kType << 26) | 100);
    ASSERT_GE(beyond, 0);
    EXPECT_LT(beyond & HANDLE_INDEX_MASK, 8);
}

TEST_F(HandleTest, StaleAndForgedHandlesAreRefusedByEveryOperation) {
    Register(8);
    const RESOURCE_HANDLE h = CreateHandle(kType, 0, -1);
    ASSERT_EQ(DeleteHandle(h), 0);
    const RESOURCE_HANDLE reuse = CreateHandle(kType, 0, -1);
    ASSERT_EQ(reuse & HANDLE_INDEX_MASK, h & HANDLE_INDEX_MASK);  // same slot, new check value
    ASSERT_NE(reuse, h);

    const RESOURCE_HANDLE bad[] = {
        h,                                        // stale: check value no longer matches
        -1,                                       // no handle
        reuse | static_cast<RESOURCE_HANDLE>(0x80000000u),  // bit 31
        (reuse & ~HANDLE_TYPE_MASK) | (2 << 26),  // another (unregistered) type
        (reuse & ~HANDLE_INDEX_MASK) | 3,         // empty slot
        (reuse & ~HANDLE_INDEX_MASK) | 200000,    // beyond the maximum
    };
    int flag = 0;
    for (RESOURCE_HANDLE b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(GetHandleEntry(b), nullptr);
        EXPECT_EQ(DeleteHandle(b), -1);
        EXPECT_EQ(ResizeHandleEntry(b, 100), -1);
        EXPECT_EQ(SetHandleLostFlagPointer(b, &flag), -1);
        EXPECT_EQ(IncrementHandleASyncCount(b, 0), -1);
        EXPECT_EQ(DecrementHandleASyncCount(b), -1);
        EXPECT_EQ(IsHandleASyncLoading(b), -1);
        EXPECT_EQ(WaitHandleASyncLoad(b), -1);
    }
    EXPECT_NE(GetHandleEntry(reuse), nullptr);
}

TEST_F(HandleTest, DeleteCallbackMayKeepTheEntry) {
    Register(8);
    const RESOURCE_HANDLE kept = CreateHandle(kType, 0, -1);
    const RESOURCE_HANDLE gone = CreateHandle(kType, 0, -1);
    reinterpret_cast<TestEntry*>(GetHandleEntry(kept))->Value = 7;
    g_keep = 7;
    int lostKept = 0, lostGone = 0;
    SetHandleLostFlagPointer(kept, &lostKept);
    SetHandleLostFlagPointer(gone, &lostGone);
    EXPECT_EQ(DeleteHandle(kept), 0);
    EXPECT_NE(GetHandleEntry(kept), nullptr);
    EXPECT_EQ(lostKept, 0);
    EXPECT_EQ(DeleteHandle(gone), 0);
    EXPECT_EQ(GetHandleEntry(gone), nullptr);
    EXPECT_EQ(lostGone, -1);

    // Deleting the whole type ends even though one owner refuses.
    const RESOURCE_HANDLE more = CreateHandle(kType, 0, -1);
    EXPECT_EQ(DeleteHandlesOfType(kType, nullptr), 0);
    EXPECT_NE(GetHandleEntry(kept), nullptr);
    EXPECT_EQ(GetHandleEntry(more), nullptr);
    EXPECT_EQ(lostKept, 0);

    // Once its owner lets go, the kept entry is deleted as any other, here:
    // its lost flag is a local of this test, so the entry must not outlive
    // it (deleted at the type's termination, -1 would be written into a
    // stack frame that is gone).
    g_keep = 0;
    EXPECT_EQ(DeleteHandle(kept), 0);
    EXPECT_EQ(GetHandleEntry(kept), nullptr);
    EXPECT_EQ(lostKept, -1);
}

// Termination deletes an entry its owner kept at an earlier deletion, lost
// flag and memory included. The flag outlives the type.
TEST_F(HandleTest, TerminationDeletesAnEntryKeptBefore) {
    static int lost = 0;
    lost = 0;
    const int blocks = GetAllocationCount();
    Register(8);
    const RESOURCE_HANDLE kept = CreateHandle(kType, 0, -1);
    reinterpret_cast<TestEntry*>(GetHandleEntry(kept))->Value = 7;
    SetHandleLostFlagPointer(kept, &lost);
    g_keep = 7;
    EXPECT_EQ(DeleteHandlesOfType(kType, nullptr), 0);
    EXPECT_NE(GetHandleEntry(kept), nullptr);
    g_keep = 0;
    EXPECT_EQ(TerminateHandleType(kType), 0);
    EXPECT_EQ(lost, -1);
    EXPECT_EQ(GetHandleEntry(kept), nullptr);
    EXPECT_EQ(GetAllocationCount(), blocks);
}

TEST_F(HandleTest, DeleteHandlesOfTypeFollowsTheFilterAndKeepsTheListAndRangeRight) {
    Register(16);
    std::vector<RESOURCE_HANDLE> hs;
    for (int i = 0; i < 10; ++i) {
        hs.push_back(CreateHandle(kType, 0, -1));
        reinterpret_cast<TestEntry*>(GetHandleEntry(hs.back()))->Value = i;
    }
    // The filter returns 0 for entries to delete: the odd ones go.
    EXPECT_EQ(DeleteHandlesOfType(kType, [](HANDLE_ENTRY_HEADER* e) {
                  return reinterpret_cast<TestEntry*>(e)->Value % 2 == 0 ? 1 : 0;
              }),
              0);
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(kType);
    EXPECT_EQ(t->Num, 5);
    EXPECT_EQ(t->AreaMin, 0);
    EXPECT_EQ(t->AreaMax, 8);
    // The live list holds the even ones, newest first.
    std::vector<int> values;
    for (HANDLE_LIST_NODE* n = t->ListHead.Next; n != &t->ListTail; n = n->Next)
        values.push_back(reinterpret_cast<TestEntry*>(n->Data)->Value);
    EXPECT_EQ(values, (std::vector<int>{8, 6, 4, 2, 0}));
    EXPECT_EQ(DeleteHandle(hs[0]), 0);
    EXPECT_EQ(t->AreaMin, 2);
    EXPECT_EQ(DeleteHandlesOfType(kType, nullptr), 0);
    EXPECT_EQ(t->Num, 0);
    EXPECT_EQ(t->AreaMin, 0);
    EXPECT_EQ(t->AreaMax, 0);
    EXPECT_EQ(t->ListHead.Next, &t->ListTail);
}

TEST_F(HandleTest, ResizeMovesTheEntryAndRelinksItsNeighbours) {
    Register(8);
    const RESOURCE_HANDLE a = CreateHandle(kType, 0, -1);
    const RESOURCE_HANDLE b = CreateHandle(kType, 0, -1);
    const RESOURCE_HANDLE c = CreateHandle(kType, 0, -1);
    reinterpret_cast<TestEntry*>(GetHandleEntry(b))->Value = 42;
    EXPECT_EQ(ResizeHandleEntry(b, sizeof(TestEntry)), 0);  // the size it was made with
    EXPECT_EQ(ResizeHandleEntry(b, 100000), 0);
    auto* moved = reinterpret_cast<TestEntry*>(GetHandleEntry(b));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Value, 42);
    EXPECT_EQ(moved->Header.ListNode.Data, moved);
    EXPECT_EQ(moved->Header.ListNode.Prev->Data, GetHandleEntry(c));
    EXPECT_EQ(moved->Header.ListNode.Next->Data, GetHandleEntry(a));
    EXPECT_EQ(GetHandleEntry(c)->ListNode.Next, &moved->Header.ListNode);
    EXPECT_EQ(GetHandleEntry(a)->ListNode.Prev, &moved->Header.ListNode);
    // Smaller than the header would cut the manager's own fields.
    EXPECT_EQ(ResizeHandleEntry(b, 4), -1);
    EXPECT_EQ(DeleteHandle(b), 0);
}

TEST_F(HandleTest, AsyncCountEndsInCompletionOrRequestedDeletion) {
    Register(8);
    static int calls, lastHandle, lastData;
    calls = lastHandle = lastData = 0;
    const RESOURCE_HANDLE h = CreateHandle(kType, 0, -1);
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(h);
    e->CompletionCallback = [](int handle, int data) {
        ++calls;
        lastHandle = handle;
        lastData = data;
    };
    e->CompletionData = 99;
    EXPECT_EQ(IncrementHandleASyncCount(h, 5), 0);
    EXPECT_EQ(IncrementHandleASyncCount(h, 6), 0);
    EXPECT_EQ(e->ASyncJobIndex, 6);
    EXPECT_EQ(DecrementHandleASyncCount(h), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(DecrementHandleASyncCount(h), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastHandle, h);
    EXPECT_EQ(lastData, 99);
    EXPECT_EQ(WaitHandleASyncLoad(h), 0);

    const RESOURCE_HANDLE d = CreateHandle(kType, 1, -1);
    GetHandleEntry(d)->DeleteRequest = 1;
    EXPECT_EQ(DecrementHandleASyncCount(d), 0);
    EXPECT_EQ(GetHandleEntry(d), nullptr);
}

TEST(HandleList, LinkAndUnlink) {
    HANDLE_LIST_NODE head, tail, a, b;
    InitializeHandleList(&head, &tail);
    EXPECT_EQ(head.Handle, -1);
    EXPECT_EQ(head.Next, &tail);
    InsertListNodeAfter(&head, &a, 1, &a);
    InsertListNodeAfter(&head, &b, 2, &b);
    EXPECT_EQ(head.Next, &b);
    EXPECT_EQ(b.Next, &a);
    EXPECT_EQ(tail.Prev, &a);
    UnlinkListNode(&b);
    EXPECT_EQ(head.Next, &a);
    EXPECT_EQ(b.Next, nullptr);

    SIMPLE_LIST_NODE sh, st, s1;
    InitializeSimpleList(&sh, &st);
    InsertSimpleListNodeAfter(&sh, &s1, &s1);
    EXPECT_EQ(st.Prev, &s1);
    UnlinkSimpleListNode(&s1);
    EXPECT_EQ(sh.Next, &st);
    EXPECT_EQ(s1.Next, &st);  // the simple form leaves the node's own links
}

}  // namespace

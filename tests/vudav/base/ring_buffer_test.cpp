/*
 * Exercises the ring buffer's growth, peek and consume reads, wrap-around and release through a
 * fixture that initializes a RINGBUFFER before each test and releases it after. The tests read
 * BufferSize, DataSize, ReadPos, WritePos and Data directly to check the buffer's layout after
 * each call.
 */
#include "vudav/base/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using namespace VuDav;

// Returns n bytes counting up from first, wrapping past 255 because the values are unsigned char;
// for example, (8, 10) gives 10 through 17.
std::vector<unsigned char> CountingBytes(int n, int first) {
    std::vector<unsigned char> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), static_cast<unsigned char>(first));
    return v;
}

class RingBufferTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeRingBuffer(&ring); }
    void TearDown() override { ReleaseRingBuffer(&ring); }
    RINGBUFFER ring;
};

TEST_F(RingBufferTest, GrowthSizesAndOrderKept) {
    EXPECT_EQ(ReserveRingBuffer(&ring, 10), 0);
    // An empty buffer asked for 10 bytes is expected to grow to 1010.
    EXPECT_EQ(ring.BufferSize, 1010);
    // Room is there already: no reallocation.
    void* block = ring.Data;
    EXPECT_EQ(ReserveRingBuffer(&ring, 1010), 0);
    EXPECT_EQ(ring.Data, block);

    const auto in = CountingBytes(1000, 1);
    ASSERT_EQ(WriteRingBufferData(&ring, in.data(), 1000), 0);
    EXPECT_EQ(ReserveRingBuffer(&ring, 600), 0);
    EXPECT_EQ(ring.BufferSize, 3100);  // 1000 * 3 / 2 + 600 + 1000
    // After growing, the stored bytes are expected to start at position 0, so the 1000 bytes end
    // where WritePos stands.
    EXPECT_EQ(ring.ReadPos, 0);
    EXPECT_EQ(ring.WritePos, 1000);
    std::vector<unsigned char> out(1000);
    ASSERT_EQ(ReadRingBufferData(&ring, out.data(), 1000, 0), 0);
    EXPECT_EQ(out, in);
}

TEST_F(RingBufferTest, PeekThenReadAndTooLongReads) {
    const auto in = CountingBytes(8, 10);
    WriteRingBufferData(&ring, in.data(), 8);
    unsigned char peek[4], read[4];
    // A last argument of 1 peeks and leaves DataSize at 8, while 0 consumes the bytes.
    ASSERT_EQ(ReadRingBufferData(&ring, peek, 4, 1), 0);
    EXPECT_EQ(ring.DataSize, 8);
    ASSERT_EQ(ReadRingBufferData(&ring, read, 4, 0), 0);
    EXPECT_EQ(0, std::memcmp(peek, read, 4));
    EXPECT_EQ(read[0], 10);
    EXPECT_EQ(ring.DataSize, 4);
    // More than stored: refused, nothing consumed.
    unsigned char big[5] = {};
    EXPECT_EQ(ReadRingBufferData(&ring, big, 5, 0), -1);
    EXPECT_EQ(ring.DataSize, 4);
    // ReadPos stays just past the four bytes consumed earlier.
    EXPECT_EQ(ring.ReadPos, 4);
}

TEST_F(RingBufferTest, DataThatWrapsAroundTheEndComesBackInOrder) {
    ReserveRingBuffer(&ring, 10);  // 1010 bytes
    const auto first = CountingBytes(1000, 0);
    WriteRingBufferData(&ring, first.data(), 1000);
    std::vector<unsigned char> sink(990);
    ReadRingBufferData(&ring, sink.data(), 990, 0);  // 10 left, at 990..999
    // 10 more bytes fit without growing: they wrap from the end to the start.
    const auto second = CountingBytes(10, 200);
    WriteRingBufferData(&ring, second.data(), 10);
    EXPECT_EQ(ring.BufferSize, 1010);
    const auto third = CountingBytes(5, 100);
    // The ten bytes of second fill positions 1000 to 1009 exactly, so WritePos wraps to 0 and
    // these five bytes land at 0 to 4.
    WriteRingBufferData(&ring, third.data(), 5);
    EXPECT_EQ(ring.BufferSize, 1010);
    EXPECT_EQ(ring.WritePos, 5);

    std::vector<unsigned char> expected(first.end() - 10, first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    std::vector<unsigned char> peeked(25), out(25);
    ASSERT_EQ(ReadRingBufferData(&ring, peeked.data(), 25, 1), 0);
    EXPECT_EQ(peeked, expected);

    // Growing keeps wrapped bytes in order too.
    ASSERT_EQ(ReserveRingBuffer(&ring, 2000), 0);
    ASSERT_EQ(ReadRingBufferData(&ring, out.data(), 25, 0), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ring.DataSize, 0);
}

TEST_F(RingBufferTest, ReleaseClearsTheRecord) {
    WriteRingBufferData(&ring, "abc", 3);
    // Release is expected to succeed on a buffer that still holds data and to zero the whole
    // record.
    EXPECT_EQ(ReleaseRingBuffer(&ring), 0);
    EXPECT_EQ(ring.Data, nullptr);
    EXPECT_EQ(ring.BufferSize, 0);
    EXPECT_EQ(ring.DataSize, 0);
}

}  // namespace

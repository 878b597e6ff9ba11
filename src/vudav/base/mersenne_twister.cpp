/*
 * One generator for the whole process, held in file-level state: seeding fills the state and
 * produces a block of 624 tempered words, and each draw hands out the next word of that block,
 * producing a new block once all are used.
 */
#include "vudav/base/mersenne_twister.h"

namespace VuDav {

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7FFFFFFFu;

std::uint32_t g_state[kN];
std::uint32_t g_output[kN];
int g_position = kN;
bool g_seeded = false;

void Generate() {
    for (int i = 0; i < kN; ++i) {
        // y joins the top bit of word i with the low 31 bits of the next word; the modulo pairs
        // the last word with word 0.
        const std::uint32_t y = (g_state[i] & kUpper) | (g_state[(i + 1) % kN] & kLower);
        g_state[i] = g_state[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    for (int i = 0; i < kN; ++i) {
        std::uint32_t y = g_state[i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        g_output[i] = y;
    }
    g_position = 0;
}

}  // namespace

void SeedMersenneTwister(std::uint32_t seed) {
    // Each word takes the high halves of two steps of x * 69069 + 1.
    std::uint32_t x = seed;
    for (int i = 0; i < kN; ++i) {
        g_state[i] = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        g_state[i] |= (x & 0xFFFF0000u) >> 16;
        x = 69069u * x + 1u;
    }
    g_seeded = true;
    Generate();
}

std::uint32_t NextMersenneTwister() {
    if (!g_seeded) SeedMersenneTwister(4357);
    if (g_position >= kN) Generate();
    return g_output[g_position++];
}

}  // namespace VuDav

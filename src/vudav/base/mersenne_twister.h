// The library's Mersenne-Twister generator (MT19937) with the 1998
// reference seeding; start-up seeds it from the clock.
#pragma once
#include <cstdint>

namespace VuDav {

// Fills the state from the seed, generates the next 624 words at once and
// tempers them into the output block.
void SeedMersenneTwister(std::uint32_t seed);
// The next tempered word (seeding with 4357 first when never seeded).
std::uint32_t NextMersenneTwister();

}  // namespace VuDav

// The rows of the YUV to X8R8G8B8 conversion of movie frames: the plain
// form (the fixed-point tables for exactly half-size chroma, the float
// formula for any other) and 128- and 256-bit vector forms that give the
// same bytes, picked once by what the processor runs.
#pragma once
#include <cstdint>

namespace VuDav::movie {

enum class THEORA_ROW_LEVEL : int { Plain = 0, Sse2 = 1, Avx2 = 2 };

// The widest rows this processor runs (vector rows off where the build
// has none), no wider than the limit.
THEORA_ROW_LEVEL BestTheoraRowLevel();
// Holds the frames' conversion to narrower rows (Avx2, the default, lifts
// it): benchmarks and tests compare the forms through the whole decoder.
void LimitTheoraRowLevel(THEORA_ROW_LEVEL level);

// One row of `width` pixels (blue, green, red, 255 each). `uv` is the row's
// interleaved U, V samples (U first), `uvWidth` samples of them. With
// `half` the chroma of pixel x is sample x / 2 through the tables (the
// caller has checked the chroma is exactly half the luma's width, so it is
// never past the row's end); otherwise sample x >> shiftX, held to the
// last, through the float formula. Rows above the processor's best level
// run at its best.
void ConvertTheoraRow(const std::uint8_t* y, const std::uint8_t* uv, int uvWidth, std::uint8_t* out, int width,
                      bool half, int shiftX, THEORA_ROW_LEVEL level);

}  // namespace VuDav::movie

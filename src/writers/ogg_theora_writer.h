// Writes Ogg Theora movies, with an optional Vorbis track, for tests,
// benchmarks and the demo game. Every frame carries its frame number as a
// code of black and white cells in the picture's top rows, so a reader can
// tell which frame it shows; the rest of the picture moves from frame to
// frame, or is one flat colour on request.
#pragma once
#include <cstdint>
#include <vector>

namespace writers {

struct OggTheoraOptions {
    int PictureWidth = 64;
    int PictureHeight = 48;
    // The coded frame (multiples of 16); 0 takes the picture size rounded up.
    int FrameWidth = 0;
    int FrameHeight = 0;
    // The picture's place in the coded frame, from the top-left.
    int OffsetX = 0;
    int OffsetY = 0;
    // Frames per second as numerator / denominator; either may be 0 on
    // request (the encoder is then given 1 and the header field patched).
    std::uint32_t RateNumerator = 25;
    std::uint32_t RateDenominator = 1;
    int Chroma = 420;  // 420, 422 or 444
    int Frames = 25;
    int KeyFrameInterval = 64;
    int Quality = 48;  // 0-63
    // Frame numbers carried in the cell code; off leaves the top rows moving.
    bool FrameCode = true;
    // A flat picture of these Y, U and V values (no code, no motion).
    bool Flat = false;
    std::uint8_t FlatY = 128, FlatU = 128, FlatV = 128;
    // Every n-th frame (n > 0) repeats its predecessor as a duplicate packet.
    int DuplicateEvery = 0;
    // Pages end after this many packets (0: the Ogg library's own choice).
    int PacketsPerPage = 0;
    // 0 no sound; 1 a Vorbis track whose stream comes first; 2 one that
    // comes after the video's. The track clicks at the start of every second
    // and lasts as long as the pictures (plus SoundExtraSeconds).
    int Vorbis = 0;
    double SoundExtraSeconds = 0.0;
    // Sound pages mixed in by time; off puts them all after the video's.
    bool Interleave = true;
};

// The stream, or empty when the encoders refuse the options.
std::vector<std::uint8_t> WriteOggTheora(const OggTheoraOptions& options);

// Where each Ogg page starts (its "OggS"), walking the page headers.
std::vector<std::size_t> OggPageOffsets(const std::vector<std::uint8_t>& stream);
// Makes every whole page's checksum match its bytes again (after a test has
// changed them), so the damage reaches the decoder instead of being dropped.
void RestoreOggChecksums(std::vector<std::uint8_t>& stream);
// Only the pages of the logical stream with this serial number kept
// (keep true) or removed (keep false).
std::vector<std::uint8_t> FilterOggPages(const std::vector<std::uint8_t>& stream, std::uint32_t serial, bool keep);
inline constexpr std::uint32_t kTheoraWriterVideoSerial = 0x7a11;
inline constexpr std::uint32_t kTheoraWriterSoundSerial = 0x50d;

// The cell code: `bits` cells in two rows across the picture's top quarter.
inline constexpr int kTheoraCodeBits = 12;
// The frame number read back from a decoded luminance plane (the picture's
// top-left at `plane`, `stride` bytes a row); -1 when a cell is neither dark
// nor bright.
int ReadTheoraFrameCode(const std::uint8_t* plane, int stride, int pictureWidth, int pictureHeight);
// Draws the cell code of `number` into a luminance plane (other writers'
// movies carry the same code).
void PaintTheoraFrameCode(std::uint8_t* plane, int stride, int pictureWidth, int pictureHeight, int number);

}  // namespace writers

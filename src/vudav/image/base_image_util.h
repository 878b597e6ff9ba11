// Operations on whole base images and single pixels, and the colour helpers
// with which the front end and the runtime make colour values.
#pragma once
#include <cstdint>

#include "vudav/image/base_image.h"

namespace VuDav {

int BlitBaseImage(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest);
int BlitBaseImageRect(int srcX, int srcY, int width, int height, int destX, int destY,
                      BASEIMAGE* source, BASEIMAGE* dest);
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height);
int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha);
int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green,
                      int blue, int alpha);
int DrawCircleToBaseImage(BASEIMAGE* image, int centerX, int centerY, int radius, int red, int green,
                          int blue, int alpha, int fillFlag);
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha);
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha);
int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image);
int MirrorBaseImageHorizontally(BASEIMAGE* image);
int FlipBaseImageVertically(BASEIMAGE* image);
int HalfScaleBlt(const COLOR_FORMAT* format, void* destPixels, int destPitch, const void* srcPixels,
                 int srcPitch, int destX, int destY, int srcX, int srcY, int srcWidth, int srcHeight);

// What the screen colour helpers read of the graphics settings: whether a
// hardware back end draws, and the software screen's colour depth (16 gives
// R5G6B5, anything else X8R8G8B8). Graphics start-up keeps it current.
struct SCREEN_COLOR_SETTINGS {
    int HardwareDrawing;
    int SoftScreenColorDepth;
};
extern SCREEN_COLOR_SETTINGS ScreenColorSettings;

std::uint32_t PackScreenColor(int red, int green, int blue);
int GetColorComponents(std::uint32_t color, int* red, int* green, int* blue);
std::uint32_t PackColorRGBA(int red, int green, int blue, int alpha);

struct FLOAT4 {
    float x, y, z, w;
};
// Stores the four floats in order and returns the record (null stays null).
FLOAT4* SetFloat4(FLOAT4* record, float x, float y, float z, float w);

}  // namespace VuDav

// Saving a rectangle of the draw target, or of a graph, as an image file.
// File types: 0 BMP, 1 JPEG (quality and sampling flag), 2 PNG (zlib
// level), 3 DDS. Rectangles are x1, y1, x2, y2, right and bottom excluded.
//
// Each saver returns what the file writer returned, so a file that could
// not be written is reported (-1), never taken for saved. A rectangle
// that is empty, negative or reaches past the source fails with -1 and
// writes nothing; a file type outside 0-3 writes nothing and returns 0.
#pragma once

namespace VuDav {

enum : int {
    SAVE_FILE_TYPE_BMP = 0,
    SAVE_FILE_TYPE_JPEG = 1,
    SAVE_FILE_TYPE_PNG = 2,
    SAVE_FILE_TYPE_DDS = 3,
};

// Paths in the current char code unless the name ends in W.
int SaveDrawScreenToFile(int x1, int y1, int x2, int y2, const char* path, int fileType, int jpegQuality,
                         int jpegSamplingFlag, int pngLevel);
int SaveDrawScreenToFileW(int x1, int y1, int x2, int y2, const char16_t* path, int fileType, int jpegQuality,
                          int jpegSamplingFlag, int pngLevel);
int SaveDrawScreenToJPEG(int x1, int y1, int x2, int y2, const char* path, int quality, int samplingFlag);

// A whole hardware graph saved as DDS keeps all its mip levels and, for a
// cube map, all six faces; any other save writes face 0, level 0 of the
// rectangle.
int SaveGraphToFile(int graph, int x1, int y1, int x2, int y2, const char* path, int fileType, int jpegQuality,
                    int jpegSamplingFlag, int pngLevel);
int SaveGraphToFileW(int graph, int x1, int y1, int x2, int y2, const char16_t* path, int fileType, int jpegQuality,
                     int jpegSamplingFlag, int pngLevel);
// The runtime's screenshots.
int SaveGraphToPNG(int graph, int x1, int y1, int x2, int y2, const char* path, int pngLevel);

}  // namespace VuDav

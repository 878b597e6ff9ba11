// The pictures of a save: a 16-bit count, then one record per picture in
// ascending number, read and written through the save cursor
// (gSaveDataCursor). The writer writes the newest layout; the reader takes
// every layout from version 104 on, each later version adding its blocks at
// the end of the record. Reading into the live list (reload) brings images,
// text sizes and movie state back; erased pictures and pictures of screen
// captures do not survive a load. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/presentation/picture_state.h"

namespace runtime {

// The most pictures a save can carry: its count is read back as a signed
// 16-bit value.
inline constexpr std::int32_t kMaxSavedPictures = 32767;
// The longest text or name a record holds: its length, the zero byte
// included, is a signed 16-bit value.
inline constexpr std::size_t kMaxSavedPictureText = 32766;

// Appends one record at the cursor (in the counting pass only the position
// moves). A text longer than a record holds is cut at a character boundary
// and the cut written to the error log (once, in the filling pass).
void WritePictureSave(const Picture_State& picture);
// The count and every record of the list; a list longer than a save can
// carry writes its first kMaxSavedPictures pictures.
void WritePictureSection(const Picture_List& list);

// Reads the count and the records into `list`, in place of what it held
// (the caller clears it first, with or without the image cache). False for
// a negative count, for fewer than 2 bytes and for a count the bytes left
// cannot hold (those two set the cursor's overrun flag); records that run
// out of data set the flag and the section still reads. Erased records are dropped and the samples rebuilt.
bool ReadPictureSave(Picture_List& list, bool reload);
// One record; false (the overrun flag set) as soon as a value does not fit
// or the text length is below 1.
bool ReadPictureRecord(Picture_State& picture, bool reload);

// The fewest bytes a record of that save version can take.
std::int64_t MinimumPictureRecordBytes(std::int32_t version);

}  // namespace runtime

// The pictures on screen: one record per picture number, and the list that
// keeps them in ascending number with a small table of samples for the
// search. A record's graphs belong to the picture image cache
// (picture_images.h); a copy of a record shares them, and destroying a
// record deletes none. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/presentation/message_text.h"

namespace runtime {

// Command arguments that keep the current value: pattern, opacity, zoom
// and angle; a blend of 15; bit 24 of a packed colour.
inline constexpr std::int32_t kPictureKeepValue = -1000000;
inline constexpr std::int32_t kPictureKeepBlend = 15;
inline constexpr std::int32_t kPictureKeepColour = 0x1000000;

struct Picture_State {
    std::int32_t GraphHandle = 0;
    // GraphHandle when the latest show began; 0: the show starts fresh.
    std::int32_t PreviousGraphHandle = 0;
    Message_Text Text;
    std::vector<std::int32_t> PatternHandles;
    std::string LoadedName;
    std::string SourceName;
    double TargetX = 0, StartX = 0;
    double TargetY = 0, StartY = 0;
    std::int32_t TargetPattern = 1, StartPattern = 1;
    std::int32_t TargetOpacity = 0, StartOpacity = 0;
    std::int32_t TargetBlend = 0, StartBlend = 0;
    std::int32_t FramesLeft = 0;
    std::int32_t FramesTotal = 0;
    std::int32_t TargetAngle = 0, StartAngle = 0;
    std::int32_t CellWidth = 0, StartCellWidth = 0;
    std::int32_t CellHeight = 0, StartCellHeight = 0;
    double TargetZoomX = 100, StartZoomX = 100;
    double TargetZoomY = 100, StartZoomY = 100;
    std::array<std::int32_t, 3> TargetColour{};
    std::array<std::int32_t, 3> StartColour{};
    std::int32_t WrapOffsetX = 0, WrapOffsetY = 0;
    // The start corners get their values from the show that needs them; a
    // fresh record holds zeros there rather than leftovers.
    std::array<double, 4> TargetCornerX{}, StartCornerX{};
    std::array<double, 4> TargetCornerY{}, StartCornerY{};
    std::uint8_t CornerMode = 0;
    std::vector<std::vector<std::string>> QueuedStrings;
    std::vector<std::vector<std::int32_t>> QueuedInts;
    std::uint8_t IsStringPicture = 0;
    std::uint8_t IsFigure = 0;
    std::uint8_t MapLinked = 0;
    std::uint8_t TiledFrame = 0;
    std::int16_t TargetAnchor = 0, StartAnchor = 0;
    std::int32_t Number = -1;
    std::int32_t DivisionsX = 1, DivisionsY = 1;
    std::uint8_t EraseAtEnd = 0;
    std::uint8_t Erased = 0;
    std::uint8_t NoImage = 1;
    double DrawnLeft = -100, DrawnRight = -100, DrawnTop = -100, DrawnBottom = -100;
    std::array<double, 8> DrawnCorners{};
    std::int32_t FlashColour = 0, FlashFrames = 0, FlashLeft = 0;
    std::int32_t GlowColour = 0, GlowFrames = 0, GlowLeft = 0;
    std::int32_t ToneTarget = 0x646464, ToneStart = 0x646464, ToneFrames = 0, ToneLeft = 0;
    std::int32_t OffsetTargetX = 0, OffsetStartX = 0, OffsetTargetY = 0, OffsetStartY = 0, OffsetFrames = 0,
                 OffsetLeft = 0;
    std::int32_t ShakeAmplitudeX = 0, ShakeAmplitudeY = 0;
    std::int32_t ShakeSwings = 0, ShakePeriod = 0, ShakeCounter = 0;
    std::int32_t PointZoomTargetX = 0, PointZoomStartX = 0, PointZoomTargetY = 0, PointZoomStartY = 0;
    std::int32_t PointZoomTarget = 100, PointZoomStart = 100, PointZoomFrames = 0, PointZoomLeft = 0;
    std::int32_t BlinkColour = 0, BlinkPeriod = 0, BlinkCounter = 0, BlinkMode = 0;
    std::int32_t PulseZoomX = 0, PulseZoomY = 0, PulseCounter = 0, PulsePeriod = 0, PulsePause = 0;
    std::int32_t AnimFirst = 0, AnimLast = 0, AnimCountdown = 0, AnimInterval = 0, AnimMode = 0, AnimPattern = 0;
    std::int32_t OrbitTargetX = 0, OrbitStartX = 0, OrbitTargetY = 0, OrbitStartY = 0, OrbitFrames = 0,
                 OrbitLeft = 0;
    std::int32_t ZoomFactorTargetX = 100, ZoomFactorStartX = 100, ZoomFactorTargetY = 100, ZoomFactorStartY = 100,
                 ZoomFactorFrames = 0, ZoomFactorLeft = 0;
    std::int32_t ExtraAngleTarget = 0, ExtraAngleStart = 0, ExtraAngleFrames = 0, ExtraAngleLeft = 0;
    std::int32_t ExtraOpacityTarget = 0, ExtraOpacityStart = 0, ExtraOpacityFrames = 0, ExtraOpacityLeft = 0;
    std::array<std::int32_t, 4> ShownBy{-1, -1, -1, -1};
    std::array<std::int32_t, 4> MovedBy{-1, -1, -1, -1};
    // -1 none (frame or image), 0 rectangle, 1 line, 2 ellipse, 3 triangle,
    // 4 and 5 horizontal and vertical gradients.
    std::int32_t ShapeKind = -1;
    std::int32_t ShapeParam = -1;
    std::int32_t ShapeFill = 1;
    std::int32_t NearestFilter = 0;
    std::int32_t MovieTime = -1;
    std::int32_t MoviePlaying = -1;
    std::int32_t MovieLoop = 0;
    // What a freshly loaded movie holds, so a save of a still picture
    // writes the same values every time.
    std::int32_t MovieVolume = 100;
    std::int32_t MovieSpeed = 100;
    std::int32_t MovieRestore = 0;
    std::uint8_t ZoomFactorActive = 0, ExtraActive = 0, OrbitActive = 0;
    std::vector<std::vector<std::int32_t>> FilterRecords;
    std::int32_t FilterGraphHandle = -1;
    std::int32_t UnfilteredGraphHandle = -1;
    std::vector<std::int32_t> UnfilteredPatternHandles;
    std::int32_t UseScreenMask = 0;
    // 2 the screen capture, 1 the map capture; -1 or 0 none.
    std::int32_t ScreenshotSource = 0;
    std::int32_t CutOn = 0, CutX = 0, CutWidth = 0, CutY = 0, CutHeight = 0;
    std::int32_t ImageWidth = 0, ImageHeight = 0;
    std::int32_t IsMovie = 0;
    std::int32_t LastDrawnOpacity = -1;

    Picture_State() { Text.Construct(); }
    // Member-wise: a copy shares the graphs of its source.
    Picture_State(const Picture_State&) = default;
    Picture_State(Picture_State&&) noexcept = default;
    Picture_State& operator=(const Picture_State&) = default;
    Picture_State& operator=(Picture_State&&) noexcept = default;
    ~Picture_State() = default;

    // Frees the strings, vectors and the text; deletes no graph.
    void Destroy();
};

struct Picture_List {
    static constexpr int kSampleCount = 31;

    std::vector<Picture_State> Pictures;  // ascending Number, each at most once
    std::int32_t SampleCount = 0;
    std::array<std::int32_t, kSampleCount> Samples{};
    std::int32_t LastIndex = 0;

    // The position of the first record whose number is not below `number`
    // (the list size when there is none).
    std::size_t FindPictureIndex(std::int32_t number) const;
    void RebuildSamples();
    // Empties the list. With `clearCache` the picture image cache goes too,
    // and each picture's private filter copy, which nothing else frees; a
    // snapshot's list shares those handles with the live list and is
    // cleared without it.
    void Clear(bool clearCache);
    void Destroy() { Clear(false); }
};

// The live list.
extern Picture_List PictureList;

// The text a string picture shows, else its file name, for the picture of
// that number; "<<NotFound>>" when no picture has it.
std::string GetPictureFileNameText(std::int32_t number);

}  // namespace runtime

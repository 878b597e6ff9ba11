/*
 * Checks that character and player records written by WriteCharacterSave and WritePlayerSave read
 * back through ReadCharacterSave and ReadPlayerSave at each save format version the reader
 * distinguishes. Written runs a writer twice through the global gSaveDataCursor, a counting pass
 * then a writing pass. AttachForReading points the same cursor at the bytes with a chosen version,
 * text encoding and length. Fields an older version lacks must keep the reader's prior values.
 * Truncated records must fail with overrun set, and corrupted counts must fail without large
 * allocations.
 */
#include "runtime/map/character_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "map_test_util.h"
#include "test_support/allocation_probe.h"

namespace {

using namespace runtime;

using CharacterSaveTest = map_test::MapTest;

// Both passes must end at the same position, so a writer that counts a different size than it
// writes fails here. The image from the second pass is returned.
template <typename Write>
std::vector<std::uint8_t> Written(Write write) {
    SaveDataCursor& cursor = gSaveDataCursor;
    cursor.BeginPass(true);
    write();
    const std::int32_t counted = cursor.position;
    cursor.BeginPass(false);
    write();
    EXPECT_EQ(cursor.position, counted);
    return cursor.image;
}

// length caps the bytes the cursor sees, SIZE_MAX meaning all of them. utf8 false marks the save
// as using the game's code page.
void AttachForReading(const std::vector<std::uint8_t>& bytes, std::int32_t version, bool utf8 = true,
                      std::size_t length = SIZE_MAX) {
    SaveDataCursor& cursor = gSaveDataCursor;
    cursor.Attach(bytes.data(), static_cast<std::int32_t>(std::min(length, bytes.size())));
    cursor.formatVersion = static_cast<std::int16_t>(version);
    cursor.utf8 = utf8;
}

// savedValues ends with 0x5A5A5A5A so the hostile-count test can find that vector in the written
// bytes.
Game_Character Saved() {
    Game_Character c;
    c.id = 7;
    c.x = 11;
    c.y = 4;
    c.height = 6;
    c.erased = 1;
    c.tileGraphic = 35;
    SetCharacterGraphic(c, "heroTX.png");
    c.opacity = 120;
    c.blendMode = 2;
    c.direction = 6;
    c.pattern = 0;
    c.forcedRoute = 1;
    c.through = 1;
    c.route.settings[0] = 1;
    c.route.commands.push_back({3, {1, 2}, "step"});
    c.savedRoute.settings[5] = 4;
    c.moveType = 2;
    c.moveSpeed = 5;
    c.moveFrequency = 1;
    c.animationSpeed = 4;
    c.routeIndex = 1;
    c.savedRouteIndex = 2;
    c.directionFixed = 1;
    c.drawAbove = 1;
    c.facingForEvent = 1;
    c.savedValues = {9, -9, 0x5A5A5A5A};
    c.walkAnimation = 0;
    c.stepAnimation = 1;
    c.blinkColour = 0xFF00;
    c.blinkPeriod = 30;
    c.blinkPhase = 3;
    c.blinkMode = 1;
    c.stepSize = 2;
    c.opacityOffsetTarget = -50;
    c.opacityOffsetFrames = 20;
    c.opacityOffsetLeft = 8;
    c.overlayNames = {"", "ovl.png"};
    c.fixedPattern = 3;
    c.maskMode = 1;
    c.subX = 5;
    c.subY = 7;
    c.animateInPlace = 1;
    c.restPattern = 2;
    c.pageDirection = 8;
    return c;
}

// A character whose values differ from Saved()'s wherever an older record
// has nothing to give.
Game_Character Current() {
    Game_Character c;
    c.walkAnimation = 1;
    c.stepAnimation = 0;
    c.blinkColour = 1;
    c.stepSize = 1;
    c.opacityOffsetTarget = 99;
    c.overlayNames = {"old.png"};
    c.fixedPattern = 9;
    c.subX = 1;
    c.animateInPlace = 0;
    c.restPattern = 1;
    c.pageDirection = 2;
    return c;
}

// Each listed version is a gate or the one just below it: 112, 115, 120, 133, 138, 139 and 140.
// The record is read into Current(), so a field the version lacks must come out as Current()'s
// value and a field it carries as Saved()'s.
TEST_F(CharacterSaveTest, RecordsRoundTripAtEveryVersionGate) {
    const Game_Character saved = Saved();
    const Game_Character current = Current();
    for (std::int32_t version : {100, 111, 112, 114, 115, 119, 120, 132, 133, 137, 138, 139, 140}) {
        SCOPED_TRACE(version);
        const auto bytes = Written([&] { WriteCharacterSave(saved, version); });
        AttachForReading(bytes, version);
        Game_Character read = Current();
        ASSERT_TRUE(ReadCharacterSave(read));
        // The reader must consume exactly the bytes written, no more and no fewer, so that a
        // following record lines up.
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(read.id, 7);
        EXPECT_EQ(read.x, 11);
        EXPECT_EQ(read.y, 4);
        EXPECT_EQ(read.height, 6);
        EXPECT_EQ(read.erased, 1);
        EXPECT_EQ(read.tileGraphic, 35);
        EXPECT_EQ(read.graphicName, "heroTX.png");
        // graphicKind is never set by hand in Saved(). It follows from the name given to
        // SetCharacterGraphic and must survive the round trip.
        EXPECT_EQ(read.graphicKind, 2);
        EXPECT_EQ(read.opacity, 120);
        EXPECT_EQ(read.blendMode, 2);
        EXPECT_EQ(read.direction, 6);
        EXPECT_EQ(read.pattern, 0);
        EXPECT_EQ(read.forcedRoute, 1);
        EXPECT_EQ(read.through, 1);
        ASSERT_EQ(read.route.commands.size(), 1u);
        EXPECT_EQ(read.route.commands[0].arguments, (std::vector<std::int32_t>{1, 2}));
        EXPECT_EQ(read.route.settings[0], 1);
        EXPECT_EQ(read.savedRoute.settings[5], 4);
        EXPECT_EQ(read.moveType, 2);
        EXPECT_EQ(read.moveSpeed, 5);
        EXPECT_EQ(read.moveFrequency, 1);
        EXPECT_EQ(read.animationSpeed, 4);
        EXPECT_EQ(read.routeIndex, 1);
        EXPECT_EQ(read.savedRouteIndex, 2);
        EXPECT_EQ(read.facingForEvent, 1);
        EXPECT_EQ(read.savedValues, saved.savedValues);
        const Game_Character& from112 = version >= 112 ? saved : current;
        EXPECT_EQ(read.walkAnimation, from112.walkAnimation);
        EXPECT_EQ(read.stepAnimation, from112.stepAnimation);
        EXPECT_EQ(read.blinkColour, (version >= 115 ? saved : current).blinkColour);
        EXPECT_EQ(read.stepSize, (version >= 120 ? saved : current).stepSize);
        EXPECT_EQ(read.opacityOffsetTarget, (version >= 133 ? saved : current).opacityOffsetTarget);
        const Game_Character& from138 = version >= 138 ? saved : current;
        EXPECT_EQ(read.overlayNames, from138.overlayNames);
        EXPECT_EQ(read.fixedPattern, from138.fixedPattern);
        EXPECT_EQ(read.subX, from138.subX);
        EXPECT_EQ(read.animateInPlace, (version >= 139 ? saved : current).animateInPlace);
        EXPECT_EQ(read.restPattern, (version >= 140 ? saved : current).restPattern);
        EXPECT_EQ(read.pageDirection, (version >= 140 ? saved : current).pageDirection);
        // The drawn position: the cell, plus the sub-cell offset once saves carry it.
        EXPECT_EQ(read.pixelX, 64 * 11 + (version >= 138 ? 4 * 5 : 0));
        EXPECT_EQ(read.pixelY, 64 * 4 + (version >= 138 ? 4 * 7 : 0));
    }
}

TEST_F(CharacterSaveTest, NamesAndOverlaysAsTheyAreRead) {
    Game_Character saved;
    SetCharacterGraphic(saved, "ghost$.png");
    // An empty first overlay followed by empty slots: setting slot 1 drops
    // the slots after it while the rest are still to be read.
    saved.overlayNames = {"", "", ""};
    // Reading this record turns the three empty overlay slots into an empty list and sets
    // graphicChanged. The '$' name reads back with graphicKind -1.
    const auto bytes = Written([&] { WriteCharacterSave(saved); });
    AttachForReading(bytes, 140);
    Game_Character read;
    ASSERT_TRUE(ReadCharacterSave(read));
    EXPECT_EQ(read.graphicKind, -1);
    EXPECT_TRUE(read.overlayNames.empty());
    EXPECT_EQ(read.graphicChanged, 1);

    // A name longer than its 16-bit length can carry is cut where the count
    // ends, so the record stays whole; one holding a zero (a text-code
    // marker's payload) is kept whole.
    for (const std::string& name : {std::string(70000, 'a'), std::string("ab\0cd.png", 9)}) {
        Game_Character odd;
        odd.graphicName = name;
        odd.savedValues = {77};
        const auto oddBytes = Written([&] { WriteCharacterSave(odd); });
        AttachForReading(oddBytes, 140);
        // read is reused from the previous check; each read overwrites the name and saved values
        // being checked.
        ASSERT_TRUE(ReadCharacterSave(read));
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(oddBytes.size()));
        EXPECT_EQ(read.graphicName, name.substr(0, 65534));
        EXPECT_EQ(read.savedValues, (std::vector<std::int32_t>{77}));
    }

    // A save in the game's code page: the name is converted.
    Game_Character coded;
    coded.graphicName = "\x83\x65.png";  // テ in Shift-JIS
    const auto codedBytes = Written([&] { WriteCharacterSave(coded); });
    AttachForReading(codedBytes, 140, false);
    ASSERT_TRUE(ReadCharacterSave(read));
    // The two code-page bytes become the three UTF-8 bytes shown, and the rest of the name is
    // unchanged.
    EXPECT_EQ(read.graphicName, "\xE3\x83\x86.png");
}

// party[2] is the only member given values. trail and pixelHistoryX carry 0x6B6B6B6B and
// 0x7C7C7C7C as markers that the hostile-count test searches for.
Game_Player SavedPlayer() {
    Game_Player player;
    static_cast<Game_Character&>(player) = Saved();
    player.party.resize(3);
    player.party[2].id = -5;
    player.party[2].savedValues = {1};
    player.followersHeld = 1;
    player.trailChanged = 1;
    player.trail = {2, 4, 0x6B6B6B6B};
    player.pixelHistoryX = {0x7C7C7C7C, 2};
    player.pixelHistoryY = {3, 4};
    return player;
}

TEST_F(CharacterSaveTest, PlayerRecordsKeepTheirPartyTrailAndHistory) {
    const Game_Player saved = SavedPlayer();
    // 137, 138 and 140 bracket the gate at 138. Below it the pixel history is not in the record,
    // so the preset {42} and {43} must survive.
    for (std::int32_t version : {137, 138, 140}) {
        SCOPED_TRACE(version);
        const auto bytes = Written([&] { WritePlayerSave(saved, version); });
        AttachForReading(bytes, version);
        Game_Player read;
        read.pixelHistoryX = {42};
        read.pixelHistoryY = {43};
        ASSERT_TRUE(ReadPlayerSave(read));
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
        ASSERT_EQ(read.party.size(), 3u);
        EXPECT_EQ(read.party[2].id, -5);
        EXPECT_EQ(read.party[2].savedValues, (std::vector<std::int32_t>{1}));
        EXPECT_EQ(read.followersHeld, 1);
        EXPECT_EQ(read.trailChanged, 1);
        EXPECT_EQ(read.trail, saved.trail);
        EXPECT_EQ(read.pixelHistoryX, version >= 138 ? saved.pixelHistoryX : std::vector<std::int32_t>{42});
        EXPECT_EQ(read.pixelHistoryY, version >= 138 ? saved.pixelHistoryY : std::vector<std::int32_t>{43});
    }
}

TEST_F(CharacterSaveTest, RecordsCutAnywhereAreRefused) {
    const Game_Player saved = SavedPlayer();
    for (std::int32_t version : {111, 140}) {
        const auto bytes = Written([&] { WritePlayerSave(saved, version); });
        // Every proper prefix of the record, from empty to one byte short, is offered. Each must
        // fail and leave overrun set.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            AttachForReading(bytes, version, true, length);
            Game_Player read;
            EXPECT_FALSE(ReadPlayerSave(read)) << version << " cut at " << length;
            EXPECT_TRUE(gSaveDataCursor.overrun) << version << " cut at " << length;
        }
    }
}

// Returns the byte offset of the pattern's first occurrence, or bytes.size() when it is absent.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const void* pattern, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(pattern);
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), p, p + size) - bytes.begin());
}

// Each entry finds a count field by counting back from a marker. Saved values and the trail have
// two 4-byte elements before their marker, plus the 4-byte count. The history marker is the first
// element. The party count follows the player's own character record, whose size ownRecord gives.
TEST_F(CharacterSaveTest, HostileCountsAreRefusedWithoutLargeAllocations) {
    const Game_Player saved = SavedPlayer();
    const auto bytes = Written([&] { WritePlayerSave(saved); });
    const auto ownRecord = Written([&] { WriteCharacterSave(saved); });
    const std::int32_t values = 0x5A5A5A5A, trail = 0x6B6B6B6B, history = 0x7C7C7C7C;
    struct Count {
        const char* what;
        std::size_t offset, width;
    } counts[] = {
        {"saved values", Find(bytes, &values, 4) - 2 * 4 - 4, 4},
        {"party", ownRecord.size(), 4},
        {"trail", Find(bytes, &trail, 4) - 2 * 4 - 4, 4},
        {"history", Find(bytes, &history, 4) - 4, 4},
        {"overlays", Find(bytes, "ovl.png", 7) - 2 - 2 - 2 - 1, 2},
    };
    for (const Count& count : counts) {
        ASSERT_LT(count.offset, bytes.size()) << count.what;
        for (std::int32_t hostile : {0x7FFFFFFF, -1, 0x10000}) {
            std::vector<std::uint8_t> bad = bytes;
            // A 2-byte field cannot hold 0x7FFFFFFF or 0x10000, so those become 0x7FFF, the
            // largest positive 16-bit count.
            if (count.width == 2 && hostile > 0x7FFF) hostile = 0x7FFF;
            std::memcpy(bad.data() + count.offset, &hostile, count.width);
            AttachForReading(bad, 140);
            Game_Player read;
            bool result = true;
            // The largest single allocation during the read must stay under 64 KiB, checked only
            // where the probe can measure. The reader must not size a container from a bad count
            // before the data runs out.
            const std::size_t largest = test_support::AllocationProbe::LargestDuring([&] { result = ReadPlayerSave(read); });
            EXPECT_FALSE(result) << count.what << " " << hostile;
            EXPECT_TRUE(gSaveDataCursor.overrun) << count.what << " " << hostile;
            if (test_support::AllocationProbe::Available()) {
                EXPECT_LT(largest, 64u * 1024) << count.what;
            }
        }
    }
}

}  // namespace

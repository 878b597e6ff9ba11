/*
 * Tests reading and writing event commands and move routes. ReadEventCommand and
 * ReadMoveRoute(route, false) read the data-file image and set gDataFileReader.failed on bad
 * input. ReadMoveRoute(route, true) reads the save form from gSaveDataCursor after Attach and sets
 * overrun instead. WriteMoveRoute writes through gSaveDataCursor in two passes: after
 * BeginPass(true) it only advances position, after BeginPass(false) it fills image, and the two
 * sizes must match. Input bytes come from the writers library.
 */
#include "runtime/data/event_command.h"

#include <gtest/gtest.h>

#include "runtime/data/data_file.h"
#include "runtime/data/save_cursor.h"
#include "test_support/runtime_globals.h"
#include "writers/game_data_writer.h"

namespace {

using namespace runtime;

using EndCommandListTest = test_support::RuntimeTest;
using EventCommandMoves = test_support::RuntimeTest;

// Encodes one whole command with DataWriter, the form ReadEventCommand reads.
std::vector<std::uint8_t> CommandBytes(const writers::EventCommand& command) {
    writers::DataWriter out;
    writers::WriteEventCommand(out, command);
    return out.Take();
}

// Encodes a route alone with ByteWriter, the form ReadMoveRoute(route, false) reads.
std::vector<std::uint8_t> RouteBytes(const writers::MoveRoute& route) {
    writers::ByteWriter out;
    writers::WriteMoveRoute(out, route);
    return out.Take();
}

class EventCommandTest : public test_support::RuntimeTest {
protected:
    // Image sets the UTF-8 flag again after each new image, so texts are read as UTF-8 there too.
    void SetUp() override { gDataFileReader.utf8 = 1; }
    void Image(std::vector<std::uint8_t> bytes) {
        SetDataFileImage(std::move(bytes));
        gDataFileReader.utf8 = 1;
    }
};

TEST_F(EventCommandTest, CommandRoundTrip) {
    writers::EventCommand written;
    // 0x7FFFFFFF checks that the top of the int32 range survives the round trip.
    written.arguments = {201, -5, 0x7FFFFFFF};
    written.indent = 3;
    written.texts = {"", "\xE3\x81\x82 text", "x"};
    written.hasRoute = true;
    written.route.settings[5] = 4;
    written.route.commands = {{7, {1, 2}, "abc"}, {0, {}, ""}};
    Image(CommandBytes(written));
    Data_EventCommand command;
    ASSERT_TRUE(ReadEventCommand(command));
    EXPECT_EQ(command.arguments, written.arguments);
    EXPECT_EQ(command.indent, 3);
    EXPECT_EQ(command.texts, written.texts);
    ASSERT_EQ(command.route.size(), 1u);
    EXPECT_EQ(command.route[0].settings[5], 4);
    ASSERT_EQ(command.route[0].commands.size(), 2u);
    EXPECT_EQ(command.route[0].commands[0].code, 7);
    EXPECT_EQ(command.route[0].commands[0].arguments, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(command.route[0].commands[0].text, "abc");
    EXPECT_EQ(command.route[0].commands[1].text, "");
    // The reader must stop exactly at the end of the image, with nothing left unread.
    EXPECT_EQ(gDataFileReader.position, static_cast<std::int32_t>(gDataFileReader.image.size()));
}

TEST_F(EventCommandTest, NoArgumentsAndNoRouteFlag) {
    writers::EventCommand written;
    written.arguments.clear();
    Image(CommandBytes(written));
    Data_EventCommand command;
    command.route.assign(1, Data_MoveRoute());  // kept: the flag byte is 0
    ASSERT_TRUE(ReadEventCommand(command));
    EXPECT_TRUE(command.arguments.empty());
    EXPECT_EQ(command.route.size(), 1u);
}

TEST_F(EventCommandTest, CountBytesOf128AndMoreAreRefused) {
    // Counts of 0x80 and 0xFF are refused even with 2048 zero bytes after them, so the refusal
    // comes from the value itself and not from running out of data.
    for (std::uint8_t count : {0x80, 0xFF}) {
        // As argument count, then as text count.
        for (int which = 0; which < 2; ++which) {
            writers::ByteWriter out;
            if (which == 0) {
                out.U8(count);
            } else {
                // Here a zero argument count and one more zero byte come before the text count.
                out.U8(0);
                out.U8(0);
                out.U8(count);
            }
            out.Zeros(2048);
            Image(out.Take());
            Data_EventCommand command;
            EXPECT_FALSE(ReadEventCommand(command)) << int(count) << " " << which;
            EXPECT_TRUE(gDataFileReader.failed);
        }
    }
}

TEST_F(EventCommandTest, RouteSettingsInFileOrder) {
    // Six setting bytes, then an int32 command count of 0. The reader moves the fourth stored byte
    // to settings[0] and shifts the first three up by one, so stored 10, 11, 12, 13 become 13, 10,
    // 11, 12. WriteMoveRoute undoes this and gives back the same bytes.
    const std::vector<std::uint8_t> stored = {10, 11, 12, 13, 14, 15, 0, 0, 0, 0};
    Image(stored);
    Data_MoveRoute route;
    ASSERT_TRUE(ReadMoveRoute(route, false));
    const std::uint8_t expected[6] = {13, 10, 11, 12, 14, 15};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(route.settings[k], expected[k]) << k;
    gSaveDataCursor.BeginPass(false);
    WriteMoveRoute(route);
    EXPECT_EQ(gSaveDataCursor.image, stored);
}

TEST_F(EventCommandTest, RouteLimitOf65536Commands) {
    // 65536 commands is the largest count accepted; 65537 fails in both the file form and the save
    // form.
    for (std::int32_t count : {65536, 65537}) {
        writers::MoveRoute written;
        written.commands.assign(static_cast<std::size_t>(count), writers::MoveCommand{1, {}, ""});
        const std::vector<std::uint8_t> bytes = RouteBytes(written);
        Image(bytes);
        Data_MoveRoute route;
        EXPECT_EQ(ReadMoveRoute(route, false), count == 65536) << count;
        EXPECT_EQ(gDataFileReader.failed, count != 65536);
        if (count == 65536) {
            EXPECT_EQ(route.commands.size(), 65536u);
        }

        // The file-form bytes also parse as a save image, where 65537 sets overrun instead of
        // failed.
        gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        Data_MoveRoute saved;
        EXPECT_EQ(ReadMoveRoute(saved, true), count == 65536) << count;
        EXPECT_EQ(gSaveDataCursor.overrun, count != 65536);
    }
}

TEST_F(EventCommandTest, SaveFormRoundTripAndCutTexts) {
    struct Case {
        std::size_t textBytes;
        std::size_t readBack;
    };
    // Texts of 255 bytes or more come back cut to 254 bytes, and shorter ones come back whole.
    const Case cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 254}, {300, 254}};
    for (const Case& c : cases) {
        Data_MoveRoute route;
        route.settings[0] = 9;
        route.commands.resize(2);
        route.commands[0].code = 3;
        route.commands[0].arguments = {-1, 5};
        route.commands[0].text.assign(c.textBytes, 'q');
        route.commands[1].code = 4;
        // Measure first, then write: the write must end at the measured position, and the image
        // size must equal it.
        gSaveDataCursor.BeginPass(true);
        WriteMoveRoute(route);
        const std::int32_t measured = gSaveDataCursor.position;
        gSaveDataCursor.BeginPass(false);
        WriteMoveRoute(route);
        EXPECT_EQ(measured, gSaveDataCursor.position);
        EXPECT_EQ(gSaveDataCursor.image.size(), static_cast<std::size_t>(measured));

        const std::vector<std::uint8_t> image = gSaveDataCursor.image;
        // The image is copied out first because reading goes through the same gSaveDataCursor.
        gSaveDataCursor.Attach(image.data(), static_cast<std::int32_t>(image.size()));
        Data_MoveRoute back;
        ASSERT_TRUE(ReadMoveRoute(back, true));
        EXPECT_FALSE(gSaveDataCursor.overrun);
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(image.size()));
        ASSERT_EQ(back.commands.size(), 2u);
        EXPECT_EQ(back.settings[0], 9);
        EXPECT_EQ(back.commands[0].arguments, route.commands[0].arguments);
        EXPECT_EQ(back.commands[0].text, std::string(c.readBack, 'q')) << c.textBytes;
        EXPECT_EQ(back.commands[1].code, 4);
    }
}

TEST_F(EventCommandTest, ShortSaveImagesFailCleanly) {
    Data_MoveRoute route;
    route.commands.resize(3);
    route.commands[1].arguments = {1, 2, 3};
    route.commands[2].text = "hello";
    gSaveDataCursor.BeginPass(false);
    WriteMoveRoute(route);
    const std::vector<std::uint8_t> whole = gSaveDataCursor.image;
    // Every shorter prefix of a valid save image must end with overrun set, whatever ReadMoveRoute
    // returns.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        gSaveDataCursor.Attach(part.data(), static_cast<std::int32_t>(part.size()));
        Data_MoveRoute back;
        ReadMoveRoute(back, true);
        EXPECT_TRUE(gSaveDataCursor.overrun) << cut;
    }
    // A count the image cannot hold sizes nothing.
    const std::vector<std::uint8_t> huge = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    // Six settings and a count of 65535 with no command bytes after them: the read fails and
    // commands stays empty.
    gSaveDataCursor.Attach(huge.data(), static_cast<std::int32_t>(huge.size()));
    Data_MoveRoute back;
    EXPECT_FALSE(ReadMoveRoute(back, true));
    EXPECT_TRUE(back.commands.empty());
}

TEST_F(EventCommandTest, ShortFilesAndHostileCountsFailCleanly) {
    writers::EventCommand written;
    written.arguments = {1, 2};
    written.texts = {"abc"};
    written.hasRoute = true;
    written.route.commands = {{1, {7}, "t"}};
    const std::vector<std::uint8_t> whole = CommandBytes(written);
    // Every truncation of a valid command, down to zero bytes, must fail.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Image(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        Data_EventCommand command;
        EXPECT_FALSE(ReadEventCommand(command)) << cut;
    }
    // Move-command counts past the end, negative and huge.
    for (std::int32_t count : {3, -1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000)}) {
        // Six setting bytes, the count, then one stray byte. Every count fails and leaves commands
        // empty, including 0x80000000 read as a negative int32.
        writers::ByteWriter out;
        out.Zeros(6);
        out.I32(count);
        out.U8(1);
        Image(out.Take());
        Data_MoveRoute route;
        EXPECT_FALSE(ReadMoveRoute(route, false)) << count;
        EXPECT_TRUE(route.commands.empty());
    }
}

TEST_F(EndCommandListTest, EveryListEndsWithCodeMinusOne) {
    std::vector<Data_EventCommand> empty;
    // EndCommandList works on the last command. An empty list gets a new command with arguments
    // {-1}, an empty argument list becomes {-1}, and otherwise only argument 0 is replaced, so
    // {150, 4} becomes {-1, 4}.
    EndCommandList(empty);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].arguments, std::vector<std::int32_t>{-1});

    std::vector<Data_EventCommand> noArguments(2);
    noArguments[1].arguments.clear();
    EndCommandList(noArguments);
    EXPECT_EQ(noArguments[1].arguments, std::vector<std::int32_t>{-1});

    std::vector<Data_EventCommand> some(1);
    some[0].arguments = {150, 4};
    EndCommandList(some);
    EXPECT_EQ(some[0].arguments, (std::vector<std::int32_t>{-1, 4}));
}

TEST_F(EventCommandMoves, MovesLeaveTheSourceEmpty) {
    Data_EventCommand command;
    command.arguments = {1, 2};
    command.indent = 5;
    command.texts = {"a"};
    command.route.resize(1);
    // Besides copying every field, the move must empty the source's vectors, which the checks
    // below look at on the source itself.
    Data_EventCommand moved = MoveConstructEventCommand(command);
    EXPECT_EQ(moved.arguments, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(moved.indent, 5);
    EXPECT_EQ(moved.texts.size(), 1u);
    EXPECT_EQ(moved.route.size(), 1u);
    EXPECT_TRUE(command.arguments.empty());
    EXPECT_TRUE(command.texts.empty());
    EXPECT_TRUE(command.route.empty());
}

}  // namespace

// The Live2D framework's string, JSON values and shared objects.
#include <gtest/gtest.h>

#include <string>

#include "vudav/base/charcode.h"
#include "vudav/live2d/live2d_internal.h"

namespace {

using namespace VuDav;

// Fixture for tests that read Live2DFrameworkStatics: the shared JSON values are created before
// each test and released after it.
class Live2DStatics : public ::testing::Test {
protected:
    void SetUp() override { CreateJsonStaticValues(); }
    void TearDown() override { ReleaseJsonStaticValues(); }
};

TEST(Live2DString, ShortTextsStayInlineAndLongOnesGoToTheHeap) {
    // 62 characters are the most that stay in the inline buffer; a 63rd moves the text into a heap
    // block.
    const std::string t62(62, 'x'), t63(63, 'y');
    D_csmString a(t62.c_str()), b(t63.c_str());
    EXPECT_FALSE(a.IsOnHeap());
    EXPECT_TRUE(b.IsOnHeap());
    EXPECT_EQ(a.GetLength(), 62);
    EXPECT_EQ(b.GetLength(), 63);
    EXPECT_EQ(std::string(b.GetRawText()), t63);
}

TEST(Live2DString, HashesFollowTheirRule) {
    struct Case {
        const char* text;
        int hash;
    };
    // Worked example: "ab" hashes to 97 + 98 × 31 = 3135, and the empty text hashes to 0.
    for (const Case& c : {Case{"", 0}, Case{"a", 97}, Case{"ab", 97 + 98 * 31}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(D_csmString(c.text).GetHash(), c.hash);
    }
    // Bytes are signed, and -1 is stored as -2.
    const char high[] = {static_cast<char>(0xFF), 0};
    // The static helper and the member give the same value, so GetHash agrees with ComputeHash
    // over the same bytes.
    EXPECT_EQ(D_csmString::ComputeHash(high, 1), -2);
    EXPECT_EQ(D_csmString(high).GetHash(), -2);
}

TEST(Live2DString, CopiesOfLongTextsOwnTheirBlocks) {
    const std::string long_text(200, 'q');
    D_csmString original(long_text.c_str());
    {
        // Both the copy constructor and copy assignment are exercised; a different raw pointer
        // shows the copy has its own block rather than sharing the original's.
        D_csmString copy(original);
        D_csmString assigned;
        assigned = original;
        EXPECT_NE(copy.GetRawText(), original.GetRawText());
        EXPECT_TRUE(copy.Equals(original));
        EXPECT_TRUE(assigned.Equals(long_text.c_str()));
    }
    // The copies are gone; the original's text is still whole.
    EXPECT_EQ(std::string(original.GetRawText()), long_text);
}

TEST(Live2DString, ConvertsIntoShiftJisAndUtf16) {
    // The narrow conversions below follow the character code set here, so the expected narrow
    // bytes depend on this call.
    SetCharCharcode(CHARCODE_SHIFTJIS);
    D_csmString s("\xe3\x81\x82\xe3\x81\x84");
    const char* narrow = s.ConvertToCharCode();
    EXPECT_EQ(std::string(narrow), std::string("\x82\xa0\x82\xa2"));
    EXPECT_EQ(std::u16string(s.ConvertToWideCharCode()), u"あい");
    // Long texts convert into heap blocks.
    std::string many;
    // 100 three-byte UTF-8 characters make 300 bytes, past the inline limit; they convert into 200
    // narrow bytes and 100 UTF-16 units.
    for (int i = 0; i < 100; ++i) many += "\xe3\x81\x82";
    D_csmString l(many.c_str());
    EXPECT_EQ(std::string(l.ConvertToCharCode()).size(), 200u);
    EXPECT_EQ(std::u16string(l.ConvertToWideCharCode()).size(), 100u);
}

// Broken UTF-8 converts to what can be read, never past the text.
TEST(Live2DString, BrokenUtf8ConvertsSafely) {
    SetCharCharcode(CHARCODE_SHIFTJIS);
    // Each text is malformed UTF-8 in a different way; the conversions must still return a buffer,
    // and Equals shows the stored bytes stay as they were.
    for (const char* text : {"\xE3\x81", "a\xFF\xFE" "b", "\xC0\x80", "\xF4\x90\x80\x80z", "\x80\x80\x80"}) {
        D_csmString s(text);
        EXPECT_NE(s.ConvertToCharCode(), nullptr);
        EXPECT_NE(s.ConvertToWideCharCode(), nullptr);
        EXPECT_TRUE(s.Equals(text));
    }
    // 300 lead bytes with no continuation bytes, long enough to take the heap path.
    std::string longBroken(300, '\xE3');
    D_csmString l(longBroken.c_str());
    EXPECT_NE(l.ConvertToCharCode(), nullptr);
    EXPECT_NE(l.ConvertToWideCharCode(), nullptr);
}

TEST(Live2DString, CompareNeedsEqualLengthsAndBytes) {
    D_csmString s("abc");
    EXPECT_TRUE(s.Equals("abc"));
    EXPECT_FALSE(s.Equals("abd"));
    // A prefix fails because the lengths differ, even though the bytes the two share agree.
    EXPECT_FALSE(s.Equals("ab"));
    EXPECT_FALSE(s.Equals(D_csmString("abcd")));
}

// What every slot answers, class by class.
TEST_F(Live2DStatics, EverySlotAnswersAsItsClassSays) {
    const LIVE2D_FRAMEWORK_STATICS& st = Live2DFrameworkStatics;
    // CreateJsonStaticValues in the fixture must have filled every shared slot, or the rows below
    // would dereference null.
    ASSERT_TRUE(st.TrueValue && st.FalseValue && st.ErrorValue && st.NullValue && st.EmptyVector);
    D_JsonString plain(D_csmString("text"));
    struct Row {
        D_JsonValue* value;
        const char* text;
        bool isError, isNull, isBool, isString, isStatic, asBool;
    };
    // The error value answers both IsError and IsString, and the plain string is the only row that
    // is not static.
    const Row rows[] = {
        {st.TrueValue, "true", false, false, true, false, true, true},
        {st.FalseValue, "false", false, false, true, false, true, false},
        {&plain, "text", false, false, false, true, false, true},
        {st.ErrorValue, "ERROR", true, false, false, true, true, true},
        {st.NullValue, "D_JsonNullValue", false, true, false, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        D_JsonValue* v = r.value;
        EXPECT_STREQ(v->AsRawText(), r.text);
        EXPECT_STREQ(v->AsTextInCharCode(), r.text);
        // None of these values holds a number, so AsInt and AsFloat return the default passed in,
        // and both lookups echo their argument.
        EXPECT_EQ(v->AsInt(7), 7);
        EXPECT_EQ(v->AsFloat(2.5f), 2.5f);
        // Asked with a default of true, only FalseValue answers false.
        EXPECT_EQ(v->AsBool(true), r.asBool);
        EXPECT_EQ(v->GetSize(), 0);
        EXPECT_EQ(v->LookupIndex(5), 5);
        EXPECT_EQ(v->LookupKey(6), 6);
        // Every value hands out the one shared EmptyVector, compared here by address.
        EXPECT_EQ(v->GetKeys(), st.EmptyVector);
        EXPECT_EQ(v->IsError(), r.isError);
        EXPECT_EQ(v->IsNull(), r.isNull);
        EXPECT_EQ(v->IsBool(), r.isBool);
        EXPECT_FALSE(v->IsNumber());
        EXPECT_EQ(v->IsString(), r.isString);
        EXPECT_FALSE(v->IsArray());
        EXPECT_FALSE(v->IsMap());
        EXPECT_FALSE(v->EqualsInt(0));
        EXPECT_FALSE(v->EqualsFloat(0.0f));
        // Text comparisons succeed only for string-kind values, and the error value counts as one.
        EXPECT_EQ(v->EqualsText(r.text), r.isString);
        EXPECT_EQ(v->EqualsString(D_csmString(r.text)), r.isString);
        EXPECT_EQ(v->IsStatic(), r.isStatic);
    }
    EXPECT_TRUE(st.TrueValue->EqualsBool(1));
    EXPECT_FALSE(st.TrueValue->EqualsBool(0x100));  // only the low byte counts
    EXPECT_TRUE(st.FalseValue->EqualsBool(0));
    // A plain string is not a boolean, so EqualsBool(1) is false for it.
    EXPECT_FALSE(plain.EqualsBool(1));
}

TEST_F(Live2DStatics, OnlyTheErrorLookupChangesTheErrorText) {
    D_JsonString plain(D_csmString("x"));
    // ByIndex and ByKey hand back the shared error value without touching its text; only the
    // ByString lookup below rewrites it.
    EXPECT_EQ(plain.ByIndex(0), Live2DFrameworkStatics.ErrorValue);
    EXPECT_EQ(plain.ByKey("k"), Live2DFrameworkStatics.ErrorValue);
    EXPECT_STREQ(Live2DFrameworkStatics.ErrorValue->AsRawText(), "ERROR");
    EXPECT_EQ(plain.ByString(D_csmString("k")), Live2DFrameworkStatics.ErrorValue);
    // The message stays in the shared value after the lookup returns, so anything else holding
    // ErrorValue sees the new text.
    EXPECT_STREQ(Live2DFrameworkStatics.ErrorValue->AsRawText(), "D_JsonError:type mismatch");
}

TEST(Live2DIdTable, IsMadeEmptyAndFreesItsStrings) {
    LIVE2D_ID_TABLE* table = CreateLive2DIdTable();
    ASSERT_NE(table, nullptr);
    // A new table holds no ids and its slots start null, checked here at the last slot.
    EXPECT_EQ(table->Count, 0);
    EXPECT_EQ(table->Slots[kLive2DIdSlots - 1], nullptr);
    // A 100-character string lives on the heap, which gives DeleteLive2DIdTable a block to free
    // through slot 0 once Count says the slot is used.
    table->Slots[0] = NewLive2DObject<D_csmString>(std::string(100, 'i').c_str());
    table->Count = 1;
    DeleteLive2DIdTable(table);
    // Deleting a null table is allowed.
    DeleteLive2DIdTable(nullptr);
}

}  // namespace

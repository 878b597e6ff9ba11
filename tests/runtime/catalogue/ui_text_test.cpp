#include "runtime/catalogue/ui_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::TranslateUIText;
using runtime::TranslateUITextW;
using runtime::UILanguage;

// Sets the UI language for one test and puts back the one it found.
class ScopedUILanguage {
public:
    explicit ScopedUILanguage(int32_t language) : saved_(UILanguage.load()) { UILanguage = language; }
    ~ScopedUILanguage() { UILanguage = saved_; }

private:
    int32_t saved_;
};

TEST(UIText, EnglishAndJapanese) {
    {
        ScopedUILanguage english(1);
        EXPECT_STREQ(TranslateUIText(u"エラー"), "Error");
        EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"Error");
    }
    {
        ScopedUILanguage japanese(0);
        EXPECT_STREQ(TranslateUIText(u"エラー"), "エラー");
        EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"エラー");
    }
}

TEST(UIText, ArrowsEndAsTheirGlyphs) {
    ScopedUILanguage english(1);
    EXPECT_STREQ(TranslateUIText(u"←"), "←");
    EXPECT_STREQ(TranslateUIText(u"↑"), "↑");
    EXPECT_STREQ(TranslateUIText(u"→"), "→");
    EXPECT_STREQ(TranslateUIText(u"↓"), "↓");
}

TEST(UIText, MissesAndOtherLanguages) {
    ScopedUILanguage english(1);
    EXPECT_STREQ(TranslateUIText(u""), "<ERROR STRING>");
    EXPECT_STREQ(TranslateUIText(u"no such text"), "<ERROR STRING>");
    UILanguage = 2;
    EXPECT_STREQ(TranslateUIText(u"エラー"), "<ERROR STRING>");
    EXPECT_EQ(std::u16string(TranslateUITextW(u"エラー")), u"<ERROR STRING>");
    UILanguage = 1;
    EXPECT_STREQ(TranslateUIText(u"エラー"), "Error");
}

}  // namespace

// The system locale's language name, as start-up asks for it to choose the
// program's language.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/kernel/settings.h"

namespace {

TEST(LocaleLanguage, NamesTheLanguageOfALocaleValue) {
    // The language is the leading part of the value up to '_', compared without regard to case and
    // only in full ("jax" is not "ja"). C, POSIX, an empty value, a null value and an unknown
    // language all give English.
    const std::pair<const char*, const char16_t*> cases[] = {
        {"ja_JP.UTF-8", u"Japanese"}, {"ja", u"Japanese"},     {"JA_jp", u"Japanese"}, {"en_US.UTF-8", u"English"},
        {"de_DE@euro", u"German"},    {"C", u"English"},       {"POSIX", u"English"},  {"", u"English"},
        {"xx_YY", u"English"},        {nullptr, u"English"},   {"jax", u"English"},
    };
    // A null char* can't be streamed, so the failure message calls that case "(none)".
    for (const auto& [value, name] : cases)
        EXPECT_EQ(std::u16string(host::EnglishLanguageNameOf(value)), name) << (value ? value : "(none)");
}

TEST(LocaleLanguage, TheSystemLocaleIsTheFirstSetOfLcAllLcMessagesAndLang) {
    // The three variables are saved here and restored at the end. A saved empty string means
    // unset, so a variable that was set to an empty value comes back unset.
    std::string saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    struct Case {
        const char *all, *messages, *lang;
        const char16_t* name;
    } cases[] = {
        {"ja_JP.UTF-8", "en_US", "en_US", u"Japanese"},
        {"", "ja_JP", "en_US", u"Japanese"},
        {nullptr, nullptr, "ja_JP.eucJP", u"Japanese"},
        {nullptr, nullptr, nullptr, u"English"},
        {"de_DE", "ja_JP", nullptr, u"German"},
    };
    // Each case sets or unsets all three variables, so nothing carries over from the case before.
    // The second case shows that an empty LC_ALL is passed over like an unset one, and the last
    // shows that LC_ALL wins over LC_MESSAGES.
    for (const Case& c : cases) {
        const char* values[3] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) ::setenv(names[i], values[i], 1);
            else ::unsetenv(names[i]);
        }
        char16_t buffer[32] = {};
        // A null buffer of size 0 asks only for the length needed. The filled call with the
        // system-default name must return that same count, so a null name and the system default
        // give the same answer.
        const int needed = host::GetLocaleInfoEx(nullptr, host::LOCALE_SENGLISHLANGUAGENAME, nullptr, 0);
        EXPECT_EQ(host::GetLocaleInfoEx(host::LOCALE_NAME_SYSTEM_DEFAULT, host::LOCALE_SENGLISHLANGUAGENAME, buffer,
                                        32),
                  needed);
        EXPECT_EQ(std::u16string(buffer), c.name);
        // Two units can't hold any of the expected names, so the call returns 0.
        EXPECT_EQ(host::GetLocaleInfoEx(nullptr, host::LOCALE_SENGLISHLANGUAGENAME, buffer, 2), 0);  // too small
    }
    EXPECT_EQ(host::GetLocaleInfoEx(u"fr-FR", host::LOCALE_SENGLISHLANGUAGENAME, nullptr, 0), 0);  // not answered
    EXPECT_EQ(host::GetLocaleInfoEx(nullptr, 2, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i) {
        if (!saved[i].empty()) ::setenv(names[i], saved[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace

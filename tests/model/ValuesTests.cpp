// The small value types: sizes, languages, colours, actions, alerts and the frame-rate governor.
#include "base/Files.h"
#include "model/AppSettings.h"
#include "model/ChatMessage.h"
#include "model/ColorHex.h"
#include "model/FrameRateGovernor.h"
#include "support/Support.h"

namespace vellmore {
namespace {

TEST(OutputResolution, ScalesTheCanvasToWholePixels)
{
    EXPECT_EQ(outputSize(OutputResolution::p720, CanvasFormat::vertical), QSize(720, 1280));
    EXPECT_EQ(outputSize(OutputResolution::p1440, CanvasFormat::horizontal), QSize(2560, 1440));
}

TEST(LUTEntry, ListsBuiltinsInCodePointOrderUnderTheirShownNames)
{
    const QString folder = test::scratchFolder();
    for (const char* name : {"aube.cube", "Noir Cinema.cube", "Neon.cube", "notes.txt"})
        writeFileAtomically(folder + '/' + name, "");
    EXPECT_EQ(LUTEntry::builtinsIn(folder),
        (std::vector<LUTEntry>{
            {"builtin:Neon.cube", "Néon"}, {"builtin:Noir Cinema.cube", "Noir Cinéma"}, {"builtin:aube.cube", "aube"}}));
}

TEST(CaptionSettings, TakesItsLanguageFromTheLocale)
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    const std::pair<const char*, const char*> cases[]{{"fr_CA.UTF-8", "fr-CA"}, {"de_DE@euro", "de-DE"}, {"en", "en-US"},
        {"ja", "fr-FR"}, {"POSIX", "fr-FR"}, {"", "fr-FR"}, {"C.UTF-8", "fr-FR"}};
    for (const auto& [locale, language] : cases) {
        qputenv("LANG", locale);
        EXPECT_EQ(CaptionSettings().language, language) << locale;
    }
    EXPECT_EQ(CaptionSettings{.vocabulary = " Le Zèbre,,\t, Kick "}.vocabularyList(), (QStringList{"Le Zèbre", "Kick"}));
}

TEST(ColorHex, ReadsSixDigitsAndWritesThemBack)
{
    for (const char* text : {"#FF8000", "ff8000", " #ff8000\t"})
        EXPECT_EQ(colorFromHex(text), QColor(255, 128, 0)) << text;
    for (const char* text : {"", "#F80", "#FF80000", "##FF8000", "FF80ZZ", "0xFF80", "-F8000", "#FF8000\n", "red"})
        EXPECT_FALSE(colorFromHex(text)) << text;
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(colorFromHex(hexString(QColor(level, 255 - level, 7))), QColor(level, 255 - level, 7));
    EXPECT_EQ(hexString(QColor::fromRgbF(0.999f, 1, 0)), "#FEFF00");
}

TEST(StudioAction, HasItsOwnPathAndDefaultKeys)
{
    std::set<QString> paths;
    for (const StudioAction action : allCases<StudioAction>())
        paths.insert(path(action));
    EXPECT_EQ(paths.size(), 20u);
    EXPECT_EQ(path(StudioAction::scene9), "scene/9");
    EXPECT_EQ(path(StudioAction::toggleLive), "live");
    EXPECT_EQ(label(StudioAction::scene3), "Scène 3 de l'onglet en direct");
    EXPECT_EQ(fromRawValue<StudioAction>("toggleLive"), StudioAction::toggleLive);
    EXPECT_FALSE(fromRawValue<StudioAction>("scene10"));

    const auto onlyM = [](QChar letter) { return letter == 'm' ? std::optional(41u) : std::nullopt; };
    EXPECT_EQ(HotkeyCombo::defaultCombo(StudioAction::scene5, onlyM), (HotkeyCombo{23, 0x1800}));
    EXPECT_EQ(HotkeyCombo::defaultCombo(StudioAction::muteLive, onlyM), (HotkeyCombo{41, 0x1800}));
    EXPECT_FALSE(HotkeyCombo::defaultCombo(StudioAction::discordMic, onlyM));
    EXPECT_FALSE(HotkeyCombo::defaultCombo(StudioAction::record, onlyM));
}

TEST(TwitchAlert, ThanksWithOrWithoutAnAmount)
{
    using enum TwitchAlert::Kind;
    EXPECT_EQ((TwitchAlert{gift, "%@"}.text()), "%@ offre des abonnements, merci !");
    EXPECT_EQ((TwitchAlert{cheer, "Ana", "100"}.text()), "Merci pour les 100 bits, Ana !");
    EXPECT_EQ((TwitchAlert{raid, "Ana", "12"}.text()), "Raid de Ana avec 12 viewers, bienvenue !");
}

class Governor : public testing::Test {
protected:
    using enum FrameRateGovernor::Action;

    // The action of the last of `count` equal periods of 300 ticks; the earlier ones must ask for nothing.
    FrameRateGovernor::Action after(int count, double rate, int slowFrames = 0, double worstMs = 5)
    {
        while (--count > 0)
            EXPECT_EQ(governor.check(chosen, rate, slowFrames, 300, worstMs, busy), none);
        return governor.check(chosen, rate, slowFrames, 300, worstMs, busy);
    }

    FrameRateGovernor governor;
    int chosen = 60;
    bool busy = false;
};

TEST_F(Governor, CapsAfterThreeBadPeriodsInARow)
{
    EXPECT_EQ(after(2, 54.9), none);
    EXPECT_EQ(after(5, 55, 30), none);
    EXPECT_EQ(after(3, 60, 31), capTo30);
    EXPECT_EQ(governor.cap, 30);
    governor.clear();
    chosen = 30;
    EXPECT_EQ(after(6, 10), none);
}

TEST_F(Governor, OnlyAdvisesAndOnlyOnceDuringALive)
{
    busy = true;
    EXPECT_EQ(after(3, 40), hintDuringLive);
    governor.clear();
    EXPECT_EQ(after(6, 40), none);
    EXPECT_FALSE(governor.cap);
}

TEST_F(Governor, LiftsTheCapAfterTwelveEasyPeriodsButNeverDuringALive)
{
    after(3, 40);
    EXPECT_EQ(after(12, 30, 0, 10), none);
    EXPECT_EQ(after(12, 28.9), none);
    EXPECT_EQ(after(12, 30, 1), none);
    EXPECT_EQ(after(12, 29, 0, 9.99), restore);
    after(3, 40);
    busy = true;
    EXPECT_EQ(after(14, 30), none);
    busy = false;
    EXPECT_EQ(after(1, 30), restore);
}

} // namespace
} // namespace vellmore

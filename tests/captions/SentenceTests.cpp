// What happens to a finished sentence, with the real checkers and the real translator.
#include "base/Files.h"
#include "captions/CaptionCorrector.h"
#include "captions/CaptionTranslator.h"
#include "support/Support.h"

#include <QDir>

#include <csignal>

namespace vellmore::test {
namespace {

const QStringList vocabulary{"Twitch", "Kick", "YouTube", "TikTok", "Team Frérot", "GG", "tres"};

// Sends a signal to the programs that this process has started, and to theirs.
void signalChildren(int number)
{
    int count = 0;
    for (const QString& thread : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children("/proc/self/task/" + thread + "/children");
        children.open(QIODevice::ReadOnly);
        for (const QString& child : QString(children.readAll()).split(' ', Qt::SkipEmptyParts))
            count += kill(-child.toInt(), number) == 0;
    }
    EXPECT_GT(count, 0);
}

QString corrected(CaptionCorrector& corrector, const QString& sentence, const QString& language = "fr-FR")
{
    std::optional<QString> result;
    corrector.correct(sentence, language, vocabulary, [&](const QString& text) { result = text; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 60));
    return result.value_or("");
}

TEST(Corrector, PutsTheUsersWordsBack)
{
    const std::pair<QString, QString> cases[] = {
        {"sur you tube, ce soir", "sur YouTube, ce soir"},
        {"youtub et tik tok", "YouTube et TikTok"},
        {"un tube", "un tube"},
        {"sur twitch à midi", "sur Twitch à midi"},
        {"à twitch", "à Twitch"},
        {"(you tube) «twitsh»", "(YouTube) «Twitch»"},
        {"la team frerot !", "la Team Frérot !"},
        {"kik gg", "kik gg"},
    };
    for (const auto& [heard, written] : cases)
        EXPECT_EQ(CaptionCorrector::applyVocabulary(heard, vocabulary), written);
}

TEST(Corrector, MendsFrequentFrenchMishearings)
{
    EXPECT_EQ(CaptionCorrector::applyFrenchRules("On vas, je vas, tu va, des nouvelle, à cause que"),
        "On va, je vais, tu vas, des nouvelles, parce que");
    EXPECT_EQ(CaptionCorrector::applyFrenchRules("Ca marche, ca va, ca a marché, caché, Éca"),
        "Ça marche, ça va, ca a marché, caché, Éca");
}

TEST(Corrector, ChangesOnlyWhatTheCheckersAreSureOf)
{
    CaptionCorrector corrector;
    const std::pair<QString, QString> cases[] = {
        {" \n ", ""},
        {"ca marche ?", "Ça marche ?"},
        {"les chat sont noir", "Les chats sont noirs."},
        {"😀 il a manger une pomme…", "😀 il a mangé une pomme…"},
        {"aujourdhui je suis deja la vedette", "Aujourd'hui je suis déjà la vedette."},
        {"je vais apeler Deja", "Je vais appeler Deja."},
        {"le streamer lance une game avec du loot", "Le streamer lance une game avec du loot."},
        {"c'est tres bien", "C'est tres bien."},
    };
    for (const auto& [heard, written] : cases)
        EXPECT_EQ(corrected(corrector, heard), written);

    signalChildren(SIGKILL);
    EXPECT_EQ(corrected(corrector, "des pomme"), "Des pommes.");
    EXPECT_EQ(corrected(corrector, "on vas, ca, see you tommorrow", "en-US"), "On vas, ca, see you tomorrow.");
    EXPECT_EQ(corrected(corrector, "ohayo", "ja-JP"), "Ohayo.");
}

class Translator : public testing::Test {
protected:
    using Answer = std::shared_ptr<std::vector<std::optional<QString>>>;

    Answer ask(const QString& sentence)
    {
        const auto answer = std::make_shared<Answer::element_type>();
        translator.translate(sentence, [answer](const std::optional<QString>& text) { answer->push_back(text); });
        return answer;
    }

    QString translated(const QString& sentence)
    {
        const Answer answer = ask(sentence);
        EXPECT_TRUE(waitUntil([&] { return !answer->empty(); }, 90));
        return answer->empty() ? "" : answer->front().value_or("none");
    }

    ManualScheduler clock;
    CaptionTranslator translator{clock};
};

TEST_F(Translator, TranslatesDirectlyOrThroughAThirdLanguage)
{
    const std::array<QString, 4> cases[] = {
        {"fr-FR", "es", "Le chat est noir.", "El gato es negro."},
        {"fr-FR", "es", "Le chat [ 5$ ^ \\ <b> {3} 1/2 @", "El gato [ 5$ ^ \\ <b> {3} 1/2 @"},
        {"fr-FR", "es", QString("merci") + QChar(0) + '\n', "gracias"},
        {"fr-BE", "en", "merci", "thank you"},
        {"fr-FR", "it", "merci", "grazie"},
        {"fr-FR", "pt", "merci", "obrigado"},
        {"en-US", "fr", "Thanks for watching.", "Merci pour regarder."},
    };
    for (const auto& [from, to, sentence, translation] : cases) {
        translator.configure(from, to);
        EXPECT_EQ(translated(sentence), translation);
        EXPECT_FALSE(translator.problem());
    }
}

TEST_F(Translator, SaysWhyAPairIsOfNoUse)
{
    for (const QString target : {"de", "fr", ""}) {
        translator.configure("fr-FR", target);
        EXPECT_EQ(translated("merci"), "none");
        EXPECT_EQ(translator.problem().has_value(), !target.isEmpty());
    }
    qputenv("APERTIUM_DATADIR", scratchFolder().toUtf8());
    translator.configure("fr-FR", "it");
    qunsetenv("APERTIUM_DATADIR");
    EXPECT_TRUE(translator.problem().value_or("").contains("apertium-fr-es, apertium-spa-ita"));
    translator.configure("fr-FR", "it");
    EXPECT_FALSE(translator.problem());
}

TEST_F(Translator, GetsOverAProgramThatDiesOrHangs)
{
    translator.configure("fr-FR", "es");
    EXPECT_EQ(translated("merci"), "gracias");
    signalChildren(SIGKILL);
    EXPECT_EQ(translated("le chat"), "el gato");

    signalChildren(SIGSTOP);
    const Answer taken = ask("merci");
    const Answer waiting = ask("merci");
    clock.advance(4.1);
    EXPECT_EQ(waiting->size(), 1u);
    EXPECT_EQ(translated("le chien"), "el perro");
    for (const Answer& answer : {taken, waiting})
        EXPECT_EQ(*answer, Answer::element_type{std::nullopt});
}

} // namespace
} // namespace vellmore::test

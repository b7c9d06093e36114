#include "platform/language/Proofing.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <hunspell.hxx>

namespace vellmore {
namespace {

constexpr double grammarPatience = 3;
// Among shorter words, one consonant more or less is another word: "game" and "gamme".
constexpr qsizetype shortestWordWithDoubling = 6;

// One sentence a line. Faults are mended from the end, checking again after each, since one often stands for two ("il sont").
// Only a fault with a single remedy counts. Typography and style are not the speaker's concern.
const QString grammarProgram = QStringLiteral(R"(
import sys, grammalecte
checker = grammalecte.GrammarChecker("fr")
checker.getGCEngine().setOptions(dict.fromkeys("apos typo nbsp maj minis esp eepi bs pleo".split(), False))
for line in sys.stdin:
    text = line.rstrip("\n")
    limit = len(text)
    while True:
        faults = [fault for fault in checker.getParagraphErrors(text)[0]
                  if len(fault["aSuggestions"]) == 1 and fault["nStart"] < fault["nEnd"] <= limit]
        if not faults:
            break
        fault = max(faults, key=lambda fault: fault["nStart"])
        limit = fault["nStart"]
        text = text[:limit] + fault["aSuggestions"][0].replace("\u2019", "'") + text[fault["nEnd"]:]
    print(text, flush=True)
)");

// The path without its extension; empty when the language has no dictionary.
QString dictionaryOf(const QString& language)
{
    const QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "hunspell", QStandardPaths::LocateDirectory);
    const QString usualCountry = language == "en" ? QString("US") : language.toUpper();
    for (const QString& pattern : QStringList{language + '_' + usualCountry, language + "_*"}) {
        for (const QDir folder : folders + QStringList{"/usr/share/hunspell"}) {
            if (const QStringList names = folder.entryList({pattern + ".dic"}, QDir::Files, QDir::Name); !names.isEmpty())
                return folder.filePath(names.first()).chopped(qstrlen(".dic"));
        }
    }
    return {};
}

// What is left of a word without its accents, apostrophes and doubled consonants. A dictionary's first idea is often another
// word altogether ("steamer" for "streamer"), so only one with the same skeleton is trusted.
QString skeleton(const QString& word)
{
    static const QRegularExpression apostrophe("['’]");
    static const QRegularExpression doubledConsonant("([^aeiouy])\\1(?=.)");
    const QString letters = folded(word).remove(apostrophe);
    return letters.size() < shortestWordWithDoubling ? letters : QString(letters).replace(doubledConsonant, "\\1");
}

} // namespace

QString folded(const QString& text)
{
    QString result = text.toCaseFolded().normalized(QString::NormalizationForm_D);
    result.removeIf([](QChar character) { return character.category() == QChar::Mark_NonSpacing; });
    return result;
}

SpellChecker::SpellChecker(const QString& language)
{
    const QByteArray path = QFile::encodeName(dictionaryOf(language));
    if (path.isEmpty())
        return;
    m_dictionary = std::make_unique<Hunspell>(QByteArray(path + ".aff").constData(), QByteArray(path + ".dic").constData());
    m_isLatin1 = m_dictionary->get_dict_encoding() == "ISO8859-1";
    if (!m_isLatin1 && m_dictionary->get_dict_encoding() != "UTF-8")
        m_dictionary.reset();
}

SpellChecker::~SpellChecker() = default;

std::optional<QString> SpellChecker::correction(const QString& word)
{
    const std::string bytes = (m_isLatin1 ? word.toLatin1() : word.toUtf8()).toStdString();
    if (!m_dictionary || m_dictionary->spell(bytes))
        return std::nullopt;

    QStringList sure;
    for (const std::string& idea : m_dictionary->suggest(bytes)) {
        QString suggestion = m_isLatin1 ? QString::fromLatin1(idea.c_str()) : QString::fromStdString(idea);
        if (suggestion.isLower() && skeleton(suggestion) == skeleton(word))
            sure << suggestion.replace(u'’', u'\'');
    }
    sure.removeDuplicates();
    return sure.size() == 1 ? std::optional(sure.first()) : std::nullopt;
}

// Grammalecte is installed for the system's own Python, whichever one comes first in the user's path.
FrenchGrammarChecker::FrenchGrammarChecker()
    : m_checker({"/usr/bin/python3", "-I", "-X", "utf8", "-c", grammarProgram}, '\n', grammarPatience)
{
}

QString FrenchGrammarChecker::corrected(const QString& sentence, const std::stop_token& stop)
{
    const QString line = sentence.simplified();
    const std::optional<QByteArray> reply = line.isEmpty() ? std::nullopt : m_checker.ask(line.toUtf8(), stop);
    return reply ? QString::fromUtf8(*reply) : sentence;
}

} // namespace vellmore

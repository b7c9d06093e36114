#include "captions/CaptionCorrector.h"

#include "base/Text.h"

#include <QRegularExpression>

#include <numeric>

namespace vellmore {
namespace {

constexpr int shortestEntry = 3;
constexpr int charactersPerMistake = 4;
constexpr int shortestReplacedWord = 4;
constexpr int shortestReplacedPair = 5;
constexpr int shortestSpelledWord = 3;
// With more sentences than this waiting, the checkers are skipped until the captions have caught up.
constexpr std::size_t longestBacklog = 3;

const QString french = QStringLiteral("fr");

QRegularExpression unicodePattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// A word, and the punctuation on each side of it.
struct Word {
    QString head, core, tail;

    explicit Word(const QString& text)
    {
        qsizetype start = 0, end = text.size();
        while (end > 0 && text[end - 1].isPunct())
            --end;
        while (start < end && text[start].isPunct())
            ++start;
        head = text.left(start);
        core = text.mid(start, end - start);
        tail = text.mid(end);
    }
};

QStringList comparable(QString text)
{
    return graphemes(folded(text.remove(u' ')));
}

qsizetype editDistance(const QStringList& word, const QStringList& entry)
{
    QList<qsizetype> row(entry.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (const QString& character : word) {
        qsizetype diagonal = row[0]++;
        for (qsizetype index = 1; index < row.size(); ++index) {
            const qsizetype substitution = diagonal + (character == entry[index - 1] ? 0 : 1);
            diagonal = std::exchange(row[index], std::min({substitution, row[index] + 1, row[index - 1] + 1}));
        }
    }
    return row.last();
}

// The entry that was heard as two words. A short neighbour of a word that matches on its own is no part of it.
std::optional<QString> entryOfPair(const Word& first, const Word& second, const QStringList& vocabulary)
{
    const QString joined = first.core + second.core;
    if (!first.tail.isEmpty() || !second.head.isEmpty() || graphemeCount(joined) < shortestReplacedPair)
        return std::nullopt;
    const std::optional<QString> entry = CaptionCorrector::closest(joined, vocabulary);
    const auto distance = [&](const QString& text) { return editDistance(comparable(text), comparable(*entry)); };
    return entry && distance(joined) < std::min(distance(first.core), distance(second.core)) ? entry : std::nullopt;
}

// Names, and the user's own words, stay as they are.
QString spelled(const QString& text, SpellChecker& checker, const QStringList& vocabulary)
{
    static const QRegularExpression wordPattern = unicodePattern(R"(\w+(?:['’-]\w+)*)");
    const QStringList knownWords = folded(vocabulary.join(u' ')).split(u' ');
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : wordPattern.globalMatch(text)) {
        const QString word = match.captured();
        if (graphemeCount(word) < shortestSpelledWord || word.front().isUpper() || knownWords.contains(folded(word)))
            continue;
        result += text.mid(copied, match.capturedStart() - copied) + checker.correction(word).value_or(word);
        copied = match.capturedEnd();
    }
    return result + text.mid(copied);
}

QString punctuated(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QString first = firstGraphemes(text, 1);
    const QString capitalised = first.toUpper() + text.mid(first.size());
    return QString(".!?…").contains(text.back()) ? capitalised : capitalised + u'.';
}

} // namespace

CaptionCorrector::~CaptionCorrector()
{
    m_closing.request_stop();
    m_queue.discardPending();
}

void CaptionCorrector::correct(
    const QString& sentence, const QString& language, const QStringList& vocabulary, std::function<void(const QString&)> done)
{
    m_queue.post([this, sentence, vocabulary, language = language.left(2), deliver = m_lifetime.onMain(std::move(done))] {
        QString text = applyVocabulary(trimSpacesAndNewlines(sentence), vocabulary);
        if (m_queue.pending() <= longestBacklog)
            text = applyChecker(text, language, vocabulary);
        deliver(punctuated(language == french ? applyFrenchRules(text) : text));
    });
}

void CaptionCorrector::warmUp(const QString& language)
{
    if (m_queue.pending() == 0)
        m_queue.post([this, language] { loadCheckers(language.left(2)); });
}

QString CaptionCorrector::applyVocabulary(const QString& text, const QStringList& vocabulary)
{
    if (vocabulary.isEmpty())
        return text;
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype index = 0; index < words.size(); ++index) {
        const Word word(words[index]);
        const Word next(words.value(index + 1));
        if (const std::optional<QString> entry = entryOfPair(word, next, vocabulary)) {
            words[index] = word.head + *entry + next.tail;
            words.removeAt(index + 1);
        } else if (graphemeCount(word.core) >= shortestReplacedWord) {
            words[index] = word.head + closest(word.core, vocabulary).value_or(word.core) + word.tail;
        }
    }
    return words.join(u' ');
}

std::optional<QString> CaptionCorrector::closest(const QString& word, const QStringList& vocabulary)
{
    const QStringList heard = comparable(word);
    std::optional<QString> best;
    qsizetype bestDistance = 0;
    for (const QString& entry : vocabulary) {
        const QStringList written = comparable(entry);
        const qsizetype distance = editDistance(heard, written);
        const bool qualifies = written.size() >= shortestEntry && distance <= written.size() / charactersPerMistake;
        if (qualifies && (!best || distance < bestDistance)) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

QString CaptionCorrector::applyFrenchRules(QString text)
{
    static const std::pair<QRegularExpression, QString> frenchRules[] = {
        {unicodePattern(R"(\b([Oo]n) vas\b)"), R"(\1 va)"},
        {unicodePattern(R"(\bCa\b(?!\s+(?:a|as|avait)\b))"), "Ça"},
        {unicodePattern(R"(\bca\b(?!\s+(?:a|as|avait)\b))"), "ça"},
        {unicodePattern(R"(\b([Jj]e) vas\b)"), R"(\1 vais)"},
        {unicodePattern(R"(\b([Tt]u) va\b)"), R"(\1 vas)"},
        {unicodePattern(R"(\bdes nouvelle\b)"), "des nouvelles"},
        {unicodePattern(R"(\b(?:a|à) cause que\b)"), "parce que"},
    };
    for (const auto& [pattern, replacement] : frenchRules)
        text.replace(pattern, replacement);
    return text;
}

void CaptionCorrector::loadCheckers(const QString& language)
{
    if (m_spelling && m_checkedLanguage == language)
        return;
    m_checkedLanguage = language;
    m_spelling.emplace(language);
    m_grammar.reset();
    if (language == french)
        m_grammar.emplace().corrected("Bonjour.", m_closing.get_token());
}

QString CaptionCorrector::applyChecker(const QString& text, const QString& language, const QStringList& vocabulary)
{
    loadCheckers(language);
    const QString result = spelled(text, *m_spelling, vocabulary);
    return m_grammar ? m_grammar->corrected(result, m_closing.get_token()) : result;
}

} // namespace vellmore

#include "captions/SentenceCutter.h"

#include <QStringList>

#include <algorithm>

namespace vellmore {

std::optional<QString> SentenceCutter::show(const QString& transcription, double now)
{
    const QStringList words = transcription.simplified().split(u' ', Qt::SkipEmptyParts);
    // The recogniser may have revised its text to fewer words.
    m_committedWords = std::min(m_committedWords, words.size());
    m_lastWordCount = words.size();
    m_lastChange = now;
    m_pending = words.mid(m_committedWords).join(u' ');
    return m_lastWordCount - m_committedWords >= maxSentenceWords ? commit() : std::nullopt;
}

std::optional<QString> SentenceCutter::commitIfSettled(double now)
{
    return now - m_lastChange > settle ? commit() : std::nullopt;
}

std::optional<QString> SentenceCutter::finish()
{
    std::optional<QString> sentence = commit();
    *this = {};
    return sentence;
}

std::optional<QString> SentenceCutter::commit()
{
    if (m_pending.isEmpty())
        return std::nullopt;
    m_committedWords = m_lastWordCount;
    return std::exchange(m_pending, {});
}

double captionHold(const QString& text)
{
    constexpr double perWord = 0.35, shortest = 2.5, longest = 7;
    return std::clamp(double(text.split(u' ', Qt::SkipEmptyParts).size()) * perWord, shortest, longest);
}

} // namespace vellmore

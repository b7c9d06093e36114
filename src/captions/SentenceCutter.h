// Cuts the growing transcription of one utterance into sentences: at a pause, or when a line would get too long. Pure.
#pragma once

#include <QString>

#include <optional>

namespace vellmore {

class SentenceCutter {
public:
    static constexpr double settle = 0.9; // seconds without a new result that end a sentence
    static constexpr int maxSentenceWords = 18;

    // Takes all that was said in the utterance so far. Gives the pending words when they have grown into a sentence.
    std::optional<QString> show(const QString& transcription, double now);
    std::optional<QString> commitIfSettled(double now);
    // Gives the pending words, and gets ready for another utterance.
    std::optional<QString> finish();

    // The words that are not yet part of a sentence.
    const QString& pending() const { return m_pending; }

private:
    std::optional<QString> commit();

    QString m_pending;
    qsizetype m_committedWords = 0;
    qsizetype m_lastWordCount = 0;
    double m_lastChange = 0;
};

// The seconds for which a finished caption stays on the picture.
double captionHold(const QString& text);

} // namespace vellmore

// Cleans a finished sentence: the user's own words, spelling, grammar, a capital and a full stop. Main thread; the checkers
// take up to a tenth of a second a word, so they run on a worker.
#pragma once

#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "platform/language/Proofing.h"

namespace vellmore {

class CaptionCorrector {
public:
    ~CaptionCorrector();

    // `done` runs later, in the order of the calls. `language` is such as "fr-FR".
    void correct(const QString& sentence, const QString& language, const QStringList& vocabulary,
        std::function<void(const QString&)> done);
    // Loads the language's checkers ahead of the first sentence.
    void warmUp(const QString& language);

    // The steps that need no checker. Pure.
    static QString applyVocabulary(const QString& text, const QStringList& vocabulary);
    // The entry nearest to a word, if it is near enough.
    static std::optional<QString> closest(const QString& word, const QStringList& vocabulary);
    static QString applyFrenchRules(QString text);

private:
    // On the worker. Here a language has two letters.
    void loadCheckers(const QString& language);
    QString applyChecker(const QString& text, const QString& language, const QStringList& vocabulary);

    QString m_checkedLanguage;
    std::optional<SpellChecker> m_spelling;
    std::optional<FrenchGrammarChecker> m_grammar;

    std::stop_source m_closing;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.captions.correct"};
};

} // namespace vellmore

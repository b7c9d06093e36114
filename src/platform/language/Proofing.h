// Spelling by Hunspell and French grammar by Grammalecte. Both change a text only when they are sure, and leave it alone when
// their data is not installed. The calls wait: use each object on one worker thread.
#pragma once

#include "platform/language/ChildFilter.h"

#include <memory>

class Hunspell;

namespace vellmore {

// Without case and without accents, for comparing.
QString folded(const QString& text);

class SpellChecker {
public:
    // A language of two letters.
    explicit SpellChecker(const QString& language);
    ~SpellChecker();

    // Nothing for a word that is right, or whose mending is a guess.
    std::optional<QString> correction(const QString& word);

private:
    std::unique_ptr<Hunspell> m_dictionary;
    bool m_isLatin1 = false;
};

class FrenchGrammarChecker {
public:
    FrenchGrammarChecker();

    QString corrected(const QString& sentence, const std::stop_token& stop);

private:
    ChildFilter m_checker;
};

} // namespace vellmore

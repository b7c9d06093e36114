#include "model/FeatureSettings.h"

#include "base/Text.h"

namespace vellmore {
namespace {

// "fr-FR" for fr_FR.UTF-8; empty when the user states no preference.
QString preferredLanguage()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString name = qEnvironmentVariable(variable).section(u':', 0, 0).section(u'.', 0, 0).section(u'@', 0, 0);
        if (name == "C" || name == "POSIX")
            break;
        if (!name.isEmpty())
            return name.replace(u'_', u'-');
    }
    return {};
}

} // namespace

QString MatchSettings::defaultPlayerName(bool home)
{
    return home ? L("Joueur 1") : L("Joueur 2");
}

QStringList CaptionSettings::vocabularyList() const
{
    QStringList words;
    for (const QString& piece : vocabulary.split(u',')) {
        if (const QString word = trimSpaces(piece); !word.isEmpty())
            words << word;
    }
    return words;
}

QString CaptionSettings::systemLanguage()
{
    constexpr qsizetype regionalLength = 5;
    const QString preferred = preferredLanguage();
    if (preferred.size() >= regionalLength)
        return preferred;
    for (const QString usual : {"en-US", "es-ES", "de-DE", "it-IT", "pt-PT", "nl-NL", "ar-SA"}) {
        if (usual.left(2) == preferred.left(2))
            return usual;
    }
    return "fr-FR";
}

} // namespace vellmore

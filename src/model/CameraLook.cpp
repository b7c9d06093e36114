#include "model/CameraLook.h"

#include "base/AppInfo.h"
#include "base/Text.h"

#include <QDir>

#include <map>

namespace vellmore {
namespace {

// The shipped files have plain names; the user sees them with their accents.
const std::map<QString, QString> shownNames{{"Neon", "Néon"}, {"Noir Cinema", "Noir Cinéma"}};

} // namespace

QString frenchLabel(CameraBackground background)
{
    return entryOf(background, std::array{"Aucun", "Flou", "Supprimé"});
}

QString label(CameraBackground background)
{
    return L(frenchLabel(background));
}

const std::vector<LUTEntry>& LUTEntry::builtins()
{
    static const std::vector<LUTEntry> entries = builtinsIn(resourcePath("LUTs"));
    return entries;
}

std::vector<LUTEntry> LUTEntry::builtinsIn(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& file : QDir(folder).entryInfoList({"*.cube"}, QDir::Files | QDir::CaseSensitive))
        names << file.completeBaseName();
    names.sort();

    std::vector<LUTEntry> entries;
    for (const QString& name : names) {
        const auto shown = shownNames.find(name);
        entries.push_back({builtinPrefix + name + ".cube", shown == shownNames.end() ? name : shown->second});
    }
    return entries;
}

QString LUTEntry::currentFile(const QString& file)
{
    if (!file.startsWith(builtinPrefix))
        return file;
    QString folded = file.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar letter) { return letter.category() == QChar::Mark_NonSpacing; });
    return folded;
}

} // namespace vellmore

#include "model/SceneElements.h"

#include "base/Text.h"
#include "model/AudioSettings.h"

#include <QHashFunctions>

#include <tuple>

namespace vellmore {

const QStringList& OverlayItem::videoExtensions()
{
    static const QStringList extensions{"mp4", "mov", "m4v"};
    return extensions;
}

bool OverlayItem::isVideoFile(const QString& file)
{
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > 0 && videoExtensions().contains(QStringView(file).mid(dot + 1), Qt::CaseInsensitive);
}

double anchor(TextAlign align)
{
    return entryOf(align, std::array{0.0, 0.5, 1.0});
}

double column(TextAlign align)
{
    return entryOf(align, std::array{0.05, 0.5, 0.95});
}

QString symbol(TextAlign align)
{
    return entryOf(align, std::array{"text.alignleft", "text.aligncenter", "text.alignright"});
}

QString label(TextAnimation animation)
{
    return L(entryOf(animation,
        std::array{"Aucune", "Apparition (lettre par lettre)", "Machine à écrire", "Vague", "Néon", "Glitch",
            "Cinéma (zoom lent)", "Mots qui claquent"}));
}

ScreenSource ScreenSource::anyEditor()
{
    return window(QStringLiteral("vellmore.any-editing-app"), {});
}

QString ScreenSource::label() const
{
    if (kind == Kind::logic)
        return musicProgramName();
    if (kind == Kind::display)
        return L("Écran");
    if (*this == anyEditor())
        return L("App de montage");
    return title.isEmpty() ? L("Fenêtre") : title;
}

bool ScreenSource::operator<(const ScreenSource& other) const
{
    const auto key = [](const ScreenSource& source) {
        return std::tie(source.kind, source.displayID, source.bundleID, source.title);
    };
    return key(*this) < key(other);
}

std::size_t qHash(const ScreenSource& source, std::size_t seed)
{
    return qHashMulti(seed, static_cast<int>(source.kind), source.displayID, source.bundleID, source.title);
}

} // namespace vellmore

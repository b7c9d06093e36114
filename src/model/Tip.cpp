#include "model/Tip.h"

#include "base/Text.h"

namespace vellmore {

QString text(Tip tip)
{
    static constexpr std::array texts{
        "Tes scènes. Un clic et elle part en direct, avec la transition. Double-clic pour la renommer, glisse-la pour "
        "changer l'ordre.",
        "L'aperçu de ton live. Clique sur un élément (caméra, texte, image) pour le déplacer ou le régler ; clic ailleurs "
        "pour fermer ses réglages.",
        "« Ajouter » : images, vidéos, titres animés, alertes, sous-titres… Chaque scène a les siens.",
        "Ton son. « Niveau auto » règle ton volume au standard des plateformes, et tu peux ajouter un micro, Discord, ta "
        "musique.",
        "Tes plateformes. Active celles où tu veux être en live ; ta clé de stream se met dans Réglages.",
        "Quand tout est prêt : « Passer en live ». Tu peux changer de scène pendant le live.",
    };
    return L(entryOf(tip, texts));
}

int position(Tip tip)
{
    return int(tip) + 1;
}

std::optional<Tip> firstUnseenTip(const QStringList& seen)
{
    for (const Tip tip : allCases<Tip>()) {
        if (!seen.contains(rawValue(tip)))
            return tip;
    }
    return std::nullopt;
}

QStringList withTipSeen(QStringList seen, Tip tip)
{
    if (!seen.contains(rawValue(tip)))
        seen.append(rawValue(tip));
    return seen;
}

QStringList allTipsSeen()
{
    QStringList all;
    for (const Tip tip : allCases<Tip>())
        all.append(rawValue(tip));
    return all;
}

} // namespace vellmore

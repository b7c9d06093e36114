#include "model/ChatMessage.h"

#include "base/Text.h"

namespace vellmore {

QString TwitchAlert::text() const
{
    switch (kind) {
    case Kind::subscription: return L("Merci pour l'abonnement, %@ !", user);
    case Kind::gift: return L("%@ offre %@ abonnements, merci !", user, detail.value_or(L("des")));
    case Kind::cheer: return L("Merci pour les %@ bits, %@ !", detail.value_or(QString()), user);
    case Kind::raid: return L("Raid de %@ avec %@ viewers, bienvenue !", user, detail.value_or(L("ses")));
    case Kind::superChat: return L("Merci pour le Super Chat de %@, %@ !", detail.value_or(QString()), user);
    case Kind::follow:
    case Kind::test: break;
    }
    return L("Merci pour le follow, %@ !", user);
}

QString TwitchAlert::symbol() const
{
    switch (kind) {
    case Kind::subscription:
    case Kind::gift: return "star.fill";
    case Kind::cheer:
    case Kind::superChat: return "diamond.fill";
    case Kind::raid: return "person.3.fill";
    case Kind::follow:
    case Kind::test: break;
    }
    return "heart.fill";
}

} // namespace vellmore

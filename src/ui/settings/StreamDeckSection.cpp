// Connects a button deck to the local interface: through our plug-in, or by one address per action. Main thread only.
#include "base/AppInfo.h"
#include "engine/StudioEngine.h"
#include "platform/desktop/DesktopEntries.h"
#include "platform/desktop/Workspace.h"
#include "remote/RemoteAPI.h"
#include "ui/kit/Kit.h"
#include "ui/settings/Sections.h"

namespace vellmore::ui {
namespace {

enum class Installation { notTried, handedOver, shownInFolder, needsApplication };

/// OpenDeck runs such plug-ins, but takes them through its own file chooser.
bool hasOpenDeck()
{
    const auto entries = desktopEntries();
    return std::ranges::any_of(
        *entries, [](const DesktopEntry& entry) { return entry.id.contains("opendeck", Qt::CaseInsensitive); });
}

Installation installPlugin()
{
    const QString plugin = resourcePath("Vellmore Live.streamDeckPlugin");
    if (!QFileInfo::exists(plugin))
        return Installation::notTried;
    if (openByExtension(plugin))
        return Installation::handedOver;
    if (hasOpenDeck()) {
        desktop::revealFile(plugin);
        return Installation::shownInFolder;
    }
    desktop::openUrl(AppInfo::value("streamDeckDownloads"));
    return Installation::needsApplication;
}

QString pluginMessage(Installation installation)
{
    switch (installation) {
    case Installation::handedOver:
        return L("Dans l'appli Stream Deck, catégorie « Vellmore Live » : glisse les touches que tu veux.");
    case Installation::shownInFolder:
        return L("Dans les plugins d'OpenDeck, installe le fichier « Vellmore Live.streamDeckPlugin » du dossier qui s'ouvre (il "
                 "lui faut Node.js), puis glisse les touches de la catégorie « Vellmore Live ».");
    case Installation::needsApplication: return L("Installe d'abord l'appli Stream Deck d'Elgato (gratuite), puis reclique.");
    case Installation::notTried: break;
    }
    return {};
}

View pluginRows(const State<Installation>& installation)
{
    const auto title = [=] { return installation() == Installation::handedOver ? "Installé ✓" : "Installer le plugin"; };
    View description = Column(2,
        {
            Text("Plugin Stream Deck « Vellmore Live »").font(12, Weight::semibold),
            Caption("Des touches prêtes : scènes avec leur nom, live (maintiens 1 s), micro, enregistrement… Elles changent de "
                    "couleur selon l'état."),
        });
    return Group({
        Row(8, {description, Spacer(), Button(title, [=] { installation.set(installPlugin()); }).small().fixedWidth()}),
        When([=] { return installation() != Installation::notTried; },
            [=] { return Caption([=] { return pluginMessage(installation()); }); }),
    });
}

View addressRows(StudioEngine& engine, const State<std::optional<StudioAction>>& copied)
{
    Views rows{Caption("Ou à la main, avec l'action « Site web » :")};
    for (const StudioAction action : allCases<StudioAction>()) {
        // An address has no hold to guard it, and a slip of the finger must not start a live.
        if (action == StudioAction::toggleLive)
            continue;
        const auto copy = [=, &engine] {
            copyToClipboard(engine.remoteAddress() + path(action));
            copied.set(action);
        };
        const auto title = [=] { return copied() == action ? "Copié ✓" : "Copier l'adresse"; };
        rows.push_back(Row(8, {Text(label(action)).font(12), Spacer(), Button(title, copy).small().minWidth(108)}));
    }
    const auto changeToken = [=, &engine] {
        setting(engine, &AppSettings::remoteToken).set(RemoteAPI::newToken());
        copied.set(std::nullopt);
    };
    rows.push_back(Button("Changer la clé secrète (les anciennes adresses ne marcheront plus)", changeToken).small());
    return Group(rows);
}

} // namespace

View StreamDeckSection(StudioEngine& engine)
{
    const Binding<bool> isOn = setting(engine, &AppSettings::remoteAPI);
    const State<Installation> installation(Installation::notTried);
    const State<std::optional<StudioAction>> copied;
    const auto problem = [&engine] { return engine.remoteProblem().value_or(QString()); };
    return Section("Stream Deck",
        {
            FormToggle("Autoriser le Stream Deck et la télécommande (sur ce Mac seulement)", isOn),
            When([=] { return !problem().isEmpty(); }, [=] { return Text(problem).font(12).color(Theme::warn); }),
            When(isOn,
                [=, &engine] {
                    return Group({pluginRows(installation), addressRows(engine, copied)});
                }),
        },
        Text(
            "Sans le plugin : dans l'appli Stream Deck, glisse l'action « Site web » sur une touche, colle l'adresse copiée et "
            "coche « Accéder en arrière-plan ». La touche agit sans faire passer Vellmore Live devant ton jeu. Marche aussi avec "
            "Bitfocus Companion et Streamer.bot (requête GET)."));
}

} // namespace vellmore::ui

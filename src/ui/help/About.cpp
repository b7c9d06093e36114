// The about block of the general settings, the two documents shipped with the program, and the guide. Main thread.
#include "base/AppInfo.h"
#include "base/Files.h"
#include "engine/StudioEngine.h"
#include "remote/UpdateChecker.h"
#include "remote/UsagePing.h"
#include "ui/help/Help.h"
#include "ui/help/ProblemReport.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

struct Chapter {
    const char* title;
    const char* symbol;
    std::vector<const char*> points;
};

const std::vector<Chapter>& chapters()
{
    static const std::vector<Chapter> all{
        {"Démarrer", "sparkles",
            {
                "Au premier lancement, l'assistant règle ton son, tes caméras, tes plateformes et la qualité selon ta "
                "connexion. Tu peux le relancer dans Réglages.",
                "Ajoute tes clés de stream dans Réglages → Plateformes, ou connecte ton compte Twitch, Kick ou YouTube : la "
                "clé est récupérée toute seule.",
                "« Passer en live » ouvre un récapitulatif : scène de départ, titre, catégorie et alertes éventuelles (son "
                "trop bas, caméra absente…).",
            }},
        {"Le son", "waveform",
            {
                "Piste 1 : ton logiciel de musique (Logic, Pro Tools, Cubase, FL Studio, Ableton…) capté directement, ou une "
                "entrée (carte de capture, micro).",
                "Piste 2 : un micro pour parler. « I » te fait entendre la piste dans ton casque.",
                "« Niveau auto » : joue ou parle 8 secondes, l'app règle les volumes pour sortir à -16 LUFS. Le chiffre LUFS "
                "doit rester entre -18 et -14.",
                "Plugins : charge tes plugins audio (AU) sur chaque piste. Voix et Anti-bruit : effets et suppression du "
                "bruit par IA.",
                "Musique : tes morceaux dans le live ; le volume règle aussi ton casque, et la musique baisse un peu quand tu "
                "parles.",
            }},
        {"Scènes et onglets", "rectangle.3.group",
            {
                "Chaque onglet (Musique, PlayStation…) a ses scènes et son propre son. Clic sur une scène : elle part en "
                "direct, avec la transition choisie.",
                "« Ajouter » : images, vidéos, textes (avec animations), sous-titres en direct, alertes, chat, bandeau de "
                "match, invité en appel, une autre scène.",
                "Glisse et redimensionne chaque élément dans l'aperçu. Clic droit sur un élément : masquer ou retirer.",
                "Mode Studio : prépare une scène sans la montrer, puis envoie-la avec ⌘↩.",
            }},
        {"Live et enregistrement", "dot.radiowaves.left.and.right",
            {
                "Plusieurs plateformes en même temps, en 16:9 et 9:16, dont Instagram. « Serveur perso » accepte le RTMP.",
                "REC enregistre en 16:9 et/ou 9:16, avec pistes séparées pour le montage. Le fichier reste lisible même si "
                "le Mac s'éteint d'un coup.",
                "Replay : les 30 dernières secondes, sauvegardées d'un clic, avec un clip vertical prêt pour TikTok.",
                "Synchro son/image : menu ⌄ à côté de REC → « Mesurer la synchro (clap) ».",
            }},
        {"Raccourcis et Stream Deck", "keyboard",
            {
                "Réglages → Raccourcis : clique une action et tape ta combinaison. Ils marchent même quand un jeu ou ton "
                "logiciel est devant.",
                "Réglages → Stream Deck : copie l'adresse d'une action et colle-la dans l'action « Site web » du Stream Deck "
                "(accès en arrière-plan).",
                "Bouton flottant : micro Discord et micro partout, toujours visible ; glisse-le où tu veux.",
            }},
        {"Problèmes fréquents", "wrench.and.screwdriver",
            {
                "Pas de son du logiciel de musique : Réglages Système → Confidentialité → Enregistrement du son du système "
                "→ active Vellmore Live, puis relance.",
                "Caméra noire : vérifie qu'aucune autre app ne l'utilise, débranche-la et rebranche-la ; elle repart toute "
                "seule.",
                "Image saccadée : branche le Mac sur secteur, baisse la qualité dans Plateformes, ou laisse le débit "
                "adaptatif activé.",
                "Il te faut de l'aide : menu Aide → « Signaler un problème » (ou Réglages → À propos), décris ton souci et "
                "envoie l'e-mail préparé.",
            }},
    };
    return all;
}

QString fileNameOf(AboutDocument document)
{
    return document == AboutDocument::licences ? QStringLiteral("Licences.txt") : QStringLiteral("Confidentialite.txt");
}

QString versionText()
{
    const QString version = AppInfo::version();
    const QString build = AppInfo::value("build");
    return (version.isEmpty() ? QStringLiteral("1.0") : version) + " (" + (build.isEmpty() ? QStringLiteral("1") : build) + ')';
}

View sheetHeader(Value<QString> title, int size, const Action& dismiss)
{
    return Row(8, {Text(std::move(title)).font(size, Weight::semibold), Spacer(), Button("Fermer", dismiss).defaultAction()});
}

View chapterView(const Chapter& chapter)
{
    Views points{Label(chapter.symbol, chapter.title).font(14, Weight::semibold)};
    for (const char* point : chapter.points)
        points.push_back(Text("• " + L(point)).font(12).color(Theme::text));
    return Column(6, points);
}

} // namespace

QString titleOf(AboutDocument document)
{
    return L(document == AboutDocument::licences ? "Licences des composants" : "Confidentialité");
}

QString textOf(AboutDocument document)
{
    const auto bytes = readFile(resourcePath(fileNameOf(document)), 1 << 20);
    return bytes ? QString::fromUtf8(*bytes) : L("Document introuvable.");
}

View TextDocumentView(AboutDocument document, const Action& dismiss)
{
    return Column(12,
        {
            sheetHeader(titleOf(document), 16, dismiss),
            Scroll(SelectableText(textOf(document)).monospaced().font(12).fillWidth()).fillHeight(),
        })
        .padding(20)
        .size(640, 520)
        .fill(Theme::background);
}

View GuideView(const Action& dismiss)
{
    Views shown;
    for (const Chapter& chapter : chapters())
        shown.push_back(chapterView(chapter));
    return Column(14,
        {
            sheetHeader(L("Guide de Vellmore Live"), 18, dismiss),
            Scroll(Column(18, shown).fillWidth()).fillHeight(),
        })
        .padding(22)
        .size(620, 560)
        .fill(Theme::background);
}

View AboutSection(StudioEngine& engine)
{
    const State<std::optional<AboutDocument>> document;
    const State<bool> showGuide(false);
    const auto open = [=](AboutDocument chosen) { return [=] { document.set(chosen); }; };
    const auto close = [=] { document.set(std::nullopt); };
    // One sheet for each document, so that its window bears the document's name.
    const auto documentSheet = [=](View view, AboutDocument shown) {
        const Binding<bool> isShown([=] { return document() == shown; },
            [=](bool on) {
                if (!on)
                    close();
            });
        return std::move(view).sheet(
            isShown, [=] { return TextDocumentView(shown, close); }, titleOf(shown));
    };
    // Without the maker's address the e-mail goes where the user says.
    const View footer = Text(ProblemReport::supportAddress().isEmpty()
            ? L("« Signaler un problème » prépare un e-mail, à l'adresse de ton choix, avec les journaux de diagnostic de "
                "l'app (sans tes clés, comptes ni réglages). Aussi dans le menu Aide.")
            : L("« Signaler un problème » prépare un e-mail au support avec les journaux de diagnostic de l'app (sans tes "
                "clés, comptes ni réglages). Aussi dans le menu Aide."));
    const View section =
        Section("À propos de Vellmore Live",
            {
                Row(8, {Text("Version"), Spacer(), Text(versionText()).color(Theme::muted)}).minHeight(22),
                Row(8,
                    {
                        Button("Guide d'utilisation", [=] { showGuide.set(true); }),
                        Button("Licences des composants", open(AboutDocument::licences)),
                        Button("Confidentialité", open(AboutDocument::privacy)),
                    })
                    .small(),
                Row(8,
                    {
                        Button("Signaler un problème…", [&engine] { engine.showProblemReport = true; }),
                        Button("Revoir les astuces", [&engine] { setting(engine, &AppSettings::seenTips).set({}); }),
                    })
                    .small(),
                When([] { return UpdateChecker::isAvailable(); },
                    [&engine] { return Button("Rechercher les mises à jour", [&engine] { engine.checkForUpdates(); }).small(); }),
                When([] { return UsagePing::isAvailable(); },
                    [&engine] {
                        return FormToggle("Statistiques anonymes (combien de Mac utilisent l'app)",
                            setting(engine, &AppSettings::anonymousStats));
                    }),
            },
            footer)
            .sheet(
                showGuide, [=] { return GuideView([=] { showGuide.set(false); }); }, L("Guide de Vellmore Live"));
    return documentSheet(documentSheet(section, AboutDocument::licences), AboutDocument::privacy);
}

} // namespace vellmore::ui

// The help around the main window, clicked through as a user would: the problem report with its real archive and mail
// program, the two offers after a crash, the tips and the about block.
#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/UserDefaults.h"
#include "model/SettingsStore.h"
#include "platform/archive/Zip.h"
#include "support/BusService.h"
#include "support/Opener.h"
#include "support/ui/SettingsFixture.h"
#include "ui/help/Help.h"
#include "ui/help/ProblemReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QUrlQuery>

namespace vellmore::test {
namespace {

const QString streamKey = QStringLiteral("live_4815162342_secret");
const QString remoteToken = QStringLiteral("remote-token-0c1d2e");
const QString accountToken = QStringLiteral("oauth-access-9f8e7d6c");

void put(const QString& path, const QByteArray& content, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_FALSE(writeFileAtomically(path, content));
    if (modified.isValid()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

QString crashReport(const QString& name)
{
    return ProblemReport::crashFolder() + '/' + ProblemReport::crashPrefix() + name;
}

QString editorText()
{
    QWidget* field = find("Description du problème");
    auto* editor = qobject_cast<QPlainTextEdit*>(field);
    editor = editor ? editor : field->findChild<QPlainTextEdit*>();
    return editor ? editor->toPlainText() : QString("no editor");
}

// Replaces xdg-open for the rest of the test with one that fails as on a desktop without a mail program.
void refuseToOpenAnything()
{
    const QString folder = scratchFolder();
    put(folder + "/xdg-open", "#!/bin/sh\nexit 4\n");
    QFile::setPermissions(folder + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", folder.toLocal8Bit() + ':' + qgetenv("PATH"));
}

class Help : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        AppInfo::setValue("supportAddress", "aide@vellmore.example");
    }

    void openReport()
    {
        click("Aide");
        choose("Signaler un problème…");
        ASSERT_TRUE(waitUntil([] { return isShown("Préparer l'e-mail"); }));
    }
    static QWidget* reportSheet() { return find("Préparer l'e-mail")->window(); }
    static bool canPrepare() { return find("Préparer l'e-mail")->isEnabled(); }
    static bool showsTip(int position) { return isShown(QString("Astuce %1 / 6").arg(position)); }

    std::map<QString, QByteArray> archiveEntries(const QString& path)
    {
        std::map<QString, QByteArray> entries;
        const auto reader = ZipReader::open(path);
        EXPECT_TRUE(reader) << path;
        for (std::size_t index = 0; reader && index < reader->entries().size(); ++index)
            entries[reader->entries()[index].path] = reader->read(index, 1 << 24).value_or("unreadable");
        return entries;
    }
};

TEST_F(Help, TheReportArchivesTheLogsTheNewestCrashAndASummaryAndNoSecret)
{
    const QDateTime now = QDateTime::currentDateTime();
    put(AppPaths::support() + "/camera-debug.log",
        "camera 1 ok\nsent with key " + streamKey.toUtf8() + " to " + remoteToken.toUtf8());
    put(AppPaths::support() + "/captions-debug.log", "ce que tu as dit");
    put(AppPaths::support() + "/accounts-debug.log", "refreshed " + accountToken.toUtf8());
    put(AppPaths::support() + "/notes.txt", "not a log");
    put(crashReport("-old.crash"), "old", now.addDays(-2));
    put(crashReport("-newest.crash"), "newest", now.addSecs(-60));
    put(crashReport("-middle.crash"), "middle", now.addDays(-1));
    put(crashReport("-other.ips"), "another kind", now);
    put(ProblemReport::crashFolder() + "/SomeoneElse-newer.crash", "another program", now);
    open([](AppSettings& initial) { initial.remoteToken = remoteToken; });
    engine->storeStreamKey(streamKey, Platform::twitch);
    ASSERT_FALSE(Keychain::setSecret(accountToken, "twitch.access"));

    // An earlier archive of the same name must be replaced, not passed off as this one.
    const QString title = ProblemReport::title(clock.date());
    const QString archive = AppPaths::desktop() + '/' + title + ".zip";
    put(archive, "stale");

    const Opener opener;
    BusService fileManager("org.freedesktop.FileManager1");
    openReport();
    EXPECT_EQ(engine->currentTip(), std::nullopt);
    EXPECT_TRUE(isShown("aide@vellmore.example"));
    screenshot(reportSheet(), "help-report-empty");
    type("Description du problème", "\n abcd \n");
    EXPECT_FALSE(canPrepare());
    type("Description du problème", "Le son coupe deux fois. ");
    EXPECT_TRUE(canPrepare());
    screenshot(reportSheet(), "help-report");
    click("Préparer l'e-mail");

    const QUrlQuery mail(QUrl(opener.take()));
    EXPECT_EQ(mail.queryItemValue("to", QUrl::FullyDecoded), "aide@vellmore.example");
    EXPECT_EQ(mail.queryItemValue("subject", QUrl::FullyDecoded), "Problème Vellmore Live " + AppInfo::version());
    EXPECT_EQ(mail.queryItemValue("attach", QUrl::FullyDecoded), archive);
    const QString body = mail.queryItemValue("body", QUrl::FullyDecoded).remove('\r');
    EXPECT_TRUE(body.startsWith("Le son coupe deux fois.\n\n—\nVellmore Live " + AppInfo::version() + " · Linux ")) << body;
    ASSERT_TRUE(waitUntil([] { return isShown("L'e-mail est prêt. Vérifie que le fichier*"); }));
    // Not every mail program reads the attachment from the link, so the archive is shown too.
    EXPECT_EQ(fileManager.take("ShowItems").arguments()[0].toStringList(),
        QStringList{QUrl::fromLocalFile(archive).toString(QUrl::FullyEncoded)});
    screenshot(reportSheet(), "help-report-ready");

    const auto entries = archiveEntries(archive);
    const QString top = title + '/';
    // Every log of the support folder but the captions one, and only the newest crash report of this program.
    for (const QString& name : QStringList{"camera-debug.log", "à lire.txt", ProblemReport::crashPrefix() + "-newest.crash"})
        EXPECT_TRUE(entries.contains(top + name)) << name;
    for (const auto& [name, content] : entries)
        EXPECT_TRUE(
            name.startsWith(top) && (name.endsWith(".log") || name == top + "à lire.txt" || name.endsWith("-newest.crash")))
            << name;
    EXPECT_FALSE(entries.contains(top + "captions-debug.log"));
    for (const auto& [name, content] : entries) {
        for (const QString& secret : {streamKey, remoteToken, accountToken})
            EXPECT_FALSE(content.contains(secret.toUtf8())) << name;
        EXPECT_FALSE(content.contains("ce que tu as dit")) << name;
    }
    EXPECT_EQ(entries.at(top + "accounts-debug.log"), "refreshed [masqué]");
    EXPECT_TRUE(entries.at(top + "camera-debug.log").startsWith("camera 1 ok\nsent with key [masqué] to [masqué]"));
    const QStringList summary = QString::fromUtf8(entries.at(top + "à lire.txt")).split('\n');
    ASSERT_GE(summary.size(), 8);
    EXPECT_EQ(summary[0], "Vellmore Live " + AppInfo::version());
    EXPECT_TRUE(summary[1].startsWith("Linux ")) << summary[1];
    EXPECT_TRUE(summary[2].startsWith("Mémoire : ") && summary[2].contains(" Go · processeurs : ")) << summary[2];
    EXPECT_EQ(summary[3], "Live : non · Enregistrement : non");
    EXPECT_EQ(summary[4], "Images/s : 30");
    EXPECT_EQ(summary.mid(5, 3), (QStringList{"", "Décris ici ce qui s'est passé :", "Le son coupe deux fois."}));
    EXPECT_EQ(summary.last(), "Vellmore Live " + AppInfo::version() + " · " + summary[1]);

    // Without the archive the e-mail says nothing of one.
    click("Joindre les infos techniques*");
    click("Préparer l'e-mail");
    EXPECT_FALSE(QUrlQuery(QUrl(opener.take())).hasQueryItem("attach"));
    ASSERT_TRUE(waitUntil([] { return isShown("L'e-mail est prêt : vérifie et envoie."); }));
}

TEST_F(Help, ALogThatCannotBeReadIsLeftOutAndNamed)
{
    const QString support = scratchFolder();
    put(support + "/camera-debug.log", "camera 1 ok");
    put(support + "/runaway-debug.log", "");
    ASSERT_TRUE(QFile::resize(support + "/runaway-debug.log", 17 << 20)); // past what a report takes
    const QString archive = scratchFolder() + "/report.zip";
    const ProblemReport::Assembly assembly{.title = "Rapport",
        .supportFolder = support,
        .crashFolder = scratchFolder(),
        .destination = archive,
        .summary = "Résumé"};

    ASSERT_EQ(ProblemReport::assemble(assembly), Failure());
    const auto entries = archiveEntries(archive);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("Rapport/camera-debug.log"), "camera 1 ok");
    EXPECT_EQ(entries.at("Rapport/à lire.txt"), "Résumé\n\nFichiers illisibles, absents de l'archive : runaway-debug.log");
}

TEST_F(Help, AnArchiveOrAnEMailThatFailedIsNeverCalledReady)
{
    AppInfo::setValue("supportAddress", "");
    open();
    // A desktop that cannot hold the archive, on a machine where no mail program opens.
    QDir(AppPaths::desktop()).removeRecursively();
    put(QDir::homePath() + "/Desktop", "a file where the folder should be");
    refuseToOpenAnything();

    openReport();
    type("Description du problème", "Plus de son du tout.");
    EXPECT_FALSE(canPrepare()); // no address yet: the user gives it
    type("Adresse du support", "-o@example.org");
    EXPECT_FALSE(canPrepare());
    type("Adresse du support", "moi@example.org");
    ASSERT_TRUE(canPrepare());
    click("Préparer l'e-mail");
    ASSERT_TRUE(waitUntil([] { return isShown("Aucun logiciel d'e-mail n'a pu s'ouvrir*"); }));
    EXPECT_EQ(engine->alert(), "Impossible de créer le rapport.");
    EXPECT_FALSE(isShown("L'e-mail est prêt*"));
    EXPECT_FALSE(isShown("*sur ton Bureau*")); // there is no archive to attach
    screenshot(reportSheet(), "help-report-failed");
}

TEST_F(Help, WithoutTheMakersAddressNoTextSaysThatTheReportGoesToTheMaker)
{
    AppInfo::setValue("supportAddress", "");
    open();
    const QRegularExpression promise("à Vellmore pour|On te répond|au support|Écris-nous");
    const auto promises = [&](QWidget* within = nullptr) { return shownNames(within).filter(promise); };

    engine->crashedLastTime = true;
    ASSERT_TRUE(waitUntil([] { return isShown("Envoyer le rapport"); }));
    EXPECT_EQ(promises(find("Envoyer le rapport")->window()), QStringList());
    click("Non merci");

    const QDateTime then = QDateTime::currentDateTime().addSecs(-600);
    put(crashReport("-1.crash"), "one", then);
    ui::offerAfterCrash(*engine); // the first one found is only noted
    put(crashReport("-2.crash"), "two", then.addSecs(60));
    ui::offerAfterCrash(*engine);
    ASSERT_TRUE(waitUntil([] { return isShown("Envoyer le rapport…"); }));
    EXPECT_EQ(promises(find("Envoyer le rapport…")->window()), QStringList());
    click("Non merci");

    refuseToOpenAnything();
    openReport();
    type("Description du problème", "Plus de son du tout.");
    type("Adresse du support", "moi@example.org");
    click("Préparer l'e-mail");
    ASSERT_TRUE(waitUntil([] { return isShown("Aucun logiciel d'e-mail n'a pu s'ouvrir*"); }));
    EXPECT_EQ(promises(reportSheet()), QStringList());
    click("Annuler");

    openSettings("Général");
    ASSERT_TRUE(find("À propos de Vellmore Live"));
    EXPECT_EQ(promises(), QStringList());
}

TEST_F(Help, TheUncleanExitPromptWaitsForTheAssistantAndPrefillsTheReportOnce)
{
    open();
    engine->showOnboarding = true;
    engine->crashedLastTime = true;
    settleViews();
    EXPECT_FALSE(isShown("Vellmore Live s'est fermé de façon inattendue"));
    engine->showOnboarding = false;
    ASSERT_TRUE(waitUntil([] { return isShown("Envoyer le rapport"); }));
    screenshot(find("Envoyer le rapport")->window(), "help-unclean-exit");
    click("Envoyer le rapport");
    EXPECT_FALSE(engine->crashedLastTime());
    EXPECT_FALSE(engine->showProblemReport());
    clock.advance(0.3);
    ASSERT_TRUE(waitUntil([] { return isShown("Préparer l'e-mail"); }));
    EXPECT_EQ(editorText(), "L'app s'est fermée toute seule. Juste avant, j'étais en train de : ");
    click("Annuler");
    EXPECT_FALSE(engine->showProblemReport());
    openReport();
    EXPECT_EQ(editorText(), "");
    EXPECT_FALSE(isShown("Vellmore Live s'est fermé de façon inattendue"));
}

TEST_F(Help, OnlyACrashReportNewerThanTheLastOneConsideredIsOffered)
{
    open();
    const QDateTime now = QDateTime::currentDateTime().addSecs(-600);
    const QString message = "Vellmore Live s'est fermé brutalement la dernière fois";
    // Whether the alert came; it is answered with "Non merci".
    const auto offer = [&] {
        ui::offerAfterCrash(*engine);
        settleViews();
        const bool asked = isShown(message);
        if (asked)
            click("Non merci");
        return asked;
    };
    const auto seen = [] { return UserDefaults::value("lastCrashReportSeen").toDateTime(); };

    EXPECT_FALSE(offer()); // none at all: nothing is stored either
    EXPECT_FALSE(UserDefaults::value("lastCrashReportSeen").isValid());
    put(crashReport("-1.crash"), "one", now);
    put(ProblemReport::crashFolder() + "/SomeoneElse-2.crash", "another program", now.addSecs(300));
    put(crashReport("-2.txt"), "another kind", now.addSecs(300));
    EXPECT_FALSE(offer()); // the first ever found is only noted
    EXPECT_EQ(seen(), now);
    EXPECT_FALSE(offer()); // nor offered twice

    put(crashReport("-3.crash"), "three", now.addSecs(60));
    engine->isLive = true;
    EXPECT_FALSE(offer()); // found during a live: noted, and never offered later
    engine->isLive = false;
    EXPECT_EQ(seen(), now.addSecs(60));
    EXPECT_FALSE(offer());

    UserDefaults::setValue("lastCrashReportSeen", "not a date");
    EXPECT_FALSE(offer());
    EXPECT_EQ(seen(), now.addSecs(60));

    put(crashReport("-4.crash"), "four", now.addSecs(120));
    EXPECT_TRUE(offer());
    EXPECT_FALSE(engine->showProblemReport());

    put(crashReport("-5.crash"), "five", now.addSecs(180));
    ui::offerAfterCrash(*engine);
    ASSERT_TRUE(waitUntil([&] { return isShown(message); }));
    EXPECT_TRUE(isShown("Tu veux envoyer le rapport technique à Vellmore*"));
    screenshot(find("Envoyer le rapport…")->window(), "help-crash-offer");
    click("Envoyer le rapport…");
    ASSERT_TRUE(waitUntil([] { return isShown("Préparer l'e-mail"); }));
    EXPECT_EQ(editorText(), "L'app s'est fermée d'un coup. Ce que je faisais à ce moment-là : ");
}

TEST_F(Help, TipsStepThroughTheirElementsAndCanBeSkippedOrSeenAgain)
{
    open([](AppSettings& initial) { initial.seenTips = {"sound", "unknown", "preview"}; });
    ASSERT_TRUE(waitUntil([] { return showsTip(1); }));
    click("Suivant");
    EXPECT_EQ(settings().seenTips, (QStringList{"sound", "unknown", "preview", "scenes"}));
    ASSERT_TRUE(waitUntil([] { return showsTip(3); }));
    EXPECT_FALSE(showsTip(1));
    press("Esc"); // closing a bubble counts as seeing it
    ASSERT_TRUE(waitUntil([] { return showsTip(5); }));
    press("Return");
    ASSERT_TRUE(waitUntil([] { return showsTip(6); }));
    EXPECT_TRUE(isShown("Terminé") && !isShown("Suivant"));
    click("Terminé");
    settleViews();
    EXPECT_EQ(engine->currentTip(), std::nullopt);
    EXPECT_EQ(settings().seenTips, (QStringList{"sound", "unknown", "preview", "scenes", "add", "destinations", "goLive"}));

    // Seen again from the start, each at its element; the report's sheet and a live hold them back.
    click("Aide");
    choose("Revoir les astuces");
    for (const Tip tip : allCases<Tip>()) {
        ASSERT_TRUE(waitUntil([&] { return showsTip(position(tip)); })) << rawValue(tip);
        EXPECT_TRUE(isShown(text(tip)));
        screenshot(window.get(), "help-tip-" + rawValue(tip));
        if (tip == Tip::add) {
            engine->showProblemReport = true;
            ASSERT_TRUE(waitUntil([] { return isShown("Préparer l'e-mail"); }));
            EXPECT_FALSE(showsTip(3));
            click("Annuler");
            engine->isLive = true;
            settleViews();
            EXPECT_FALSE(showsTip(3));
            engine->isLive = false;
            ASSERT_TRUE(waitUntil([] { return showsTip(3); }));
        }
        if (tip == Tip::goLive)
            break;
        click("Suivant");
    }
    // In the smallest window too, the last bubble stays whole and in sight.
    resizeWindow({1024, 680});
    ASSERT_TRUE(waitUntil([] { return showsTip(6); }));
    const QWidget* bubble = find("Passer les astuces")->parentWidget();
    while (bubble->parentWidget() != window.get())
        bubble = bubble->parentWidget();
    EXPECT_TRUE(window->rect().contains(bubble->geometry())) << bubble->geometry().x() << ',' << bubble->geometry().y();
    screenshot(window.get(), "help-tip-goLive-small");
    click("Passer les astuces");
    EXPECT_EQ(settings().seenTips, (QStringList{"scenes", "preview", "add", "sound", "destinations", "goLive"}));
    settleViews();
    EXPECT_FALSE(isShown("Astuce*"));
}

TEST_F(Help, ThePrivacyTextSaysWhereTheSettingsKeepTheirTwoSecrets)
{
    AppSettings record;
    record.remoteToken = remoteToken;
    record.youtubeAPIKey = QStringLiteral("AIza-youtube-api-key");
    ASSERT_TRUE(SettingsStore::save(record));
    const QByteArray stored = readFile(AppPaths::settingsFile()).value_or("");
    ASSERT_TRUE(stored.contains(remoteToken.toUtf8()) && stored.contains("AIza-youtube-api-key"));

    const QString text = ui::textOf(ui::AboutDocument::privacy);
    for (const char* words : {"settings.json", "copies quotidiennes", "jeton de la télécommande", "clé d'API YouTube"})
        EXPECT_TRUE(text.contains(words)) << words;
}

TEST_F(Help, TheAboutBlockShowsTheVersionTheDocumentsAndTheGuide)
{
    open();
    openSettings("Général");
    QWidget* about = find("À propos de Vellmore Live");
    ASSERT_TRUE(about);
    EXPECT_TRUE(isShown(AppInfo::version() + " (" + AppInfo::value("build") + ")"));
    EXPECT_FALSE(isShown("Rechercher les mises à jour"));
    EXPECT_FALSE(isShown("Statistiques anonymes*"));
    lookAt("general");

    const QRegularExpression foreign("\\bMac\\b|macOS|Finder|Apple|Logic|\\(AU\\)|par IA|[⌘⌃⌥]");
    const std::pair<const char*, const char*> documents[] = {
        {"Licences des composants", "FFmpeg"}, {"Confidentialité", "Ce que Vellmore Live envoie"}};
    for (const auto& [title, excerpt] : documents) {
        click(title);
        ASSERT_TRUE(waitUntil([] { return isShown("Fermer"); }));
        QWidget* sheet = find("Fermer")->window();
        EXPECT_TRUE(find(title, sheet));
        EXPECT_EQ(sheet->windowTitle(), title);
        EXPECT_FALSE(shownNames(sheet).filter(excerpt).isEmpty()) << shownNames(sheet).join('\n');
        screenshot(sheet, QString("help-document-%1").arg(excerpt[0] == 'F' ? "licences" : "privacy"));
        press("Return");
        EXPECT_TRUE(waitUntil([] { return !isShown("Fermer"); }));
    }

    click("Guide d'utilisation");
    ASSERT_TRUE(waitUntil([] { return isShown("Guide de Vellmore Live"); }));
    QWidget* guide = find("Fermer")->window();
    EXPECT_EQ(shownNames(guide).filter(foreign).join('\n'), "");
    EXPECT_FALSE(shownNames(guide).filter("• Il te faut de l'aide").isEmpty());
    // Where the guide sends the reader in the settings, there is a tab of that name.
    const QStringList tabs{"Plateformes", "Comptes et titre", "Image et son", "Chat", "Télécommande", "Général"};
    const QRegularExpression place("Réglages → ([^→:,.()]+?)(?= →| :|,|\\.|\\))");
    int places = 0;
    for (const QString& line : shownNames(guide)) {
        for (const QRegularExpressionMatch& match : place.globalMatch(line)) {
            EXPECT_TRUE(tabs.contains(match.captured(1))) << line.toStdString();
            ++places;
        }
    }
    EXPECT_GE(places, 4);
    screenshot(guide, "help-guide");
    click("Fermer");

    click("Revoir les astuces");
    EXPECT_TRUE(settings().seenTips.isEmpty());
    click("Signaler un problème…");
    EXPECT_TRUE(engine->showProblemReport());
    ASSERT_TRUE(waitUntil([] { return isShown("Préparer l'e-mail"); }));
    screenshot(reportSheet(), "help-report-from-settings");
    click("Annuler");
    EXPECT_TRUE(isOpen());
}

} // namespace
} // namespace vellmore::test

// The account sections, the title editors and the end-of-live sheet.
#include "base/AppPaths.h"
#include "support/AccountsFixture.h"
#include "support/Opener.h"
#include "support/ui/Ui.h"
#include "ui/kit/Kit.h"
#include "ui/sheets/AccountSections.h"
#include "ui/sheets/LiveInfoEditor.h"
#include "ui/sheets/LiveSummaryView.h"

#include <QClipboard>

namespace vellmore::test {
namespace {

QLineEdit& field(const QString& name)
{
    for (QWidget* widget : findAll(name)) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return *edit;
    }
    throw std::runtime_error("no field named " + name.toStdString());
}

bool appears(const QString& name)
{
    return waitUntil([&] { return isShown(name); });
}

class AccountViews : public AccountsFixture {
protected:
    ui::Builder sections()
    {
        return [this] {
            return ui::Form(
                {ui::TwitchAccountSection(*engine), ui::KickAccountSection(*engine), ui::YouTubeAccountSection(*engine)});
        };
    }

    const QSize formSize{640, 1000};
    const Opener browser;
};

TEST_F(AccountViews, TwitchSaysWhileItCannotBeReachedAndWhenTheKeyCannotBeRead)
{
    server.on("GET /helix/users", ServedAnswer{503});
    server.on("GET /helix/streams/key", {403, R"({"message":"Missing scope: channel:read:stream_key"})"});
    Keychain::setSecret("access", "twitch.access");
    Keychain::setSecret("refresh", "twitch.refresh");
    start([](AppSettings& initial) { initial.twitchClientID = "client"; });
    ViewWindow window(sections(), formSize);
    ASSERT_TRUE(appears("Twitch injoignable (erreur 503), nouvel essai…"));
    EXPECT_TRUE(isShown("Se connecter à Twitch"));
    screenshot(&window, "accounts-unreachable");

    server.on("GET /helix/users", {200, R"({"data":[{"id":"42","login":"ana","display_name":"Ana"}]})"});
    clock.advance(5);
    ASSERT_TRUE(appears("Clé de stream non récupérée : Missing scope: channel:read:stream_key"));
    EXPECT_TRUE(isShown("Connecté : Ana"));
    EXPECT_TRUE(isShown("Chat avec ton compte"));
    server.socket("/ws");
    screenshot(&window, "accounts-key-unread");
}

TEST_F(AccountViews, TwitchGoesFromItsClientIDToItsChannelAndBack)
{
    server.on(
        "POST /oauth2/device", {200, R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://t.example/a"})"});
    server.on("POST /oauth2/token", {200, R"({"access_token":"access"})"});
    server.on("GET /helix/search/categories", {200, R"({"data":[{"id":"1","name":"R&B"},{"id":"2","name":"Rocket League"}]})"});
    start();
    ViewWindow window(sections(), formSize);
    screenshot(&window, "accounts-signed-out");
    type(&field("Client ID"), "  ");
    EXPECT_FALSE(find("Se connecter à Twitch")->isEnabled());
    type(&field("Client ID"), "client");
    click("Se connecter à Twitch");
    ASSERT_TRUE(appears("ABCD-EFGH"));
    click("Copier le code");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ABCD-EFGH");
    screenshot(&window, "accounts-waiting");

    clock.advance(5);
    server.socket("/ws");
    ASSERT_TRUE(appears("Connecté : Ana"));
    EXPECT_FALSE(isShown("Une seule fois, pour obtenir*"));
    type("Chercher", "r");
    ASSERT_TRUE(appears("R&B"));
    screenshot(&window, "accounts-signed-in");
    click("R&B");
    EXPECT_FALSE(isShown("Rocket League"));
    type(&field("Titre du live"), "Ce soir");
    click("Mettre à jour sur Twitch");
    ASSERT_TRUE(appears("Titre et catégorie mis à jour sur Twitch."));
    EXPECT_EQ(server.requests("PATCH /helix/channels").at(0).body, R"({"game_id":"1","title":"Ce soir"})");

    click("Se déconnecter");
    EXPECT_TRUE(isShown("Se connecter à Twitch"));
    EXPECT_FALSE(engine->chat().canReplyOnTwitch());
}

TEST_F(AccountViews, ClientSecretsGoToTheKeyringAndAreNeverShownBack)
{
    Keychain::setSecret("earlier", "kick.clientSecret");
    start([](AppSettings& initial) { initial.kickClientID = initial.youtubeClientID = "client"; });
    const ViewWindow window(sections(), formSize);
    EXPECT_EQ(field("Client Secret").placeholderText(), "déjà enregistré ✓");
    EXPECT_EQ(field("Client Secret").text(), "");
    click("Se connecter à Kick");
    EXPECT_TRUE(browser.take().contains("/oauth/authorize?"));
    click("Annuler");
    click(&field("Client Secret"));
    press("Return");
    EXPECT_EQ(field("Client Secret").placeholderText(), "colle ici le Client Secret");
    EXPECT_FALSE(find("Se connecter à Kick")->isEnabled());

    EXPECT_FALSE(find("Se connecter à YouTube")->isEnabled());
    type(&field("Code secret du client"), "secret");
    EXPECT_EQ(Keychain::secret("youtube.clientSecret"), "secret");
    click("Se connecter à YouTube");
    EXPECT_TRUE(appears("Connexion YouTube impossible : réponse inattendue de Google"));
}

TEST_F(AccountViews, TheCategoryIsAChipOrAGame)
{
    server.on("GET /helix/search/categories", {200, R"({"data":[{"id":"1","name":"Fortnite"},{"id":"2","name":"Forza"}]})"});
    startSignedIn([](AppSettings& initial) {
        initial.liveCategory = "Music";
        for (DestinationConfig& entry : initial.destinations)
            entry.enabled = true;
    });
    ViewWindow window([&] { return ui::Form({ui::LiveInfoSection(*engine)}); }, {640, 440});
    EXPECT_FALSE(isShown("Nom du jeu"));
    click("Jeu…");
    type("Nom du jeu", " For ");
    EXPECT_EQ(settings().liveCategory, "For");
    EXPECT_EQ(field("Nom du jeu").text(), " For ");
    ASSERT_TRUE(appears("Forza"));
    screenshot(&window, "live-info");
    click("Fortnite");
    EXPECT_EQ(settings().liveCategory, "Fortnite");
    EXPECT_FALSE(isShown("Forza"));

    click("Envoyer maintenant sur Twitch et Kick");
    EXPECT_TRUE(appears("à jour · Fortnite"));
    click("Discussion");
    EXPECT_EQ(settings().liveCategory, "Just Chatting");
    EXPECT_FALSE(isShown("Nom du jeu"));
}

TEST(LiveSummarySheet, ShowsCopiesAndSharesTheFigures)
{
    const Opener fileManager;
    const QDateTime started({2026, 3, 14}, {20, 30});
    const LiveSummary summary{.started = started,
        .ended = started.addSecs(7500),
        .platforms = {Platform::twitch, Platform::youtube, Platform::kick},
        .chatMessages = {{Platform::twitch, 1234567890}},
        .chatters = {"twitch:ana"},
        .subs = 3,
        .gifts = 2,
        .bits = 150,
        .reconnections = 2,
        .kbps = {{Platform::twitch, {950, 1}}},
        .dropped = {{Platform::twitch, 12}},
        .onAir = {Platform::twitch, Platform::youtube},
        .problems = {{Platform::kick, "Connexion refusée : vérifie le serveur et la clé"}},
        .recorded = true};
    bool dismissed = false;
    ViewWindow window([&] { return ui::LiveSummaryView(summary, [&] { dismissed = true; }); });
    for (const char* text :
        {"2 h 05", "5", "Bits", "aucun souci", "950 kbps en moyenne · 1234567890 messages · 12 images perdues",
            "rien envoyé — Connexion refusée : vérifie le serveur et la clé", "2 coupure(s)*"})
        EXPECT_TRUE(isShown(text)) << text;
    screenshot(&window, "live-summary");
    click("Voir l'enregistrement");
    EXPECT_TRUE(fileManager.take().contains("Vellmore"));

    // A file in the folder's place makes the first attempt fail.
    const QString folder = AppPaths::recordings() + "/Replays et clips";
    ASSERT_FALSE(writeFileAtomically(folder, ""));
    click("Copier le bilan");
    click("Partager en story");
    EXPECT_TRUE(isShown("Impossible de créer l'image du bilan."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), summary.text());

    QFile::remove(folder);
    click("Partager en story");
    EXPECT_TRUE(isShown("Image prête : elle est copiée (colle-la dans ta story) et ouverte dans le gestionnaire de fichiers."));
    const QImage story(folder + "/Bilan du live 2026-03-14 20-30.png");
    EXPECT_EQ(story.size(), QSize(1080, 1920));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), story.size());
    press("Return");
    EXPECT_TRUE(dismissed);
}

} // namespace
} // namespace vellmore::test

#include "support/AccountsFixture.h"
#include "support/Opener.h"
#include "support/ui/Ui.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/ChatPanel.h"

#include <QScrollBar>
#include <QTextEdit>

namespace vellmore::test {
namespace {

class ChatPanelView : public AccountsFixture {
protected:
    void show()
    {
        window.emplace(
            [&] {
                return ui::ChatPanel(
                    *engine, [&] { ++folds; }, large);
            },
            QSize(300, 360));
    }
    void TearDown() override
    {
        window.reset();
        AccountsFixture::TearDown();
    }

    QTextEdit& list() const { return *window->findChild<QTextEdit*>(); }
    QLineEdit& field() const { return *window->findChild<QLineEdit*>(); }
    QStringList lines() const { return list().toPlainText().split('\n'); }
    void reply(const QString& text)
    {
        type(&field(), text);
        press("Return");
    }

    std::optional<ViewWindow> window;
    const ui::State<bool> large;
    int folds = 0;
};

TEST_F(ChatPanelView, ShowsLinesAsPlainTextAndFollowsAFlood)
{
    start();
    show();
    EXPECT_TRUE(isShown("Les messages de Twitch, YouTube et Kick arrivent ici."));
    EXPECT_FALSE(isShown("Où envoyer ta réponse"));
    click("Agrandir le chat*");
    click("Replier le chat*");
    EXPECT_TRUE(large());
    EXPECT_EQ(folds, 1);

    click("Tester une alerte");
    EngineInternals::chat(*engine).echo(Platform::kick, "<i>léa</i>", "<img src=x>\n&amp;");
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    EXPECT_EQ(lines(), QStringList({"★  Merci pour le follow, Vellmore !", "<i>léa</i>  <img src=x> &amp;"}));

    int sent = 0;
    for (const int burst : {290, 20, 1000, 1}) {
        for (int line = 0; line < burst; ++line)
            EngineInternals::chat(*engine).echo(Platform::youtube, "bob", QString::number(++sent));
        ASSERT_TRUE(waitUntil([&] { return lines().last() == "bob  " + QString::number(sent); }));
        EXPECT_EQ(lines().size(), std::ssize(engine->chat().messages()));
    }
    EXPECT_EQ(lines().first(), "bob  " + QString::number(sent - 299));
    const QScrollBar& bar = *list().verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar.value() > 0 && bar.value() == bar.maximum(); }));
}

TEST_F(ChatPanelView, RepliesEverywhereOrToTheChosenPlatform)
{
    server.on("GET /public/v1/users", {200, R"({"data":[{"user_id":1,"name":"AnaKick"}]})"});
    server.onEach("POST /public/v1/chat", {{200, "{}"}, {429, R"({"message":"trop vite"})"}});
    startSignedIn();
    twitchChat().send("@display-name=Bob :b!b PRIVMSG #ana :Bonsoir ! Le son est vraiment très propre ce soir, bravo 👏\r\n"
                      "@display-name=Max;bits=250 :m!m PRIVMSG #ana :pour la prochaine guitare");
    show();
    engine->testAlert();
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 3; }));
    EXPECT_EQ(field().placeholderText(), "Répondre partout");
    reply(" merci ");
    ASSERT_TRUE(waitUntil([&] { return lines().last() == "AnaKick  merci"; }));
    EXPECT_EQ(server.socket("/irc", server.sockets("/irc").size() - 1, 5).received.last(), "PRIVMSG #ana :merci");

    click("Où envoyer ta réponse");
    EXPECT_EQ(menuTitles(), QStringList({"Partout", "Twitch", "Kick"}));
    choose("Kick");
    reply("encore");
    ASSERT_TRUE(waitUntil([&] { return isShown("Kick : trop vite"); }));
    EXPECT_EQ(engine->chat().messages().size(), 5u);
    screenshot(&*window, "chat-panel");

    engine->signOut(Platform::kick);
    reply("gardé");
    EXPECT_EQ(field().text(), "gardé");
    EXPECT_TRUE(isShown("Kick : non connecté (Réglages → Compte Kick)"));
    EXPECT_EQ(field().placeholderText(), "Répondre sur Kick");
}

TEST_F(ChatPanelView, LeadsThroughTheReconnectionThatAlertsNeed)
{
    const Opener browser;
    server.on(
        "POST /oauth2/device", {200, R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://t.example/a"})"});
    startSignedIn();
    show();
    twitchChat().drop();
    server.socket("/ws").drop();
    ASSERT_TRUE(waitUntil([&] { return isShown("Alertes Twitch déconnectées*") && isShown("Chat Twitch déconnecté*"); }));
    click("Où envoyer ta réponse");
    EXPECT_EQ(menuTitles(), QStringList({"Kick"}));
    choose("Kick");
    server.on("GET /oauth2/validate", {200, R"({"scopes":[]})"});
    clock.advance(5);
    ASSERT_TRUE(waitUntil([&] { return isShown("Reconnecter"); }));
    screenshot(&*window, "chat-reconnect");
    click("Reconnecter");
    EXPECT_EQ(browser.take(), "https://t.example/a");
    ASSERT_TRUE(waitUntil([&] { return isShown("ABCD-EFGH"); }));
    EXPECT_FALSE(isShown("Reconnecter"));
    click("Ouvrir");
    EXPECT_EQ(browser.take(), "https://t.example/a");
}

} // namespace
} // namespace vellmore::test

#include "PlatformFixture.h"
#include "accounts/KickAccount.h"
#include "platform/net/Fetch.h"

#include <QCryptographicHash>

namespace vellmore::test {
namespace {

const QString tokenRoute = "POST /oauth/token";
const QString chatRoute = "POST /public/v1/chat";

class Kick : public PlatformFixture {
protected:
    Kick()
    {
        kick.setClientSecret("secret");
        kick.configure("client");
        server.on(tokenRoute, {200, R"({"access_token":"access-2","refresh_token":"refresh-2"})"});
    }

    Form consentQuery() const { return ServedRequest{.target = opened.last().toString(QUrl::FullyEncoded)}.query(); }

    static QString browseTo(const QString& target)
    {
        return resultOf(net::fetch({.url = "http://127.0.0.1:5178" + target}, {})).body;
    }

    void signIn()
    {
        kick.signIn();
        EXPECT_TRUE(browseTo("/callback?code=c%261&state=" + consentQuery()["state"]).contains("Kick est connecté"));
        ASSERT_TRUE(waitUntil([&] { return kick.state().phase != Phase::waiting; }));
    }

    KickAccount kick{clock, browser};
};

TEST_F(Kick, SignsInThroughTheBrowserWithAProofKey)
{
    signIn();
    EXPECT_TRUE(kick.isSignedIn());
    EXPECT_EQ(opened.last().path(), "/oauth/authorize");
    Form exchange = server.requests(tokenRoute).at(0).form();
    const QByteArray verifier = exchange.take("code_verifier").toUtf8();
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_EQ(exchange,
        Form({{"grant_type", "authorization_code"}, {"code", "c&1"}, {"client_id", "client"}, {"client_secret", "secret"},
            {"redirect_uri", "http://localhost:5178/callback"}}));
    Form consent = consentQuery();
    EXPECT_EQ(consent.take("state").size(), 24);
    EXPECT_EQ(QByteArray::fromBase64(consent.take("code_challenge").toUtf8(), QByteArray::Base64UrlEncoding),
        QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    EXPECT_EQ(consent,
        Form({{"response_type", "code"}, {"client_id", "client"}, {"redirect_uri", "http://localhost:5178/callback"},
            {"scope", "user:read channel:read channel:write chat:write"}, {"code_challenge_method", "S256"}}));
    EXPECT_TRUE(browseTo("/callback").isEmpty()) << "the port must be closed again";
}

TEST_F(Kick, RefusesEveryRedirectButItsOwn)
{
    kick.signIn();
    const QString earlierState = consentQuery()["state"];
    for (const QString& query : {"code=c&state=" + earlierState, QString("code=c"), QString("error=access_denied")}) {
        kick.signIn();
        EXPECT_TRUE(browseTo("/favicon.ico").contains("annulée"));
        kick.configure("client");
        EXPECT_EQ(kick.state().phase, Phase::waiting);
        EXPECT_TRUE(browseTo("/callback?" + query).contains("Connexion Kick annulée."));
        EXPECT_EQ(kick.state().message, "Connexion Kick refusée ou annulée.");
    }
    EXPECT_EQ(server.count(tokenRoute), 0u);
}

TEST_F(Kick, EachFailedSignInSaysWhy)
{
    server.on(tokenRoute, {400, R"({"error":"invalid_grant"})"});
    signIn();
    EXPECT_EQ(kick.state().message, "Connexion Kick impossible : invalid_grant");

    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, KickAccount::port));
    kick.signIn();
    EXPECT_EQ(kick.state().message, "Impossible d'ouvrir le retour de connexion (port 5178 occupé ?).");

    kick.setClientSecret(" ");
    kick.signIn();
    EXPECT_TRUE(kick.state().message.startsWith("Ajoute d'abord le Client ID"));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Kick, UpdatesTheChannelUntilTheSignInExpires)
{
    const QString route = "PATCH /public/v1/channels";
    EXPECT_EQ(resultOf(kick.update("Titre", "")), "refusé : Kick non connecté");
    storeTokens("kick");
    kick.configure("client");
    server.on(
        "GET /public/v2/categories", {200, R"({"data":[{"id":"1","name":"r&b"},{"id":2,"name":"Rap"},{"id":3,"name":"R&B"}]})"});
    server.onEach(route, {{401}, {204}});
    EXPECT_EQ(resultOf(kick.update(" Titre ", "r&b")), "à jour · R&B");
    EXPECT_EQ(server.requests("GET /public/v1/categories").at(0).query()["q"], "r&b");
    EXPECT_EQ(bodyOf(server.requests(route).at(1)), Json({{"stream_title", "Titre"}, {"category_id", 3}}));
    EXPECT_EQ(server.requests(route).at(1).headers["authorization"], "Bearer access-2");
    EXPECT_EQ(resultOf(kick.update("Titre", "x")), "à jour · catégorie « x » introuvable sur Kick");
    EXPECT_EQ(resultOf(kick.update("", "x")), "rien à changer");

    server.on(route, {401, R"({"message":"Unauthorized"})"});
    server.on(tokenRoute, {400, "{}"});
    EXPECT_EQ(resultOf(kick.update("Titre", "")), "refusé : Unauthorized");
    EXPECT_EQ(kick.state().message, "La connexion Kick a expiré : reconnecte-toi.");
}

TEST_F(Kick, RepliesGoToTheChannelOfTheAccountNowSignedIn)
{
    server.onEach("GET /public/v1/users",
        {{200, R"({"data":[]})"}, {200, R"({"data":[{"user_id":1,"name":"ana"}]})"},
            {200, R"({"data":[{"user_id":2,"name":"bob"}]})"}});
    server.onEach(chatRoute, {{200, "{}"}, {403}});
    signIn();
    EXPECT_EQ(resultOf(kick.sendChat("salut")), "compte Kick introuvable");
    EXPECT_EQ(resultOf(kick.sendChat(QString(600, 'a'))), std::nullopt);
    EXPECT_EQ(bodyOf(server.requests(chatRoute).at(0)),
        Json({{"broadcaster_user_id", 1}, {"content", QString(500, 'a')}, {"type", "user"}}));

    kick.signOut();
    EXPECT_FALSE(kick.userName());
    signIn();
    EXPECT_EQ(resultOf(kick.sendChat("salut")), "reconnecte Kick une fois (nouvelle autorisation : chat)");
    EXPECT_EQ(bodyOf(server.requests(chatRoute).at(1))["broadcaster_user_id"], 2);
}

} // namespace
} // namespace vellmore::test

// The phone page in a real browser at phone size, driven over the browser's debugging protocol.
#include "RemoteFixture.h"
#include "base/Files.h"
#include "base/Json.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWebSocket>

using namespace vellmore;
using namespace vellmore::test;

namespace {

class Phone {
public:
    Phone(const QString& address, const QString& language)
    {
        const QRegularExpression announcement("listening on (ws://\\S+)\\s");
        EXPECT_TRUE(waitUntil([&] { return announcement.match(m_browser.errors()).hasMatch(); }, 120));
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const Json message = *parseJson(text.toUtf8());
            if (asInt(member(message, "id")) == m_lastID)
                m_result = member(message, "result");
        });
        m_socket.open(QUrl(announcement.match(m_browser.errors()).captured(1)));
        EXPECT_TRUE(waitUntil([&] { return m_socket.isValid(); }));

        const Json target = call("Target.createTarget", {{"url", "about:blank"}})["targetId"];
        m_session = call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["sessionId"];
        call("Emulation.setDeviceMetricsOverride", {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 1}, {"mobile", true}});
        call("Emulation.setUserAgentOverride", {{"userAgent", "Phone"}, {"acceptLanguage", language}});
        call("Page.navigate", {{"url", address}});
    }

    Json evaluate(const QString& script)
    {
        return call("Runtime.evaluate", {{"expression", script}, {"awaitPromise", true}})["result"]["value"];
    }

    bool comesToShow(const QString& text)
    {
        return waitUntil([&] { return asString(evaluate("document.body.innerText")).value_or("").contains(text); });
    }

    /// Timed by the page's own clock, so that a slow machine cannot stretch a short press.
    void pressLiveButton(int milliseconds)
    {
        evaluate(QString(R"((async () => {
            const frame = () => new Promise(requestAnimationFrame), button = document.getElementById('live');
            performance.now = () => 0;
            button.dispatchEvent(new PointerEvent('pointerdown'));
            performance.now = () => %1;
            await frame(); await frame(); await frame();
            button.dispatchEvent(new PointerEvent('pointerup'));
            performance.now = () => 5000;
            await frame(); await frame();
        })())")
                     .arg(milliseconds));
    }

    void keepScreenshot(const QString& name)
    {
        const QString data = call("Page.captureScreenshot", Json::object())["data"];
        writeFileAtomically(QCoreApplication::applicationDirPath() + '/' + name, QByteArray::fromBase64(data.toLatin1()));
    }

private:
    Json call(const char* method, const Json& parameters)
    {
        Json message{{"id", ++m_lastID}, {"method", method}, {"params", parameters}};
        if (!m_session.is_null())
            message["sessionId"] = m_session;
        m_result.reset();
        m_socket.sendTextMessage(dumpJson(message));
        EXPECT_TRUE(waitUntil([&] { return m_result.has_value(); }, 120)) << method;
        return m_result.value_or(Json());
    }

    ChildProcess m_browser{"chromium",
        {"--headless", "--no-sandbox", "--disable-gpu", "--password-store=basic", "--remote-debugging-port=0",
            "--user-data-dir=" + scratchFolder()}};
    int m_lastID = 0;
    Json m_session;
    std::optional<Json> m_result;
    QWebSocket m_socket;
};

using PhonePage = RemoteFixture;

} // namespace

TEST_F(PhonePage, FollowsTheStudioAndDrivesIt)
{
    status = {
        .scenes = {"Jeu", "<img src=x onerror=\"fetch('secret/live')\">", "Prêt"}, .active = 0, .micMuted = true, .homeScore = 2};
    Phone phone("http://127.0.0.1:47801/secret", "en-GB");
    for (const char* text : {"<img src=x", "Go live", "Ready", "Prêt", "SCENES", "Mic off", "+1 Player 2", "MATCH · 2 – 0"})
        ASSERT_TRUE(phone.comesToShow(text)) << text;

    phone.pressLiveButton(900);
    phone.evaluate("document.querySelectorAll('#scenes button')[2].click()");
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, QStringList{"scene3"});

    // The refusal lasts only until the next refresh: note it as it appears.
    phone.evaluate("const line = document.getElementById('error'); var seen = '';"
                   "new MutationObserver(() => seen += line.textContent).observe(line, {childList: true})");
    refusal = "Clé manquante";
    phone.pressLiveButton(1000);
    EXPECT_TRUE(waitUntil([&] { return phone.evaluate("seen") == "Clé manquante"; }));
    EXPECT_EQ(done, (QStringList{"scene3", "live"}));

    status.live = true;
    status.scenes = QString("A B C D E F G H I J K L").split(' ');
    status.active = 10;
    EXPECT_TRUE(phone.comesToShow("Stop the live"));
    EXPECT_EQ(phone.evaluate("document.querySelectorAll('#scenes button:not(.active)').length"), 9);
    remote.update({});
    EXPECT_TRUE(phone.comesToShow("isn't answering"));
    EXPECT_TRUE(phone.comesToShow("Stop the live"));
}

TEST_F(PhonePage, SpeaksFrenchToAFrenchPhoneAndFitsItsWidth)
{
    status = {.scenes = {"Jeu", "Discussion", QString(60, 'W')}, .active = 1, .recording = true, .discordMuted = true};
    Phone phone("http://127.0.0.1:47801/secret/", "fr-FR");
    EXPECT_TRUE(phone.comesToShow("Discord : muet"));
    EXPECT_EQ(phone.evaluate("document.documentElement.scrollWidth"), 390);
    phone.keepScreenshot("phone-page.png");
}

TEST_F(PhonePage, OpenedWithoutTheFinalSlashKeepsItsLinksUnderTheToken)
{
    Phone phone("http://127.0.0.1:47801/secret", "fr-FR");
    ASSERT_TRUE(phone.comesToShow("Prêt"));
    EXPECT_EQ(phone.evaluate("location.pathname"), "/secret/");
    EXPECT_EQ(phone.evaluate("Promise.all([...document.querySelectorAll('link[href]')]"
                             ".map(link => fetch(link.href).then(answer => answer.status))).then(codes => codes.join(' '))"),
        "200 200 200");
    for (int guess = 0; guess < 9; ++guess)
        remote.handleRequest("/guess", true);
    EXPECT_EQ(remote.handleRequest("/secret/state", true).status, 200) << "the page's own requests are no guesses";
}

TEST_F(PhonePage, EachOfItsButtonsRunsTheActionThatItShows)
{
    status.scenes = QString("A B C D E F G H I J K").split(' ');
    Phone phone("http://127.0.0.1:47801/secret/", "fr-FR");
    ASSERT_TRUE(phone.comesToShow("Prêt"));
    phone.evaluate("document.querySelectorAll('button:not(#live)').forEach(button => button.click())");
    phone.pressLiveButton(liveHoldMilliseconds);

    QStringList offered{
        "discordMic", "micEverywhere", "muteLive", "replay", "record", "fullscreen", "scoreHome", "scoreAway", "live"};
    for (int scene = 1; scene <= sceneActionCount; ++scene)
        offered << "scene" + QString::number(scene);
    ASSERT_TRUE(waitUntil([&] { return done.size() >= offered.size(); })) << done.join(' ');
    runFor(0.5);
    done.sort();
    offered.sort();
    EXPECT_EQ(done, offered);
}

#include "base/AppInfo.h"
#include "base/Json.h"
#include "support/LoopbackServer.h"
#include "support/Opener.h"
#include "support/RtmpServer.h"
#include "support/ui/SettingsFixture.h"

#include <QClipboard>
#include <QStandardPaths>

namespace vellmore::test {
namespace {

const QString packageName = "Vellmore Live.streamDeckPlugin";

class StreamDeck : public SettingsFixture {
protected:
    static QByteArray statusOf(const QString& address)
    {
        return run("node", {"-e", "http.get(process.argv[1], answer => console.log('%s', answer.statusCode))", address})
            .trimmed();
    }

    static void writeUserFile(const QString& name, const QByteArray& content)
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_FALSE(writeFileAtomically(path, content));
    }
};

// Plays the deck's application: unpacks the shipped package, starts it as its manifest says, and shows what it sends.
class Deck {
public:
    Deck()
    {
        const QString unpacked = scratchFolder();
        run("unzip", {"-q", resourcePath(packageName), "-d", unpacked});
        const QString folder = unpacked + "/com.vellmore.live.sdPlugin/";
        const Json manifest = Json::parse(readFile(folder + "manifest.json")->toStdString());
        m_plugin.emplace("node",
            QStringList{folder + manifest["CodePath"].get<QString>(), "-port", QString::number(m_server.port()), "-pluginUUID",
                "id", "-registerEvent", "registerPlugin", "-info", "{}"});
        EXPECT_TRUE(waitUntil([&] { return !m_server.sockets("/").empty() && !socket().received.isEmpty(); })) << errors();
        EXPECT_EQ(socket().received.value(0), R"({"event":"registerPlugin","uuid":"id"})");
        for (const Json& action : manifest["Actions"]) {
            EXPECT_TRUE(QFile::exists(folder + action["Icon"].get<QString>() + ".svg"));
            send("willAppear", action["UUID"].get<QString>().section('.', -1));
        }
    }

    void send(const QString& event, const QString& key)
    {
        socket().send(dumpJson({{"event", event}, {"action", "com.vellmore.live." + key}, {"context", key},
            {"payload", {{"settings", {{"padding", QString(200, 'x')}}}}}}));
    }
    void tap(const QString& key)
    {
        send("keyDown", key);
        send("keyUp", key);
    }

    // The newest message of this kind for a key; null when there is none.
    Json last(const QString& event, const QString& key)
    {
        Json found;
        for (const QString& text : socket().received) {
            if (Json message = Json::parse(text.toStdString());
                message["event"] == Json(event) && message["context"] == Json(key))
                found = message;
        }
        return found;
    }
    QString title(const QString& key) { return asString(last("setTitle", key)["payload"]["title"]).value_or("").simplified(); }
    bool isFilled(const QString& key, const char* colour)
    {
        const QString image = asString(last("setImage", key)["payload"]["image"]).value_or("");
        return QByteArray::fromBase64(image.section(',', 1).toLatin1()).contains(colour);
    }

    int quit()
    {
        socket().drop();
        return m_plugin->wait();
    }

private:
    ServedSocket& socket() { return *m_server.sockets("/").at(0); }
    QString errors() { return m_plugin->errors(); }

    LoopbackServer m_server;
    std::optional<ChildProcess> m_plugin;
};

TEST_F(StreamDeck, ACopiedAddressWorksUntilTheSecretChanges)
{
    open();
    openSettings("Télécommande");
    EXPECT_FALSE(isShown("Copier l'adresse"));
    click("Autoriser le Stream Deck*");
    EXPECT_EQ(findAll("Copier l'adresse").size(), 19);

    const auto copy = [] {
        click(find("Copier l'adresse", rowOf("Couper / remettre le son du live")));
        EXPECT_EQ(findAll("Copié ✓").size(), 1);
        return QGuiApplication::clipboard()->text();
    };
    const QString address = copy();
    EXPECT_EQ(address, "http://127.0.0.1:47800/" + settings().remoteToken + "/mute");
    click("Changer la clé secrète*");
    EXPECT_EQ(statusOf(address), "403");
    EXPECT_EQ(statusOf(copy()), "200");
    EXPECT_TRUE(engine->audioMuted());
}

TEST_F(StreamDeck, ThePluginIsOnlyCalledInstalledOnceAnApplicationHasTakenIt)
{
    const Opener opener;
    writeUserFile("mime/packages/deck.xml",
        "<mime-info xmlns='http://www.freedesktop.org/standards/shared-mime-info'><mime-type type='application/x-deck-plugin'>"
        "<glob pattern='*.streamDeckPlugin'/></mime-type></mime-info>");
    open([](AppSettings& initial) { initial.remoteAPI = true; });
    openSettings("Télécommande");
    click("Installer le plugin");
    EXPECT_EQ(opener.take(), AppInfo::value("streamDeckDownloads"));
    EXPECT_TRUE(isShown("Installe d'abord*"));

    writeUserFile("applications/opendeck.desktop", "[Desktop Entry]\nType=Application\nExec=opendeck\n");
    click("Installer le plugin");
    EXPECT_TRUE(QFile::exists(opener.take() + '/' + packageName));
    EXPECT_TRUE(isShown("Dans les plugins d'OpenDeck*"));

    writeUserFile("applications/deck.desktop",
        "[Desktop Entry]\nType=Application\nExec=xdg-open %f\nMimeType=application/x-deck-plugin;\n");
    click("Installer le plugin");
    EXPECT_TRUE(opener.take().endsWith(packageName));
    EXPECT_TRUE(isShown("Installé ✓"));
}

TEST_F(StreamDeck, ThePluginsKeysDriveTheStudioAndShowItsState)
{
    const char *green = "#1d8f68", *red = "#e24b4a";
    const RtmpServer server;
    startInRealTime([&](AppSettings& initial) {
        initial.remoteAPI = true;
        for (DestinationConfig& each : initial.destinations) {
            each.enabled = each.platform == Platform::custom;
            each.server = server.url();
            each.resolution = OutputResolution::p720;
        }
    });
    const Uuid second = engine->scenesIn(engine->liveScene().group).at(1).id;
    engine->renameScene(second, "Écran & café");
    Deck deck;
    EXPECT_TRUE(waitUntil([&] { return deck.title("scene2") == "Écran & café"; })) << deck.title("scene2");
    deck.tap("scene2");
    EXPECT_TRUE(waitUntil([&] { return deck.isFilled("scene2", green) && !deck.isFilled("scene1", green); }));
    EXPECT_EQ(engine->liveScene().id, second);

    // Without a stream key the studio refuses, and the key says so.
    deck.send("keyDown", "live");
    EXPECT_TRUE(waitUntil([&] { return !deck.last("showAlert", "live").is_null(); }));
    deck.send("keyUp", "live");
    engine->storeStreamKey("deck", Platform::custom);
    deck.tap("live");
    runFor(1.5);
    EXPECT_FALSE(engine->isLive()) << "a tap is not a hold";
    deck.send("keyDown", "live");
    EXPECT_TRUE(waitUntil([&] { return engine->isLive() && deck.isFilled("live", red); }));
    engine->stopLive();

    engine->updateSettings([](AppSettings& record) { record.remoteToken = "anothertoken"; });
    engine->toggleMicEverywhere();
    EXPECT_TRUE(waitUntil([&] { return deck.title("mic") == "Micro coupé"; }));
    deck.tap("record");
    EXPECT_TRUE(waitUntil([&] { return engine->isRecording() && deck.isFilled("record", red); }));

    stop();
    EXPECT_TRUE(waitUntil([&] { return deck.title("scene2").isEmpty() && !deck.isFilled("record", red); }));
    EXPECT_EQ(deck.quit(), 0);
}

} // namespace
} // namespace vellmore::test

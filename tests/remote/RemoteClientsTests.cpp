// The deck's plug-in ships as files of its own, and must ask the studio for what its action table answers.
#include "base/Json.h"
#include "model/StudioAction.h"
#include "remote/RemoteAPI.h"
#include "support/Support.h"

using namespace vellmore;
using namespace vellmore::test;

namespace {

const QString pluginFolder = "stream-deck/com.vellmore.live.sdPlugin";

/// What the plug-in's modules and manifest say, as the deck's own Node.js reads them.
Json deckPlugin(const QString& folder = sourcePath(pluginFolder))
{
    const char* script = R"(
        const folder = process.argv[1];
        const { HOLD_MS, KINDS } = require(folder + "/keys.js"), { PORT } = require(folder + "/studio.js");
        const keys = require(folder + "/manifest.json").Actions.map(action => action.UUID.split(".").at(-1));
        const routes = Object.fromEntries(Object.entries(KINDS).map(([name, kind]) => [name, kind.route]));
        const held = Object.keys(KINDS).filter(name => KINDS[name].mustBeHeld);
        console.log(JSON.stringify({ HOLD_MS, PORT, keys, routes, held }));
    )";
    return parseJson(run("node", {"-e", script, folder})).value_or(Json());
}

std::optional<StudioAction> actionAt(const QString& route)
{
    const auto row = std::ranges::find(studioActions, route, [](const StudioActionFacts& facts) { return facts.path; });
    return row != studioActions.end() ? std::optional(row->action) : std::nullopt;
}

} // namespace

TEST(DeckPlugin, AsksForTheActionTablesRoutesOnTheStudiosPortAndHoldsLikeTheStudio)
{
    const Json plugin = deckPlugin();
    EXPECT_EQ(plugin["PORT"], RemoteAPI::port);
    EXPECT_EQ(plugin["HOLD_MS"], liveHoldMilliseconds);

    std::set<QString> keys, kinds;
    for (const Json& key : plugin["keys"])
        keys.insert(asString(key).value_or(""));
    std::set<StudioAction> reached;
    for (const auto& [kind, route] : plugin["routes"].items()) {
        kinds.insert(QString::fromStdString(kind));
        const auto action = actionAt(asString(route).value_or(""));
        EXPECT_TRUE(action) << kind << " asks for " << route;
        if (action)
            reached.insert(*action);
    }
    EXPECT_EQ(keys, kinds) << "every key of the manifest has a kind, and every kind a key";

    std::set<StudioAction> offered{StudioAction::toggleLive, StudioAction::micEverywhere, StudioAction::record,
        StudioAction::muteLive, StudioAction::replay};
    for (const StudioAction action : allCases<StudioAction>()) {
        if (sceneNumber(action))
            offered.insert(action);
    }
    EXPECT_EQ(reached, offered);
    EXPECT_EQ(plugin["held"], Json::array({"live"}));
    EXPECT_EQ(asString(plugin["routes"]["live"]), path(StudioAction::toggleLive));
}

TEST(DeckPlugin, TakesThePortAndTheHoldFromTheFileThatTheStudioIsBuiltFrom)
{
    // The folder alone, as the deck application unpacks it, with other figures in its shared file.
    const QString copy = scratchFolder() + "/plugin";
    run("cp", {"-r", sourcePath(pluginFolder), copy});
    QFile facts(copy + "/studio.json");
    ASSERT_TRUE(facts.open(QIODevice::WriteOnly | QIODevice::Truncate));
    facts.write(R"({"port": 1234, "holdMilliseconds": 2500})");
    facts.close();

    const Json plugin = deckPlugin(copy);
    EXPECT_EQ(plugin["PORT"], 1234);
    EXPECT_EQ(plugin["HOLD_MS"], 2500);
}

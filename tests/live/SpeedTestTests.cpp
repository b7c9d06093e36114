// The upload test against a loopback stand-in for the public service, and the quality that it sets.
#include "base/AppInfo.h"
#include "live/SpeedTest.h"
#include "support/LoopbackServer.h"
#include "support/Support.h"

using namespace vellmore;
using namespace vellmore::test;
using Kind = SpeedTest::State::Kind;

namespace {

const QString route = "POST /__up";

Task<> keep(Task<SpeedTest::State> task, std::shared_ptr<std::optional<SpeedTest::State>> result)
{
    *result = co_await task;
}

SpeedTest::State measured()
{
    const auto result = std::make_shared<std::optional<SpeedTest::State>>();
    const std::stop_source stop;
    keep(SpeedTest::measureUpload(stop.get_token()), result);
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, 120));
    return result->value_or(SpeedTest::State{});
}

struct SpeedTests : testing::Test {
    SpeedTests() { AppInfo::setValue("speedTest", server.url("/__up")); }

    LoopbackServer server;
};

TEST_F(SpeedTests, TwoUploadsOfTheSameBodyGiveTheFasterSpeed)
{
    server.on(route, ServedAnswer{});
    const SpeedTest::State state = measured();
    EXPECT_EQ(state.kind, Kind::done);
    EXPECT_GT(state.uploadMbps, 0);

    const std::vector<ServedRequest> sent = server.requests(route);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, sent[1].body);
    const QByteArray& body = sent[0].body;
    ASSERT_EQ(body.size(), SpeedTest::bodyBytes);
    int randomBytes = 0;
    for (qsizetype at = 0; at < body.size(); ++at) {
        if (at % 8 != 0)
            ASSERT_EQ(body[at], '\0') << at;
        else
            randomBytes += body[at] != '\0';
    }
    // Of a million random bytes, about 4000 are zero.
    EXPECT_GT(randomBytes, 1'000'000);
    EXPECT_NE(SpeedTest::testBody(), body);
}

TEST_F(SpeedTests, OneGoodUploadIsEnoughAndNoneIsAFailure)
{
    struct Case {
        std::vector<ServedAnswer> answers;
        Kind outcome;
    };
    const std::vector<Case> cases{
        {{ServedAnswer::dropped(), ServedAnswer{}}, Kind::done},
        {{ServedAnswer{.status = 503}, ServedAnswer{.status = 201}}, Kind::done},
        {{ServedAnswer{.status = 404}, ServedAnswer{.status = 503}}, Kind::failed},
        {{ServedAnswer{.status = 400}, ServedAnswer::dropped()}, Kind::failed},
    };
    for (const Case& each : cases) {
        LoopbackServer service;
        AppInfo::setValue("speedTest", service.url("/__up"));
        service.onEach(route, each.answers);
        const SpeedTest::State state = measured();
        EXPECT_EQ(state.kind, each.outcome) << each.answers[0].status << ' ' << each.answers[1].status;
        // Qt sends a post again once when the connection is cut before any answer.
        EXPECT_GE(service.requests(route).size(), 2u);
        if (state.kind == Kind::failed)
            EXPECT_EQ(state.message, "Test impossible : vérifie ta connexion internet.");
        else
            EXPECT_GT(state.uploadMbps, 0);
    }
}

TEST_F(SpeedTests, WithoutAServiceTheTestFails)
{
    AppInfo::setValue("speedTest", "");
    EXPECT_EQ(measured().kind, Kind::failed);
}

std::vector<DestinationConfig> destinations(const std::vector<std::pair<Platform, int>>& enabledWithAudio)
{
    std::vector<DestinationConfig> all;
    for (const Platform platform : allCases<Platform>()) {
        DestinationConfig destination = DestinationConfig::defaults(platform);
        destination.enabled = false;
        destination.videoKbps = 12345;
        destination.resolution = OutputResolution::p1440;
        for (const auto& [enabled, audio] : enabledWithAudio) {
            if (enabled == platform) {
                destination.enabled = true;
                destination.audioKbps = audio;
            }
        }
        all.push_back(destination);
    }
    return all;
}

TEST(SpeedQuality, SeventyPercentOfTheLinkIsSharedWithinEachPlatformsBounds)
{
    struct Case {
        double mbps;
        std::vector<std::pair<Platform, int>> enabled;
        std::vector<std::pair<int, OutputResolution>> expected;
        QString summary;
    };
    using enum OutputResolution;
    const std::vector<Case> cases{
        {10, {{Platform::twitch, 160}, {Platform::youtube, 320}}, {{3340, p720}, {3180, p720}},
            "Twitch : 720p, 3340 kbps · YouTube : 720p, 3180 kbps"},
        {50, {{Platform::twitch, 160}}, {{6000, p1080}}, "Twitch : 1080p, 6000 kbps"},
        {2, {{Platform::kick, 160}}, {{1500, p720}}, "Kick : 720p, 1500 kbps"},
        {7, {{Platform::custom, 400}}, {{4500, p1080}}, "Serveur perso : 1080p, 4500 kbps"},
        {7, {{Platform::custom, 401}}, {{4499, p720}}, "Serveur perso : 720p, 4499 kbps"},
    };
    for (const Case& each : cases) {
        std::vector<DestinationConfig> all = destinations(each.enabled);
        const std::vector<DestinationConfig> before = all;
        SpeedTest::applyQuality(all, each.mbps);
        std::size_t enabledIndex = 0;
        for (std::size_t index = 0; index < all.size(); ++index) {
            DestinationConfig expected = before[index];
            if (expected.enabled) {
                std::tie(expected.videoKbps, expected.resolution) = each.expected[enabledIndex++];
            }
            EXPECT_EQ(all[index], expected) << each.mbps << " Mbit/s, " << platformName(all[index].platform);
        }
        EXPECT_EQ(SpeedTest::qualitySummary(all), each.summary);
    }
}

TEST(SpeedQuality, WithoutAnEnabledDestinationNothingChangesAndTheSummarySaysWhy)
{
    std::vector<DestinationConfig> all = destinations({});
    const std::vector<DestinationConfig> before = all;
    SpeedTest::applyQuality(all, 80);
    EXPECT_EQ(all, before);
    EXPECT_EQ(
        SpeedTest::qualitySummary(all), "Active au moins une plateforme à l'étape précédente pour que la qualité soit réglée.");
}

} // namespace

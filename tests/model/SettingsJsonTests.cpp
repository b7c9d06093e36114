#include "model/SettingsJson.h"

#include "base/Json.h"
#include "support/Support.h"

#include <cmath>

namespace vellmore {
namespace {

AppSettings decode(const QByteArray& text)
{
    return decodeSettings(text).value().settings;
}

Json stored(const AppSettings& settings)
{
    return parseJson(encodeSettings(settings).value()).value();
}

// A file with one scene, whose horizontal format is `format`.
QByteArray fileWithFormat(const QByteArray& format)
{
    return R"({"scenes":[{"id":"11111111-2222-3333-4444-555555555555","name":"S","group":5,"vertical":{},"horizontal":)" + format
        + "}]}";
}

SceneFormat decodeFormat(const QByteArray& format)
{
    return decode(fileWithFormat(format)).scenes[0].horizontal;
}

// Something in every list and optional field.
AppSettings busySettings()
{
    AppSettings settings;
    settings.editingTabAdded = settings.editingFollowsApp = true;
    SceneFormat& content = settings.scenes[0].vertical;
    content.screenSource = ScreenSource::window("org.app", "Fenêtre \"1\" \\/ 🎹");
    content.screenFill = false;
    content.overlays = {{.file = "a.png", .x = 0.1 + 0.2, .y = 1e-300}};
    content.browsers = {{.url = "https://example.org/a"}};
    content.nested = {{.sceneID = settings.scenes[1].id}};
    settings.scenes[1].horizontal.screenSource = ScreenSource::display(4294967295);
    settings.sceneTemplates = {settings.scenes[0]};
    settings.sceneTabs[0] = {"music", "M", SceneTab::Kind::game, "logic", "", -40.5, "a", "b", true};
    settings.stingerFile = settings.cameraID = settings.camera2ID = settings.camera3ID = settings.guestApp = settings.micSource =
        "x";
    settings.luts = {{"x.cube", "X"}};
    settings.camera2Look = {.lutFile = "x.cube", .lutName = "X"};
    settings.albumTracks = {{.path = "/a.flac", .title = "A"}};
    settings.hotkeys["replay"] = {15, 0x1800};
    settings.hotkeysOff = settings.seenTips = {"one"};
    settings.track1Plugins = {{.name = "EQ",
        .type = 4000000000,
        .state = QByteArray("\0\xff?", 3),
        .bypassed = true,
        .params = std::map<QString, float>{{"gain", 0.1f}},
        .recipe = "radio",
        .uri = "urn:eq"}};
    settings.pluginPresets = {{.name = "P", .plugins = settings.track1Plugins}};
    return settings;
}

TEST(SettingsJson, ReadsBackExactlyWhatItWrote)
{
    const AppSettings settings = busySettings();
    for (const auto& bytes : {encodeSettings(settings), encodeSettingsCompactly(settings)}) {
        const DecodedSettings decoded = decodeSettings(bytes.value()).value();
        EXPECT_TRUE(decoded.settings == settings);
        EXPECT_FALSE(decoded.lossy);
    }
}

TEST(SettingsJson, WritesTheFormThatOtherVersionsRead)
{
    EXPECT_EQ(stored(AppSettings()).size(), 78u);
    const Json json = stored(busySettings());
    EXPECT_EQ(json.size(), 84u);
    EXPECT_EQ(json["scenes"][0]["horizontal"].size(), 28u);
    EXPECT_EQ(json["scenes"][0]["horizontal"]["screenSource"].dump(), R"({"logic":{}})");
    EXPECT_EQ(json["scenes"][1]["horizontal"]["screenSource"].dump(), R"({"display":{"_0":4294967295}})");
    EXPECT_EQ(json["scenes"][0]["horizontal"]["texts"][0]["centered"], true);
    EXPECT_EQ(json["sceneTabs"][1].dump(), R"({"id":"playstation","kind":"game","name":"Jeux"})");
    EXPECT_EQ(json["hotkeys"].dump(), R"({"replay":{"keyCode":15,"modifiers":6144}})");
    EXPECT_EQ(json["track1Plugins"][0]["state"], "AP8/");
    EXPECT_TRUE(encodeSettings(busySettings())->contains(R"(https:\/\/example.org\/a)"));
}

TEST(SettingsJson, RefusesToWriteANumberThatIsNotFinite)
{
    AppSettings settings;
    settings.scenes[3].vertical.cameraBox.x = NAN;
    EXPECT_FALSE(encodeSettings(settings));
}

TEST(SettingsJson, OnlyAnObjectIsASettingsFile)
{
    for (const QByteArray& junk : QByteArrayList{"", "[]", "null", "3", R"({"fps":)", "\xff\xfe", QByteArray(200'000, '[')})
        EXPECT_FALSE(decodeSettings(junk)) << junk.left(20).toStdString();
}

TEST(SettingsJson, AnEmptyObjectIsAnOldFileRatherThanAFreshOne)
{
    const AppSettings settings = decode("{}");
    EXPECT_TRUE(settings.floatingMute && settings.onboardingDone && settings.editingTabAdded && settings.editingFollowsApp);
    ASSERT_EQ(settings.scenes.size(), 8u);
    EXPECT_EQ(settings.activeScene().name, "Je chante");
    EXPECT_EQ(settings.scenes[4].group, "montage");
    EXPECT_EQ(settings.destinations, AppSettings().destinations);
}

TEST(SettingsJson, ABadFieldFallsBackAlone)
{
    const AppSettings settings = decode(R"({"studioMode":1, "duckingDB":"3", "transition":"Cut", "cameraID":7, "recordStems":null,
        "stingerCut":2, "seenTips":["a",1], "hotkeys":{"a":{"keyCode":1,"modifiers":0},"b":{"keyCode":1}},
        "match":{"homeScore":2.5,"awayScore":3.0}, "cameraLook":{"contrast":1.2,"background":"sky"},
        "sceneTabs":[{"id":"a","name":"A","kind":"game","micSource":4}]})");
    EXPECT_FALSE(settings.studioMode);
    EXPECT_EQ(settings.duckingDB, 10);
    EXPECT_EQ(settings.transition, TransitionStyle::fade);
    EXPECT_FALSE(settings.cameraID);
    EXPECT_TRUE(settings.recordStems);
    EXPECT_EQ(settings.stingerCut, 2);
    EXPECT_TRUE(settings.seenTips.empty() && settings.hotkeys.empty());
    EXPECT_EQ(settings.match, (MatchSettings{.awayScore = 3}));
    EXPECT_EQ(settings.cameraLook, (CameraLook{.contrast = 1.2}));
    EXPECT_EQ(settings.sceneTabs, SceneTab::defaults());
}

TEST(SettingsJson, BoundsTheTimings)
{
    for (const char* fps : {"0", "-30", "100000", "1e30", "29.97"})
        EXPECT_EQ(decode(QByteArray(R"({"fps":)") + fps + "}").fps, 30) << fps;
    EXPECT_EQ(decode(R"({"fps":60})").fps, 60);
    const AppSettings settings =
        decode(R"({"audioOffsetMs":1e300,"sceneTabs":[{"id":"a","name":"A","kind":"game","audioOffsetMs":-1e300}]})");
    EXPECT_EQ(settings.audioOffsetMs, 60'000);
    EXPECT_EQ(settings.sceneTabs[0].audioOffsetMs, -60'000);
}

TEST(SettingsJson, KeepsOneDestinationPerPlatform)
{
    const AppSettings settings = decode(R"({"destinations":[{"platform":"tiktok","format":"square","videoKbps":"1"},
        {"platform":"twitch","videoKbps":4000},{"platform":"twitch","videoKbps":5000}]})");
    EXPECT_EQ(settings.destination(Platform::twitch).videoKbps, 4000);
    EXPECT_EQ(settings.destination(Platform::tiktok), DestinationConfig::defaults(Platform::tiktok));
    EXPECT_EQ(decode(R"({"destinations":[{"platform":"kick","enabled":true},{"platform":"TWITCH"}]})").destinations,
        AppSettings().destinations);
}

TEST(SettingsJson, ReadsElementsAsStrictlyAsTheirKindAsks)
{
    const SceneFormat content = decodeFormat(R"({"overlays":[{"file":"a.MOV"}],
        "texts":[{"centered":true},{"align":"right","centered":true},{"align":"up","centered":true},{"align":"up"}],
        "browsers":[{"id":"11111111-2222-3333-4444-555555555555","url":"u","visible":true,"box":{"x":0,"y":0,"width":1}}]})");
    EXPECT_EQ(content.screenBox, FrameBox::full());
    ASSERT_EQ(content.overlays.size(), 1u);
    EXPECT_TRUE(content.overlays[0].isVideo());
    EXPECT_EQ(content.overlays[0].width, 0.4);
    using enum TextAlign;
    EXPECT_TRUE(std::ranges::equal(content.texts, std::array{center, right, center, left}, {}, &TextItem::align));
    EXPECT_NE(content.texts[0].id, content.texts[1].id);
    EXPECT_TRUE(content.browsers.empty());
    EXPECT_TRUE(decodeFormat(R"({"overlays":[{"file":"a"},{"file":1}]})").overlays.empty());

    const std::pair<const char*, ScreenSource> sources[]{
        {R"({"display":{"_0":2},"other":1})", ScreenSource::display(2)},
        {R"({"display":{"_0":-1}})", {}},
        {R"({"display":{"_0":2},"window":{"bundleID":"a","title":"b"}})", {}},
        {R"({"window":{"bundleID":"a"}})", {}},
        {R"("display")", {}},
    };
    for (const auto& [text, expected] : sources)
        EXPECT_EQ(decodeFormat(QByteArray(R"({"screenSource":)") + text + "}").screenSource, expected) << text;
}

TEST(SettingsJson, AStoredSceneIsKeptWholeOrTheListIsReportedLost)
{
    const AppSettings sound = decode(fileWithFormat("{}"));
    EXPECT_EQ(sound.activeScene().name, "S");
    EXPECT_EQ(sound.activeSceneID, sound.scenes[0].id);
    EXPECT_EQ(sound.scenes[0].group, "music");

    const DecodedSettings broken = decodeSettings(fileWithFormat("[]")).value();
    EXPECT_TRUE(broken.lossy);
    EXPECT_EQ(broken.settings.activeScene().name, "Je chante");
}

TEST(SettingsJson, ANumberThatIsNotFiniteTakesItsFieldsDefault)
{
    AppSettings settings;
    settings.scenes[1].vertical.cameraBox.x = NAN;
    settings.scenes[2].horizontal.overlays = {{.file = "a.png", .aspect = -INFINITY}};
    settings.transitionDuration = NAN;
    settings.sceneTabs[0].audioOffsetMs = INFINITY;
    settings.micGainDB = INFINITY;
    settings.track1Plugins = {{.params = std::map<QString, float>{{"gain", NAN}, {"mix", 0.25F}}}};
    const AppSettings whole = [&] {
        AppSettings expected = settings;
        expected.scenes[1].vertical.cameraBox.x = 0;
        expected.scenes[2].horizontal.overlays[0].aspect = OverlayItem().aspect;
        expected.transitionDuration = 0.5;
        expected.sceneTabs[0].audioOffsetMs.reset();
        expected.micGainDB = 0;
        expected.track1Plugins[0].params = std::map<QString, float>{{"gain", 0}, {"mix", 0.25F}};
        return expected;
    }();
    ASSERT_FALSE(encodeSettings(settings));

    EXPECT_EQ(replaceNonFiniteNumbers(settings),
        (QStringList{"scenes[1].vertical.cameraBox.x", "scenes[2].horizontal.overlays[0].aspect", "transitionDuration",
            "sceneTabs[0].audioOffsetMs", "micGainDB", "track1Plugins[0].params[gain]"}));
    EXPECT_TRUE(settings == whole);
    EXPECT_TRUE(encodeSettings(settings));
    EXPECT_TRUE(replaceNonFiniteNumbers(settings).isEmpty());
}

TEST(SettingsMigration, CarriesTheSinglePictureIntoScenes)
{
    const AppSettings settings = decode(R"({"layoutH":"pip","cameraBoxH":{"x":0,"y":0,"width":1,"height":1},
        "cameraBoxV":{"x":0,"y":0,"width":1,"height":0.5},"overlaysV":[{"file":"logo.png"}]})");
    EXPECT_EQ(settings.scenes[1].horizontal, StudioScene::make("", SceneLayout::pip).horizontal);
    EXPECT_EQ(settings.scenes[1].vertical.cameraBox, (FrameBox{0, 0, 1, 0.5}));
    EXPECT_EQ(settings.scenes[2].vertical.overlays.at(0).file, "logo.png");
    EXPECT_EQ(settings.scenes[2].vertical.cameraBox, FrameBox::full());
}

TEST(SettingsMigration, CarriesSingleTrackSettings)
{
    const AppSettings old = decode(R"({"voiceFXTrack":2,"voicePreset":"robot","noiseReduction":40,"track1Voice":"deep",
        "captions":{"enabled":true,"colorHex":"#010203"}})");
    EXPECT_EQ(old.track1Voice, VoicePreset::deep);
    EXPECT_EQ(old.track2Voice, VoicePreset::robot);
    EXPECT_EQ(old.track2Denoise, 40);
    EXPECT_EQ(old.captions, (CaptionSettings{.track2 = true, .track2Color = "#010203"}));

    const AppSettings recent =
        decode(R"({"track2Denoise":null,"voicePreset":"robot","captions":{"enabled":true,"track2":false}})");
    EXPECT_EQ(recent.track1Voice, VoicePreset::normal);
    EXPECT_FALSE(recent.captions.track2);
}

TEST(SettingsMigration, ListsUsedTablesAndDropsBuiltinAccents)
{
    const AppSettings settings = decode(R"({"cameraLook":{"lutFile":"builtin:Noir Cinéma.cube"},
        "camera2Look":{"lutFile":"été.cube"},"camera3Look":{"lutFile":"été.cube","lutName":"Été"}})");
    EXPECT_EQ(settings.cameraLook.lutFile, "builtin:Noir Cinema.cube");
    EXPECT_EQ(settings.luts, (std::vector<LUTEntry>{{"été.cube", "LUT"}}));
}

TEST(SettingsMigration, OffersTheEditingTabAndItsSourceOnlyOnce)
{
    AppSettings settings;
    settings.scenes[9].horizontal.screenSource = ScreenSource::display(1);
    settings.scenes[9].vertical.screenSource = settings.scenes[1].vertical.screenSource = ScreenSource::display(0);
    const auto reread = [&] { return decode(*encodeSettings(settings)); };
    EXPECT_EQ(reread().scenes[9].horizontal.screenSource, ScreenSource::display(1));
    EXPECT_EQ(reread().scenes[9].vertical.screenSource, ScreenSource::anyEditor());
    EXPECT_EQ(reread().scenes[1].vertical.screenSource, ScreenSource::display(0));
    settings.editingFollowsApp = true;
    EXPECT_EQ(reread().scenes, settings.scenes);

    settings.sceneTabs.pop_back();
    settings.scenes.resize(8);
    EXPECT_EQ(reread().scenes.size(), 12u);
    settings.editingTabAdded = true;
    EXPECT_TRUE(reread() == settings);
}

} // namespace
} // namespace vellmore

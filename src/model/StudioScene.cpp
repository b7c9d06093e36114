#include "model/StudioScene.h"

#include "base/Text.h"
#include "model/AudioSettings.h"

namespace vellmore {
namespace {

using Template = StudioScene::Template;

template <typename Edit>
StudioScene withBothFormats(StudioScene scene, Edit edit)
{
    for (const CanvasFormat format : allCases<CanvasFormat>())
        edit(scene[format], format);
    return scene;
}

StudioScene screenScene(const QString& name, const ScreenSource& source)
{
    return withBothFormats(
        StudioScene::make(name, SceneLayout::pip), [&](SceneFormat& content, CanvasFormat) { content.screenSource = source; });
}

StudioScene cardScene(const QString& name, const QString& text, TextAnimation animation)
{
    return withBothFormats({.name = name}, [&](SceneFormat& content, CanvasFormat format) {
        content.showCamera = false;
        content.texts = {TextItem{.text = text,
            .x = 0.5,
            .y = 0.45,
            .size = format == CanvasFormat::horizontal ? 0.09 : 0.034,
            .background = false,
            .align = TextAlign::center,
            .animation = animation}};
    });
}

std::vector<StudioScene> inTab(const QString& tab, std::vector<StudioScene> scenes)
{
    for (StudioScene& scene : scenes)
        scene.group = tab;
    return scenes;
}

std::vector<StudioScene> gameSet()
{
    const StudioScene game = withBothFormats({.name = L("Jeu + caméra")},
        [](SceneFormat& content, CanvasFormat format) { applyGameLayout(GameLayout::gameCamera, content, format); });
    return inTab(
        TabID::game, {StudioScene::intro(), game, StudioScene::make(L("Discussion"), SceneLayout::camera), StudioScene::pause()});
}

} // namespace

const std::vector<SceneTab>& SceneTab::defaults()
{
    static const std::vector<SceneTab> tabs{
        {TabID::music, L("Musique"), Kind::capture},
        {TabID::game, L("Jeux"), Kind::game},
        {TabID::editing, L("Montage"), Kind::capture},
    };
    return tabs;
}

QString label(SceneTab::Kind kind)
{
    return kind == SceneTab::Kind::capture ? L("Musique / écran (%@, fenêtre…)", musicProgramName())
                                           : L("Console (PlayStation, Xbox, Switch…)");
}

QString symbol(SceneTab::Kind kind)
{
    return entryOf(kind, std::array{"pianokeys", "gamecontroller"});
}

StudioScene StudioScene::make(const QString& name, SceneLayout layout)
{
    return withBothFormats({.name = name},
        [&](SceneFormat& content, CanvasFormat format) { content.applyLayout(layout, format, defaultScreenAspect); });
}

StudioScene StudioScene::make(Template kind)
{
    const QString name = defaultName(kind);
    switch (kind) {
    case Template::logicCamera: return screenScene(name, ScreenSource::logic());
    case Template::screenCamera: return screenScene(name, ScreenSource::display(0));
    case Template::editing: return screenScene(name, ScreenSource::anyEditor());
    case Template::camera: return make(name, SceneLayout::camera);
    case Template::split: return make(name, SceneLayout::split);
    case Template::image:
    case Template::video:
    case Template::empty: break;
    }
    return withBothFormats({.name = name}, [](SceneFormat& content, CanvasFormat) { content.showCamera = false; });
}

StudioScene StudioScene::intro()
{
    return cardScene(L("Intro"), L("Le live commence…"), TextAnimation::reveal);
}

StudioScene StudioScene::pause()
{
    return cardScene(L("Je reviens"), L("Je reviens tout de suite"), TextAnimation::neon);
}

std::vector<StudioScene> StudioScene::defaultSet()
{
    std::vector scenes{intro(), make(L("Je chante"), SceneLayout::pip), make(L("Discussion"), SceneLayout::camera), pause()};
    for (const auto& set : {gameSet(), editingSet()})
        scenes.insert(scenes.end(), set.begin(), set.end());
    return scenes;
}

std::vector<StudioScene> StudioScene::editingSet()
{
    const StudioScene screenOnly =
        withBothFormats(screenScene(L("Écran seul"), ScreenSource::anyEditor()), [](SceneFormat& content, CanvasFormat) {
            content.showCamera = false;
            content.screenBox = FrameBox::full();
        });
    return inTab(TabID::editing, {intro(), screenScene(L("Montage + caméra"), ScreenSource::anyEditor()), screenOnly, pause()});
}

std::vector<StudioScene> StudioScene::talkSet()
{
    const StudioScene twoCameras = withBothFormats({.name = L("Deux caméras")}, [](SceneFormat& content, CanvasFormat format) {
        const bool sideBySide = format == CanvasFormat::horizontal;
        content.showCamera2 = true;
        content.cameraBox = sideBySide ? FrameBox{0, 0, 0.5, 1} : FrameBox{0, 0, 1, 0.5};
        content.camera2Box = sideBySide ? FrameBox{0.5, 0, 0.5, 1} : FrameBox{0, 0.5, 1, 0.5};
    });
    return inTab(TabID::talk,
        {intro(), make(L("Face caméra"), SceneLayout::camera), twoCameras,
            screenScene(L("Mon écran + moi"), ScreenSource::display(0)), pause()});
}

QString frenchLabel(Template kind)
{
    const QString text = entryOf(kind,
        std::array{"%@ + caméra", "Mon écran + caméra", "Montage (Premiere, DaVinci, Photoshop…) + caméra", "Caméra seule",
            "Moitié-moitié (%@ / caméra)", "Image plein écran…", "Vidéo plein écran…", "Scène vide"});
    const bool namesMusicProgram = kind == Template::logicCamera || kind == Template::split;
    return namesMusicProgram ? L(text, musicProgramName()) : text;
}

QString label(Template kind)
{
    return L(frenchLabel(kind));
}

QString symbol(Template kind)
{
    return entryOf(kind,
        std::array{"rectangle.inset.topright.filled", "display", "film.stack", "person.crop.rectangle", "rectangle.split.2x1",
            "photo", "film", "rectangle.dashed"});
}

QString defaultName(Template kind)
{
    return entryOf(kind,
        std::array<QString, 8>{frenchLabel(Template::logicCamera), L("Mon écran"), L("Montage"), "Caméra", "Moitié-moitié",
            "Image", L("Vidéo"), "Nouvelle scène"});
}

QString label(StudioScene::Profile profile)
{
    return L(
        entryOf(profile, std::array{"Musique", "Jeux vidéo", "Montage / création", "Discussion / podcast", "Un peu de tout"}));
}

QString symbol(StudioScene::Profile profile)
{
    return entryOf(profile, std::array{"pianokeys", "gamecontroller", "film.stack", "mic", "square.grid.2x2"});
}

QString frenchLabel(GameLayout layout)
{
    return entryOf(layout, std::array{"Jeu + caméra", "Jeu seul", "Caméra seule", "Moitié-moitié"});
}

QString label(GameLayout layout)
{
    return L(frenchLabel(layout));
}

QString symbol(GameLayout layout)
{
    return entryOf(layout,
        std::array{"rectangle.inset.bottomright.filled", "gamecontroller", "person.crop.rectangle", "rectangle.split.2x1"});
}

std::optional<GameLayout> currentGameLayout(const SceneFormat& content, CanvasFormat format)
{
    if (content.showCamera3)
        return std::nullopt;
    if (!content.showCamera)
        return content.showCamera2 ? std::optional(GameLayout::camera) : std::nullopt;
    if (!content.showCamera2)
        return GameLayout::game;
    // A half is 0.5 wide on the landscape canvas and 1 wide on the portrait one; an inset is narrower.
    const double widestInset = format == CanvasFormat::horizontal ? 0.45 : 0.9;
    return content.camera2Box.width < widestInset ? GameLayout::gameCamera : GameLayout::split;
}

void applyGameLayout(GameLayout layout, SceneFormat& content, CanvasFormat format)
{
    constexpr double gameAspect = 9.0 / 16;
    content.layout = SceneLayout::camera;
    content.showCamera = layout != GameLayout::camera;
    content.showCamera2 = layout != GameLayout::game;
    content.showCamera3 = false;

    // The game takes the place that a 16:9 screen has in the matching scene layout.
    const SceneLayout matching = layout == GameLayout::split ? SceneLayout::split
        : layout == GameLayout::camera                       ? SceneLayout::camera
                                                             : SceneLayout::pip;
    const LayoutPreset::Boxes boxes = LayoutPreset::boxes(matching, format, false, gameAspect);
    if (content.showCamera)
        content.cameraBox = boxes.screen;
    if (content.showCamera2)
        content.camera2Box = boxes.camera;
}

} // namespace vellmore

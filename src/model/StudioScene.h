// Scenes, the tabs that group them, and the ready-made scenes that a user starts from.
// Plain values: any thread.
#pragma once

#include "model/SceneFormat.h"

namespace vellmore {

// The identifiers of the tabs that the application itself creates.
namespace TabID {
inline constexpr QLatin1String music{"music"};
inline constexpr QLatin1String game{"playstation"};
inline constexpr QLatin1String editing{"montage"};
inline constexpr QLatin1String talk{"talk"};
} // namespace TabID

struct SceneTab {
    enum class Kind { capture, game };

    QString id{}; // The `group` of its scenes.
    QString name{};
    Kind kind = Kind::capture;
    // What the tab remembers of the settings while another one is in use.
    std::optional<QString> audioSource{};
    std::optional<QString> micSource{};
    std::optional<double> audioOffsetMs{};
    std::optional<QString> cameraID{};
    std::optional<QString> camera2ID{};
    std::optional<bool> camerasKnown{};

    static const std::vector<SceneTab>& defaults();
    bool operator==(const SceneTab&) const = default;
};

constexpr auto caseNames(SceneTab::Kind)
{
    return std::array{"capture", "game"};
}
QString label(SceneTab::Kind kind);
QString symbol(SceneTab::Kind kind);

struct StudioScene {
    // The kinds of new scene in the add menu.
    enum class Template { logicCamera, screenCamera, editing, camera, split, image, video, empty };
    // The choices of the first-run assistant.
    enum class Profile { music, game, editing, talk, mixed };

    Uuid id = Uuid::create();
    QString name{};
    SceneFormat horizontal = SceneFormat(CanvasFormat::horizontal);
    SceneFormat vertical = SceneFormat(CanvasFormat::vertical);
    QString group = TabID::music; // The `id` of its tab.

    SceneFormat& operator[](CanvasFormat format) { return format == CanvasFormat::horizontal ? horizontal : vertical; }
    const SceneFormat& operator[](CanvasFormat format) const
    {
        return format == CanvasFormat::horizontal ? horizontal : vertical;
    }

    // Every call builds new scenes, with new identifiers.
    static StudioScene make(const QString& name, SceneLayout layout);
    static StudioScene make(Template kind);
    static StudioScene intro();
    static StudioScene pause();
    static std::vector<StudioScene> defaultSet();
    static std::vector<StudioScene> editingSet();
    static std::vector<StudioScene> talkSet();

    bool operator==(const StudioScene&) const = default;
};

constexpr auto caseNames(StudioScene::Template)
{
    return std::array{"logicCamera", "screenCamera", "editing", "camera", "split", "image", "video", "empty"};
}
QString frenchLabel(StudioScene::Template kind);
QString label(StudioScene::Template kind);
QString symbol(StudioScene::Template kind);
QString defaultName(StudioScene::Template kind);

constexpr auto caseNames(StudioScene::Profile)
{
    return std::array{"music", "game", "editing", "talk", "mixed"};
}
QString label(StudioScene::Profile profile);
QString symbol(StudioScene::Profile profile);

// The arrangements of a game scene: camera 1 is the game, camera 2 the player's face.
// Never stored: it is recognised from the boxes.
enum class GameLayout { gameCamera, game, camera, split };
constexpr auto caseNames(GameLayout)
{
    return std::array{"gameCamera", "game", "camera", "split"};
}

QString frenchLabel(GameLayout layout);
QString label(GameLayout layout);
QString symbol(GameLayout layout);
std::optional<GameLayout> currentGameLayout(const SceneFormat& content, CanvasFormat format);
void applyGameLayout(GameLayout layout, SceneFormat& content, CanvasFormat format);

} // namespace vellmore

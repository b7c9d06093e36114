// The edits of tabs, scenes and templates, as functions over the settings record. An identifier that names nothing, an empty
// name and an impossible move all change nothing. Pure: any thread.
#pragma once

#include "model/AppSettings.h"

namespace vellmore::SceneEdits {

// Tabs. Those that add one give its identifier.

std::vector<StudioScene> scenesIn(const AppSettings& settings, const QString& tabID);
// The first tab, for a scene whose own tab is gone.
SceneTab tabOf(const AppSettings& settings, const StudioScene& scene);
QString addTab(AppSettings& settings, SceneTab::Kind kind);
QString addEditingTab(AppSettings& settings);
QString addAlbumTab(AppSettings& settings);
void renameTab(AppSettings& settings, const QString& tabID, const QString& name);
// The first scene of the first other tab that has one: what goes on air when this tab is deleted.
std::optional<Uuid> firstSceneOutside(const AppSettings& settings, const QString& tabID);
bool canDeleteTab(const AppSettings& settings, const QString& tabID, bool isLive);
void removeTab(AppSettings& settings, const QString& tabID);

// Scenes. Those that add one give its identifier.

Uuid addScene(AppSettings& settings, StudioScene::Template kind, const QString& tabID);
std::optional<Uuid> duplicateScene(AppSettings& settings, const Uuid& id);
void renameScene(AppSettings& settings, const Uuid& id, const QString& name);
// The neighbour that takes a deleted scene's place. Nothing for the last scene of a tab, which cannot be deleted.
std::optional<Uuid> neighbourOf(const AppSettings& settings, const Uuid& id);
// Swaps with the nearest scene of the same tab in the direction of `offset`.
void moveScene(AppSettings& settings, const Uuid& id, int offset);
// Takes the target's place, within one tab only.
void moveScene(AppSettings& settings, const Uuid& id, const Uuid& target);

// Templates.

// Replaces the template of that name, in any letter case. Gives the name as stored.
std::optional<QString> saveTemplate(AppSettings& settings, const Uuid& sceneID, const QString& name);
Uuid addScene(AppSettings& settings, const StudioScene& saved, const QString& tabID);

// Drags.

// `current` with the formats that a gesture changed between `start` and `drafts`. Whatever else happened meanwhile stays.
std::vector<StudioScene> mergeDrafts(
    const std::vector<StudioScene>& start, const std::vector<StudioScene>& drafts, std::vector<StudioScene> current);

} // namespace vellmore::SceneEdits

// The menus of the scenes panel, and the dialogs that they open. Main thread only.
#pragma once

#include "base/Uuid.h"
#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
struct SceneTab;
} // namespace vellmore

namespace vellmore::ui {

/// A cheap handle, made to be captured by value.
struct SceneMenus {
    StudioEngine& engine;
    /// The identifier of the tab whose scenes the panel lists.
    State<QString> group;

    /// The shown tab, or the first one when `group` names none.
    SceneTab currentTab() const;
    void showLiveTab() const;

    void newSceneMenu(Menu& menu) const;
    void tabMenu(Menu& menu) const;
    void tabContextMenu(Menu& menu, const SceneTab& tab) const;
    void sceneContextMenu(Menu& menu, Uuid id, const QString& name) const;

    void askTabName(const SceneTab& tab) const;
    void askSceneName(Uuid id, const QString& name) const;

private:
    void savedTemplates(Menu& menu) const;
    void newTabMenu(Menu& menu) const;
    void confirmRestore() const;
    void confirmSavePreset() const;
    void confirmDeleteTab(const SceneTab& tab) const;
    void askTemplateName(Uuid id, const QString& name) const;
};

} // namespace vellmore::ui

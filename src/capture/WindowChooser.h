// Which of the open windows a window source stands for, as they open, close and change their titles. One thread at a time.
#pragma once

#include "model/SceneElements.h"
#include "platform/desktop/X11Desktop.h"

#include <optional>
#include <set>

namespace vellmore {

class WindowChooser {
public:
    explicit WindowChooser(ScreenSource source);

    // `windows` has the frontmost first.
    std::optional<DesktopWindow> choose(std::vector<DesktopWindow> windows);

    bool isWantedApplication(const QString& appID) const;
    QString whyNoWindow() const;

private:
    std::optional<DesktopWindow> chooseByTitle(const std::vector<DesktopWindow>& candidates);

    ScreenSource m_source;
    std::uint32_t m_followed = 0;
    std::set<std::uint32_t> m_bystanders;
};

} // namespace vellmore

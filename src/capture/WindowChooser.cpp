#include "capture/WindowChooser.h"

#include "base/Text.h"
#include "platform/desktop/Applications.h"

#include <algorithm>

namespace vellmore {
namespace {

// The main window of the frontmost application, rather than one of its palettes or dialogs.
DesktopWindow mainWindowOf(std::vector<DesktopWindow> candidates)
{
    std::ranges::stable_partition(candidates, &DesktopWindow::isOnScreen);
    std::erase_if(candidates, [front = candidates.front().appID](const DesktopWindow& window) { return window.appID != front; });
    return std::ranges::max(candidates, {}, [](const DesktopWindow& window) {
        return std::tuple(!window.isDialog, window.isOnScreen, qint64(window.size.width()) * window.size.height());
    });
}

} // namespace

WindowChooser::WindowChooser(ScreenSource source)
    : m_source(std::move(source))
{
}

std::optional<DesktopWindow> WindowChooser::choose(std::vector<DesktopWindow> windows)
{
    std::erase_if(windows, [this](const DesktopWindow& window) { return !isWantedApplication(window.appID); });
    if (!m_source.title.isEmpty())
        return chooseByTitle(windows);
    return windows.empty() ? std::nullopt : std::optional(mainWindowOf(std::move(windows)));
}

// Titles change with the document, so a window is followed whatever it is called later, and an application's only window
// will do. But one that was open beside the chosen window never takes its place: it may be the user's mail.
std::optional<DesktopWindow> WindowChooser::chooseByTitle(const std::vector<DesktopWindow>& candidates)
{
    std::erase_if(
        m_bystanders, [&](std::uint32_t handle) { return std::ranges::count(candidates, handle, &DesktopWindow::handle) == 0; });
    auto chosen = std::ranges::find(candidates, m_followed, &DesktopWindow::handle);
    if (chosen == candidates.end())
        chosen = std::ranges::find(candidates, m_source.title, &DesktopWindow::title);
    if (chosen == candidates.end() && candidates.size() == 1 && m_bystanders.empty() && !candidates.front().isDialog)
        chosen = candidates.begin();

    m_followed = chosen == candidates.end() ? 0 : chosen->handle;
    for (const DesktopWindow& window : candidates) {
        if (window.handle != m_followed)
            m_bystanders.insert(window.handle);
    }
    return chosen == candidates.end() ? std::nullopt : std::optional(*chosen);
}

bool WindowChooser::isWantedApplication(const QString& appID) const
{
    if (m_source.kind == ScreenSource::Kind::logic)
        return applications::kind(appID) == AppKind::music;
    if (m_source.bundleID == ScreenSource::anyEditor().bundleID)
        return applications::kind(appID) == AppKind::editor;
    return applications::same(m_source.bundleID, appID);
}

QString WindowChooser::whyNoWindow() const
{
    if (m_source.kind == ScreenSource::Kind::logic)
        return L("Ouvre %@ : sa fenêtre s'affichera ici.", m_source.label());
    if (m_source.bundleID == ScreenSource::anyEditor().bundleID)
        return L("Ouvre ton app de montage (Kdenlive, DaVinci Resolve, Shotcut…) : sa fenêtre s'affichera ici.");
    if (m_source.title.isEmpty())
        return L("Ouvre %@ : sa fenêtre s'affichera ici.", applications::displayName(m_source.bundleID));
    return L("Fenêtre de %@ introuvable : rouvre-la, ou choisis une autre source.", applications::displayName(m_source.bundleID));
}

} // namespace vellmore

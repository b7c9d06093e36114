// Banners, and the twenty actions that reach the studio from hot keys and remote controls. Main thread.
#include "engine/StudioEngine.h"

namespace vellmore {

void StudioEngine::showBanner(const QString& text, bool sound, std::optional<BannerAction> action, double seconds)
{
    banner = text;
    bannerAction = std::move(action);
    (void)sound;
    m_bannerWork = scheduler.after(seconds, [this] { setBanner({}); });
}

void StudioEngine::setBanner(std::optional<QString> text)
{
    banner = std::move(text);
    if (!banner())
        bannerAction = std::nullopt;
}

} // namespace vellmore

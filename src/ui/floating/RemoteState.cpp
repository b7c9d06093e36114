#include "ui/floating/RemoteState.h"

#include "base/Text.h"
#include "engine/StudioEngine.h"
#include "model/StudioAction.h"

namespace vellmore::ui {
namespace {

constexpr double holdSeconds = liveHoldMilliseconds / 1000.0;
constexpr double holdTickSeconds = 1.0 / 30;
constexpr double warningHoldsSeconds = 10;
constexpr double problemSeconds = 6;
constexpr int longestRefusal = 60;
constexpr int longestRecordingProblem = 70;

void setRemoteShown(StudioEngine& engine, bool shown)
{
    engine.updateSettings([=](AppSettings& settings) { settings.floatingRemote = shown; });
    // The remote also stands in for a closed main window, when the setting may be off already.
    engine.updateFloatingRemote();
}

} // namespace

std::optional<RemotePart> RemoteLayout::part(double x, int width)
{
    constexpr int liveEdge = pad + grip + gap;
    if (x >= width - pad - close)
        return RemotePart::close;
    if (x >= liveEdge + buttonWidth(width) + gap)
        return RemotePart::record;
    return x < liveEdge ? std::nullopt : std::optional(RemotePart::live);
}

RemoteState::RemoteState(StudioEngine& engine, std::function<void()> showStudio)
    : m_engine(engine)
    , m_showStudio(std::move(showStudio))
{
}

void RemoteState::say(std::optional<QString> text, double seconds)
{
    m_messageClear = text ? m_engine.scheduler.after(seconds, [this] { message = std::nullopt; }) : Timer();
    message = std::move(text);
}

void RemoteState::press(RemotePart part)
{
    cancelPress();
    pressed = part;
    if (part == RemotePart::live)
        startHold();
}

void RemoteState::release(std::optional<RemotePart> partUnderPointer)
{
    const std::optional<RemotePart> part = pressed();
    if (m_holdTimer.isActive())
        say(L("Maintiens 1 seconde"));
    cancelPress();
    if (part != partUnderPointer)
        return;
    if (part == RemotePart::record)
        record();
    else if (part == RemotePart::close)
        close();
}

void RemoteState::cancelPress()
{
    m_holdTimer.cancel();
    hold = 0.0;
    pressed = std::nullopt;
}

void RemoteState::startHold()
{
    m_holdTimer = m_engine.scheduler.every(holdTickSeconds, [this, start = m_engine.scheduler.now()] {
        const double progress = (m_engine.scheduler.now() - start) / holdSeconds;
        hold = progress < 1 ? progress : 0.0;
        if (progress >= 1) {
            m_holdTimer.cancel();
            toggleLive();
        }
    });
}

std::optional<QString> RemoteState::goLiveWarning() const
{
    if (m_engine.isLive() || (m_warnedAt && m_engine.scheduler.now() - *m_warnedAt <= warningHoldsSeconds))
        return std::nullopt;
    if (m_engine.audioMuted())
        return L("Son du live coupé");
    if (m_engine.cameraHidden())
        return L("Caméra masquée");
    return std::nullopt;
}

void RemoteState::toggleLive()
{
    if (const auto warning = goLiveWarning()) {
        m_warnedAt = m_engine.scheduler.now();
        return say(*warning + " · " + L("maintiens encore pour lancer"), problemSeconds);
    }
    m_warnedAt.reset();
    const std::optional<QString> refusal = m_engine.toggleLiveRemotely();
    if (!refusal || graphemeCount(*refusal) <= longestRefusal)
        return say(refusal, problemSeconds);
    say(L("Voir Vellmore Live"), problemSeconds);
    m_engine.alert = refusal;
    m_showStudio();
}

void RemoteState::record()
{
    m_engine.toggleRecording();
    if (!m_engine.isRecording() && !m_engine.recordStartedAt() && m_engine.alert())
        say(firstGraphemes(*m_engine.alert(), longestRecordingProblem));
}

void RemoteState::close()
{
    setRemoteShown(m_engine, false);
    m_engine.showBanner(L("Télécommande cachée : pour la retrouver, bouton « Télécommande » en haut de Vellmore Live (ou ⌃⌥L)."),
        false, StudioEngine::BannerAction{L("La remettre"), [&engine = m_engine] { setRemoteShown(engine, true); }});
}

} // namespace vellmore::ui

#include "ui/settings/SettingsView.h"

#include "capture/CameraCapture.h"
#include "engine/StudioEngine.h"
#include "ui/floating/PhoneRemoteSection.h"
#include "ui/help/Help.h"
#include "ui/kit/Kit.h"
#include "ui/settings/Sections.h"
#include "ui/settings/StreamKeyDrafts.h"
#include "ui/sheets/AccountSections.h"
#include "ui/sheets/LiveInfoEditor.h"

#include <QScreen>

namespace vellmore::ui {
namespace {

constexpr QSize windowSize(640, 720);
constexpr int titleBarRoom = 48;
/// Lets the settings go away before the assistant comes.
constexpr double assistantDelaySeconds = 0.4;

enum class SettingsTab { platforms, accounts, picture, chat, control, general };

struct TabFace {
    SettingsTab tab;
    const char* title;
    const char* icon;
};

constexpr TabFace tabFaces[] = {
    {SettingsTab::platforms, "Plateformes", "dot.radiowaves.left.and.right"},
    {SettingsTab::accounts, "Comptes et titre", "person.crop.circle"},
    {SettingsTab::picture, "Image et son", "camera"},
    {SettingsTab::chat, "Chat", "bubble.left.and.bubble.right"},
    {SettingsTab::control, "Télécommande", "keyboard"},
    {SettingsTab::general, "Général", "gearshape"},
};

/// What lasts from one tab to the next.
struct Opening {
    StreamKeyDrafts keys;
    std::vector<CameraInfo> cameras = CameraCapture::cameras();
    std::vector<AudioDeviceInfo> audioDevices = AudioCapture::inputDevices();
    Action relaunchAssistant;
};

View tabBar(const State<SettingsTab>& current)
{
    const auto button = [=](const TabFace& face) {
        const auto isCurrent = [=] { return current() == face.tab; };
        View label = Column(3, {Symbol(face.icon).font(14).height(18), Text(face.title).font(11).lines(1).shrinksTo(0.8)})
                         .align(Qt::AlignHCenter);
        return PlainButton(label, [=] { current.set(face.tab); })
            .name(face.title)
            .padding(0, 6)
            .fillWidth()
            .fill([=] { return isCurrent() ? Theme::control : Theme::clear; }, 7)
            .color([=] { return isCurrent() ? Theme::text : Theme::muted; });
    };
    return Grid(std::size(tabFaces), 4, {Each(tabFaces, button)}).padding(16, 0, 16, 8);
}

Views sections(StudioEngine& engine, SettingsTab tab, const Opening& opening)
{
    switch (tab) {
    case SettingsTab::platforms: return {DestinationsSection(engine, opening.keys)};
    case SettingsTab::accounts:
        return {LiveInfoSection(engine), TwitchAccountSection(engine), KickAccountSection(engine), YouTubeAccountSection(engine)};
    case SettingsTab::picture: return {VideoSection(engine, opening.cameras), AudioSection(engine, opening.audioDevices)};
    case SettingsTab::chat: return {ChatSection(engine)};
    case SettingsTab::control:
        return {FloatingRemoteSection(engine), StreamDeckSection(engine), PhoneRemoteSection(engine), ShortcutsSection(engine)};
    case SettingsTab::general:
        return {
            Section({}, {Button("Relancer l'assistant de démarrage", opening.relaunchAssistant)}),
            SettingsHistorySection(engine),
            AboutSection(engine),
            ScenePackSection(engine),
        };
    }
    return {};
}

View SettingsView(StudioEngine& engine, const Action& dismiss, const Action& showAssistant)
{
    const State<SettingsTab> tab(SettingsTab::platforms);
    Opening opening;
    const auto finish = [&engine, dismiss, keys = opening.keys] {
        const bool isSaved = keys.save(engine);
        if (isSaved)
            dismiss();
        return isSaved;
    };
    opening.relaunchAssistant = [=] {
        if (finish())
            showAssistant();
    };

    // On a low screen the form gives way, so that "Terminé" and the tabs stay in sight.
    const int height = std::min(windowSize.height(), QGuiApplication::primaryScreen()->availableSize().height() - titleBarRoom);
    return Column(0,
        {
            Row(8, {Text("Réglages").font(16, Weight::medium), Spacer(), Button("Terminé", finish).defaultAction()}).padding(20),
            tabBar(tab),
            Rebuild(tab, [=, &engine](SettingsTab shown) { return Form(sections(engine, shown, opening)); }),
        })
        .size(windowSize.width(), height)
        .fill(Theme::background)
        .onAppear([&engine] { engine.meterUpdatesPaused = true; })
        .onDisappear([&engine] { engine.meterUpdatesPaused = false; });
}

} // namespace

View withSettingsSheet(View host, StudioEngine& engine, const Binding<bool>& shown)
{
    const auto delay = std::make_shared<Timer>();
    const Action showAssistant = [delay, &engine] {
        *delay = engine.scheduler.after(assistantDelaySeconds, [&engine] { engine.showOnboarding = true; });
    };
    const Action dismiss = [shown] { shown.set(false); };
    return host.sheet(
        shown, [=, &engine] { return SettingsView(engine, dismiss, showAssistant); }, L("Réglages"));
}

} // namespace vellmore::ui

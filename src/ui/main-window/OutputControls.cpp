// The top bar's controls for the outputs other than the live: virtual camera, recording and replay.
// Main thread only.
#include "audio/AudioDriverInstaller.h"
#include "engine/StudioEngine.h"
#include "recording/VirtualCamera.h"
#include "recording/VirtualMic.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/TopBar.h"

namespace vellmore::ui {

namespace {

void delayMenu(Menu& menu, StudioEngine& engine)
{
    constexpr int stepMs = 40;
    constexpr int longestMs = 320;
    const Binding<double> offset = setting(engine, &AppSettings::audioOffsetMs);
    const double stored = std::trunc(offset());
    bool isListed = false;
    for (int delay = 0; delay <= longestMs; delay += stepMs) {
        isListed |= stored == delay;
        menu.item(delay == 0 ? L("Aucun décalage") : L("Retarder le son de %@ ms", delay), [=] { offset.set(delay); })
            .checked(stored == delay);
    }
    if (!isListed)
        menu.item(L("%@ ms (réglé dans ⚙️)", stored), {}).checked(true);
}

void recordMenu(Menu& menu, StudioEngine& engine)
{
    const bool isIdle = !engine.isRecording();
    menu.section("Format de l'enregistrement");
    menu.picker(setting(engine, &AppSettings::recordMode),
        choicesOf(allCases<RecordMode>(), [](RecordMode mode) { return label(mode); }), isIdle);
    menu.separator();
    menu.section("Qualité de l'enregistrement");
    menu.picker(setting(engine, &AppSettings::recordQuality),
        {{OutputResolution::p1080, "1080p"}, {OutputResolution::p1440, "1440p"},
            {OutputResolution::p2160, L("4K (très net, pour le montage)")}},
        isIdle);
    menu.separator();
    menu.submenu("Synchro son / image", [&engine](Menu& delays) { delayMenu(delays, engine); });
    menu.item("Mesurer la synchro automatiquement (clap)…", [&engine] { engine.startSyncCalibration(); })
        .enabled(!engine.syncCalibrationLeft());
    menu.toggle("Enregistrer automatiquement pendant le live", setting(engine, &AppSettings::recordWithLive));
    menu.toggle("Pistes séparées (voix, prod/jeu, musique, appels) pour le montage", setting(engine, &AppSettings::recordStems))
        .enabled(isIdle);
    menu.toggle("Garder aussi une copie du son en WAV", setting(engine, &AppSettings::recordWAV)).enabled(isIdle);
    menu.separator();
    menu.toggle(
        "Télécommande flottante (Live et Enregistrer par-dessus tes apps)", setting(engine, &AppSettings::floatingRemote));
    menu.separator();
    menu.item("Ouvrir le dossier des enregistrements", [&engine] { engine.openRecordingsFolder(); });
}

void replayMenu(Menu& menu, StudioEngine& engine)
{
    const bool isOn = engine.isReplayOn();
    menu.item("Clip TikTok (30 dernières secondes en 9:16)", [&engine] { engine.saveTikTokClip(); });
    menu.toggle("Signer mes clips « Fait avec Vellmore Live »", setting(engine, &AppSettings::signClips));
    menu.separator();
    menu.item(isOn ? "Désactiver le replay" : "Activer le replay", [=, &engine] { engine.setReplay(!isOn); });
}

void virtualCameraMenu(Menu& menu, StudioEngine& engine)
{
    const bool isOn = engine.isVirtualCameraOn();
    const CanvasFormat current = engine.settings().virtualCameraFormat;
    const auto formatItem = [&](CanvasFormat format, const char* title, const char* symbol) {
        const bool isChosen = isOn && current == format;
        menu.item(title, [&engine, format] { engine.setVirtualCamera(format); }).symbol(isChosen ? "checkmark" : symbol);
    };
    formatItem(CanvasFormat::horizontal, "16:9 · Zoom, Discord, OBS…", "rectangle");
    formatItem(CanvasFormat::vertical, "9:16 · TikTok LIVE Studio (live vertical)", "rectangle.portrait");
    menu.separator();
    virtualMicItem(menu, engine);
    if (isOn) {
        menu.separator();
        menu.item("Arrêter la caméra virtuelle", [&engine] { engine.setVirtualCamera(false); });
    }
    uninstallVirtualDevicesItem(menu, engine, VirtualCamera::deviceName() == VirtualCamera::ownDeviceName);
}

} // namespace

void virtualMicItem(Menu& menu, StudioEngine& engine)
{
    if (AudioDriverInstaller::needsInstall())
        menu.item("Installer le micro « Vellmore Live Audio »…", [&engine] { engine.installVirtualMic(); });
    else
        menu.text("Son du live : micro « Vellmore Live Audio »");
}

void uninstallVirtualDevicesItem(Menu& menu, StudioEngine& engine, bool ownCameraPresent)
{
    if (!VirtualMic::isInstalled() && !ownCameraPresent)
        return;
    menu.separator();
    menu.item("Désinstaller la caméra et le micro Vellmore…", [&engine] { engine.uninstallVirtualDevices(); });
}

View VirtualCameraMenu(StudioEngine& engine)
{
    const auto isOn = [&engine] { return engine.isVirtualCameraOn(); };
    const auto help = [=, &engine] {
        return isOn() ? L("Caméra virtuelle active en %@ : choisis « %@ » dans Zoom, Discord, TikTok LIVE Studio… (clic pour "
                          "changer ou arrêter)",
                   ratio(engine.settings().virtualCameraFormat), VirtualCamera::deviceName())
                      : L("Caméra virtuelle : utilise ton rendu Vellmore Live comme webcam, en 16:9 (Zoom, Discord…) ou en 9:16 "
                          "(TikTok LIVE Studio)");
    };
    const auto chip = [=, &engine](bool on) {
        View label = Row(4,
            {
                Symbol("web.camera"),
                on ? Text([&engine] { return ratio(engine.settings().virtualCameraFormat); }).font(11, Weight::medium) : View(),
            })
                         .font(13);
        return Chip(MenuButton(label.padding(on ? 8 : 0, 0), [&engine](Menu& menu) { virtualCameraMenu(menu, engine); }), isOn)
            .minWidth(34)
            .minHeight(30)
            .align(Qt::AlignCenter)
            .name("Caméra virtuelle")
            .help(help);
    };
    return When(
        isOn, [=] { return chip(true); }, [=] { return chip(false); });
}

View RecordControl(StudioEngine& engine, BarWidth width)
{
    const auto title = [=, &engine] {
        return engine.isRecording() ? QString("Stop") : width == BarWidth::full ? L("rec.button") : QString("REC");
    };
    View label = Row(7,
        {
            Dot([&engine] { return Theme::live.opacity(engine.isRecording() && isBlinkDark(engine) ? 0.3 : 1); }, 9),
            Text(title).visible([=, &engine] { return width != BarWidth::minimal || engine.isRecording(); }),
        });
    return Row(0,
        {
            PlainButton(label, [&engine] { engine.toggleRecording(); })
                .padding(12, 0, 10, 0)
                .height(32)
                .radius(8)
                .name([&engine] { return engine.isRecording() ? "Stop" : "rec.button"; })
                .shortcut("Ctrl+Shift+R"),
            Divider(Theme::lineStrong).height(20),
            MenuButton(Symbol("chevron.down").font(11), [&engine](Menu& menu) { recordMenu(menu, engine); })
                .size(30, 32)
                .radius(8)
                .name("Options d'enregistrement"),
        })
        .radius(8)
        .border(Theme::lineStrong, 0.5);
}

View ReplayButton(StudioEngine& engine, BarWidth width)
{
    return Chip(PlainButton(chipLabel("gobackward.30", "Replay", width), [&engine] { engine.saveReplay(); }), engine.isReplayOn)
        .name("Replay")
        .help([&engine] {
            return engine.isReplayOn() ? "Sauvegarder les 30 dernières secondes (⌘⇧S)"
                                       : "Activer le replay : garde en permanence les 30 dernières secondes";
        })
        .shortcut("Ctrl+Shift+S")
        .contextMenu([&engine](Menu& menu) { replayMenu(menu, engine); });
}

} // namespace vellmore::ui

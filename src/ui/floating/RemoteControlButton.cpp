#include "ui/floating/RemoteControlButton.h"

#include "base/Clock.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"
#include "platform/desktop/Workspace.h"
#include "remote/RemoteControl.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr double pollSeconds = 3;
const QUrl remoteSupportPage("https://remotedesktop.google.com/support");

/// Follows the state of screen sharing, reading it off the main thread.
class SharingWatch {
public:
    void start()
    {
        refresh();
        m_poll = Scheduler::main().every(pollSeconds, [this] { refresh(); });
    }

    void stop() { m_poll.cancel(); }

    void refresh()
    {
        const auto store = m_lifetime.onMain([this](RemoteControl::State state) { m_state = state; });
        (void)m_queue.tryPost(1, [store] { store(RemoteControl::state()); });
    }

    bool isEnabled() const { return m_state().enabled; }
    int connected() const { return m_state().connected; }
    Color color() const { return connected() > 0 ? Theme::warn : isEnabled() ? Theme::ok : Theme::muted; }

private:
    Published<RemoteControl::State> m_state;
    Timer m_poll;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.sharing"};
};

using Watch = std::shared_ptr<SharingWatch>;

QString statusText(const SharingWatch& watch)
{
    if (watch.connected() > 0)
        return L(watch.connected() == 1 ? "%@ connecté" : "%@ connectés", watch.connected());
    return L(watch.isEnabled() ? "Prêt" : "Désactivé");
}

View explanation(const char* text)
{
    return Text(text).font(11).color(Theme::muted);
}

View sharingSettingsButton(const char* title)
{
    const State<bool> hasNone(false);
    return Group({
        Button(title, [=] { hasNone.set(!RemoteControl::openSharingSettings()); }).small(),
        When(hasNone,
            [] {
                return Text(
                    "Ton bureau n'a pas de réglages de partage : lance ou arrête toi-même un serveur VNC (x11vnc, wayvnc).")
                    .font(11)
                    .color(Theme::warn);
            }),
    });
}

View howToConnect()
{
    const State<bool> copied(false);
    const QString address = RemoteControl::localAddress();
    const auto copy = [=] {
        copyToClipboard(address);
        copied.set(true);
    };
    return Group({
        explanation("Ton collègue sur Mac : app « Partage d'écran » → il tape ton identifiant Apple (ou ton numéro). "
                    "Tu acceptes et tu choisis « Autoriser le contrôle »."),
        explanation("Sur le même Wi-Fi, il peut aussi taper cette adresse dans le Finder (⌘K) :"),
        Row(8,
            {
                SelectableText(address).font(12).monospaced(),
                Spacer(),
                Button([=] { return L(copied() ? "Copié ✓" : "Copier"); }, copy).small(),
            }),
        sharingSettingsButton("Couper l'accès (réglages de partage)"),
    });
}

View howToEnable()
{
    return Group({
        explanation("1. Active « Partage d'écran » (et ajoute ton compte), puis reviens ici."),
        sharingSettingsButton("Ouvrir les réglages de partage"),
    });
}

View helpPanel(const Watch& watch)
{
    watch->refresh();
    return Column(12,
        {
            Row(8,
                {
                    Text("Contrôle à distance").font(13, Weight::medium),
                    Spacer(),
                    Text([=] { return statusText(*watch); }).font(12).color([=] { return watch->color(); }),
                }),
            When([=] { return watch->isEnabled(); }, howToConnect, howToEnable),
            Divider(),
            Row(8,
                {
                    explanation("Collègue sur Windows ?"),
                    Spacer(),
                    Button(QString("Chrome Remote Desktop"), [] { desktop::openUrl(remoteSupportPage); }).small(),
                }),
            Text("Le live et le son continuent normalement pendant qu'il te contrôle.").font(11).color(Theme::faint),
        })
        .padding(16)
        .width(330);
}

} // namespace

View RemoteControlButton()
{
    const State<bool> open(false);
    const Watch watch = std::make_shared<SharingWatch>();
    const auto isInUse = [=] { return watch->connected() > 0; };
    const auto fill = [=] {
        return isInUse() ? Theme::warn.opacity(0.22) : watch->isEnabled() ? Theme::ok.opacity(0.16) : Theme::control;
    };
    return PlainButton(
        Symbol([=] { return QString(isInUse() ? "cursorarrow.motionlines" : "cursorarrow.rays"); }), [=] { open.toggle(); })
        .font(13)
        .color([=] { return watch->color(); })
        .size(34, 30)
        .fill(fill, 8)
        .help([=] {
            return L(isInUse() ? "Quelqu'un contrôle ton Mac en ce moment"
                               : "Contrôle à distance : laisse ton collègue utiliser ta souris (Logic…)");
        })
        .onAppear([=] { watch->start(); })
        .onDisappear([=] { watch->stop(); })
        .popover(open, [=] { return helpPanel(watch); });
}

} // namespace vellmore::ui

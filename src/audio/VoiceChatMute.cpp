#include "audio/VoiceChatMute.h"

#include "base/Log.h"
#include "base/Text.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Applications.h"

namespace vellmore {
namespace {

constexpr double retryDelay = 0.3;
constexpr int mostAttempts = 10;
constexpr double readBackDelay = 0.3;

const QStringList mutingNames = {"mute", "mute microphone", "turn off microphone", "muet", "rendre muet", "mettre en sourdine",
    "couper le micro", "désactiver le micro"};
const QStringList unmutingNames = {"unmute", "unmute microphone", "turn on microphone", "ne plus rendre muet",
    "rétablir le micro", "réactiver le micro", "activer le micro"};

void log(const QString& message)
{
    appendLog("discord-debug.log", message);
}

bool isMuteButton(const QString& name)
{
    const QString plain = name.trimmed().toLower();
    return mutingNames.contains(plain) || unmutingNames.contains(plain);
}

} // namespace

struct VoiceChatMute::Outcome {
    enum Kind { notRunning, notTrusted, notFound, refused, unchanged, pressed };

    Kind kind;
    QString error = {};
};

class VoiceChatMute::Button {
public:
    explicit Button(QString appID)
        : m_appID(std::move(appID))
    {
    }

    Outcome press(Request request, bool lastKnownMuted)
    {
        if (const std::optional<Outcome::Kind> failure = find())
            return {*failure};
        if (request != Request::toggle && isMuted().value_or(lastKnownMuted) == (request == Request::mute))
            return {Outcome::unchanged};
        const std::optional<QString> error = bus.press(*m_toggle);
        return error ? Outcome{Outcome::refused, *error} : Outcome{Outcome::pressed};
    }

    // Nothing when the button is at hand.
    std::optional<Outcome::Kind> find()
    {
        if (m_toggle && isMuteButton(bus.name(*m_toggle)))
            return std::nullopt;
        m_toggle.reset();
        if (!applications::findRunning(m_appID))
            return Outcome::notRunning;
        const auto roots =
            bus.applications([this](qint64 pid) { return applications::same(applications::identifyProcess(pid), m_appID); });
        if (roots.empty() && !bus.isEnabled())
            return Outcome::notTrusted;
        m_toggle = bus.findButton(roots, isMuteButton);
        return m_toggle ? std::nullopt : std::optional(Outcome::notFound);
    }

    // Some versions tell by the button's state, others by its name.
    std::optional<bool> isMuted()
    {
        if (!m_toggle)
            return std::nullopt;
        return unmutingNames.contains(bus.name(*m_toggle).trimmed().toLower()) ? true : bus.isOn(*m_toggle);
    }

    desktop::Accessibility bus;

private:
    const QString m_appID;
    std::optional<desktop::AccessibleElement> m_toggle;
};

VoiceChatMute::VoiceChatMute(QString appID, Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_button(std::make_unique<Button>(std::move(appID)))
{
}

VoiceChatMute::~VoiceChatMute()
{
    m_queue.discardPending();
    m_button->bus.cancel();
}

void VoiceChatMute::press(Request request, std::function<void(bool)> done)
{
    m_pending.push_back({request, std::move(done)});
    if (m_pending.size() == 1)
        attempt(1);
}

void VoiceChatMute::attempt(int number)
{
    log(formatText("press, attempt %d", number));
    const auto report = m_lifetime.onMain([this, number](const Outcome& outcome) { attempted(number, outcome); });
    m_queue.post(
        [this, report, request = m_pending.front().request, muted = isMuted()] { report(m_button->press(request, muted)); });
}

void VoiceChatMute::attempted(int number, const Outcome& outcome)
{
    if (outcome.kind != Outcome::notRunning)
        needsAccessibility = outcome.kind == Outcome::notTrusted || outcome.error == "AccessDenied";
    switch (outcome.kind) {
    case Outcome::pressed:
        log("pressed");
        problem = std::nullopt;
        m_timer = m_scheduler.after(readBackDelay, [this] { readBack(); });
        return;
    case Outcome::unchanged:
        problem = std::nullopt;
        isMuted = m_pending.front().request == Request::mute;
        break;
    case Outcome::notRunning: problem = L("Discord n'est pas ouvert."); break;
    case Outcome::notTrusted:
        problem = L(
            "macOS bloque Vellmore Live : dans Accessibilité, retire Vellmore Live (−) puis rajoute-le (+) depuis Applications.");
        break;
    case Outcome::refused:
        problem = L("Discord a refusé le clic (code %@). Vérifie l'autorisation Accessibilité de Vellmore Live.", outcome.error);
        break;
    case Outcome::notFound:
        if (number < mostAttempts) {
            m_timer = m_scheduler.after(retryDelay, [this, number] { attempt(number + 1); });
            return;
        }
        problem =
            L("Bouton micro de Discord introuvable : rejoins un salon vocal (Discord peut rester derrière, mais pas quitté).");
        break;
    }
    log(problem().value_or("already as asked"));
    finish(false);
}

void VoiceChatMute::readBack()
{
    const auto report = m_lifetime.onMain([this](std::optional<bool> muted) {
        isMuted = muted.value_or(!isMuted());
        log(isMuted() ? "now muted" : "now open");
        finish(true);
    });
    m_queue.post([this, report] { report(m_button->isMuted()); });
}

void VoiceChatMute::finish(bool pressed)
{
    // Taken out only afterwards, so that a request made by `done` waits its turn.
    if (const auto done = m_pending.front().done)
        done(pressed);
    m_pending.pop_front();
    if (!m_pending.empty())
        attempt(1);
}

void VoiceChatMute::warmUp()
{
    if (!m_pending.empty())
        return;
    const auto report = m_lifetime.onMain([this](std::optional<bool> muted) {
        if (muted && m_pending.empty())
            isMuted = *muted;
    });
    (void)m_queue.tryPost(1, [this, report] { report(m_button->find() ? std::nullopt : m_button->isMuted()); });
}

void VoiceChatMute::enableAccessibility()
{
    m_queue.post([this] { log(m_button->bus.enable() ? "accessibility turned on" : "no accessibility service"); });
}

} // namespace vellmore

// Global keys on Wayland, where only the desktop can see them: it is asked through its shortcuts portal,
// and may let the user confirm or change each combination. Main thread.
#include "platform/desktop/GlobalKeys.h"
#include "platform/desktop/Portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <map>
#include <optional>

namespace vellmore::desktop {
namespace {

const QString interface = "GlobalShortcuts";

using PortalShortcuts = QList<std::pair<QString, QVariantMap>>;

/// A chord as the freedesktop shortcuts convention writes it: "LOGO+ALT+m".
QString triggerOf(const KeyChord& chord, const Keymap& keymap)
{
    const auto part = [&](Qt::KeyboardModifier modifier, const char* name) {
        return QString(chord.modifiers.testFlag(modifier) ? name : "");
    };
    return part(Qt::ControlModifier, "CTRL+") + part(Qt::MetaModifier, "LOGO+") + part(Qt::AltModifier, "ALT+")
        + part(Qt::ShiftModifier, "SHIFT+") + keymap.symbolName(chord.key);
}

class PortalKeys final : public GlobalKeys {
public:
    explicit PortalKeys(Handlers handlers)
        : m_handlers(std::move(handlers))
    {
    }

    ~PortalKeys() override { closeSession(); }

    void bind(std::vector<Binding> bindings) override
    {
        if (m_fallback)
            return m_fallback->bind(std::move(bindings));
        if (bindings == m_bindings)
            return;
        // A session takes its shortcuts once and for all.
        closeSession();
        m_bindings = std::move(bindings);
        if (!m_bindings.empty())
            request("CreateSession", {}, {{"session_handle_token", newPortalToken()}},
                [this](const PortalAnswer& answer) { sessionCreated(answer); });
    }

private:
    void request(const QString& method, const QVariantList& arguments, const QVariantMap& options, PortalRequest::Handler handler)
    {
        m_request = std::make_unique<PortalRequest>(interface, method, arguments, options, std::move(handler));
    }

    void sessionCreated(const PortalAnswer& answer)
    {
        if (answer.outcome != PortalAnswer::Outcome::granted) {
            m_fallback = createForX11(m_handlers);
            m_fallback->bind(m_bindings);
            return;
        }
        m_session = answer.results.value("session_handle").toString();

        const Keymap keymap = Keymap::current();
        PortalShortcuts shortcuts;
        for (const Binding& binding : m_bindings) {
            // The desktop remembers a shortcut by its name, and would ignore a new combination under an old one.
            const QString trigger = triggerOf(binding.chord, keymap);
            const QString name = binding.id + '-' + trigger;
            m_idsByName[name] = binding.id;
            shortcuts.append({name, {{"description", binding.description}, {"preferred_trigger", trigger}}});
        }
        qDBusRegisterMetaType<PortalShortcuts::value_type>();
        qDBusRegisterMetaType<PortalShortcuts>();
        request("BindShortcuts", {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {},
            [](const PortalAnswer&) {});
    }

    void activated(const QVariantList& arguments)
    {
        const auto found = m_idsByName.find(arguments.value(1).toString());
        if (arguments.value(0).value<QDBusObjectPath>().path() == m_session && found != m_idsByName.end())
            m_handlers.onPressed(QString(found->second));
    }

    void closeSession()
    {
        m_request.reset();
        m_idsByName.clear();
        if (!m_session.isEmpty())
            closePortalObject(std::exchange(m_session, {}), "Session");
    }

    Handlers m_handlers;
    std::vector<Binding> m_bindings;
    std::map<QString, QString> m_idsByName;
    QString m_session;
    std::unique_ptr<PortalRequest> m_request;
    std::unique_ptr<GlobalKeys> m_fallback;
    PortalSignal m_activated{"/org/freedesktop/portal/desktop", interface, "Activated",
        [this](const QDBusMessage& message) { activated(message.arguments()); }};
};

} // namespace

std::unique_ptr<GlobalKeys> GlobalKeys::createForPortal(Handlers handlers)
{
    return std::make_unique<PortalKeys>(std::move(handlers));
}

std::unique_ptr<GlobalKeys> GlobalKeys::create(Handlers handlers)
{
    const bool onWayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return onWayland ? createForPortal(std::move(handlers)) : createForX11(std::move(handlers));
}

} // namespace vellmore::desktop

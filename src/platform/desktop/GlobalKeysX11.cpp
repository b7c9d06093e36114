// Global keys through a connection of our own to the X server, read on the main thread.
#include "platform/desktop/GlobalKeys.h"
#include "platform/desktop/XcbReply.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace vellmore::desktop {
namespace {

constexpr std::uint8_t eventTypeBits = 0x7F;
constexpr std::uint16_t altMask = XCB_MOD_MASK_1;
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
constexpr std::uint16_t superMask = XCB_MOD_MASK_4;
constexpr std::uint16_t chordMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask | superMask;
/// The server matches modifiers exactly, so a chord is grabbed once for each state of the lock keys.
constexpr std::array<std::uint16_t, 4> lockStates{0, XCB_MOD_MASK_LOCK, numLockMask, XCB_MOD_MASK_LOCK | numLockMask};
constexpr ScanCode firstKey = 8;
constexpr ScanCode lastKey = 255;

/// A connection whose events are handed over on the main thread.
class EventConnection {
public:
    explicit EventConnection(std::function<void(const xcb_generic_event_t&)> handle)
        : m_connection(connectToX(), xcb_disconnect)
        , m_handle(std::move(handle))
    {
        if (!isOpen())
            return;
        m_notifier.setSocket(xcb_get_file_descriptor(get()));
        m_notifier.setEnabled(true);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { readEvents(); });
    }

    bool isOpen() const { return !xcb_connection_has_error(get()); }
    xcb_connection_t* get() const { return m_connection.get(); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(get())).data->root; }

    /// Returns once the server has carried out every request so far.
    void sync()
    {
        awaitReply(get(), xcb_get_input_focus_reply, xcb_get_input_focus(get()));
        // Events that came with the reply have left the socket, and would wake nobody.
        later([this] { readEvents(); });
    }

    /// Runs `work` outside the reading of events, where it may do anything, even destroy this object.
    void later(std::function<void()> work) { QTimer::singleShot(0, &m_notifier, std::move(work)); }

private:
    void readEvents()
    {
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(get())})
            m_handle(*event);
        m_notifier.setEnabled(isOpen());
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    std::function<void(const xcb_generic_event_t&)> m_handle;
    QSocketNotifier m_notifier{QSocketNotifier::Read};
};

using Grab = std::pair<xcb_keycode_t, std::uint16_t>;

Grab grabOf(const KeyChord& chord)
{
    const auto bit = [&](Qt::KeyboardModifier modifier, int mask) { return chord.modifiers.testFlag(modifier) ? mask : 0; };
    return {xcb_keycode_t(chord.key),
        std::uint16_t(bit(Qt::ShiftModifier, XCB_MOD_MASK_SHIFT) | bit(Qt::ControlModifier, XCB_MOD_MASK_CONTROL)
            | bit(Qt::AltModifier, altMask) | bit(Qt::MetaModifier, superMask))};
}

class X11Keys final : public GlobalKeys {
public:
    explicit X11Keys(Handlers handlers)
        : m_handlers(std::move(handlers))
    {
    }

    void bind(std::vector<Binding> bindings) override
    {
        if (!m_x.isOpen())
            return;
        // Code 0 means every key to the server.
        std::erase_if(
            bindings, [](const Binding& binding) { return binding.chord.key < firstKey || binding.chord.key > lastKey; });
        std::set<Grab> wanted;
        for (const Binding& binding : bindings)
            wanted.insert(grabOf(binding.chord));

        // A grab that stays is never released in between, so that no press slips through to the game.
        for (const std::uint16_t locks : lockStates) {
            for (const Binding& binding : m_bindings) {
                if (const Grab grab = grabOf(binding.chord); !wanted.contains(grab))
                    xcb_ungrab_key(m_x.get(), grab.first, m_x.root(), grab.second | locks);
            }
            // A refusal comes back as an error event, which is ignored.
            for (const auto& [key, modifiers] : wanted)
                xcb_grab_key(m_x.get(), false, m_x.root(), modifiers | locks, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
        m_bindings = std::move(bindings);
        m_x.sync();
    }

private:
    void handle(const xcb_generic_event_t& event)
    {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        switch (event.response_type & eventTypeBits) {
        case XCB_KEY_PRESS:
            // The server repeats a held key as a release and a press that bear the same time.
            if (m_lastRelease != std::pair(key.detail, key.time))
                pressed({key.detail, std::uint16_t(key.state & chordMask)});
            break;
        case XCB_KEY_RELEASE: m_lastRelease = {key.detail, key.time}; break;
        case XCB_MAPPING_NOTIFY:
            if (reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request == XCB_MAPPING_KEYBOARD
                && m_handlers.onLayoutChanged)
                m_x.later(m_handlers.onLayoutChanged);
            break;
        default: break;
        }
    }

    void pressed(const Grab& grab)
    {
        const auto binding = std::ranges::find(m_bindings, grab, [](const Binding& each) { return grabOf(each.chord); });
        if (binding != m_bindings.end())
            m_x.later([this, id = binding->id] { m_handlers.onPressed(id); });
    }

    Handlers m_handlers;
    std::vector<Binding> m_bindings;
    std::pair<xcb_keycode_t, xcb_timestamp_t> m_lastRelease;
    EventConnection m_x{[this](const xcb_generic_event_t& event) { handle(event); }};
};

} // namespace

std::unique_ptr<GlobalKeys> GlobalKeys::createForX11(Handlers handlers)
{
    return std::make_unique<X11Keys>(std::move(handlers));
}

} // namespace vellmore::desktop

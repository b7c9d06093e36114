// Shows each action's global hot key, and records a new one from the keyboard. Main thread only.
#include "engine/StudioEngine.h"
#include "platform/desktop/SystemSound.h"
#include "remote/KeyboardLayout.h"
#include "ui/kit/Events.h"
#include "ui/kit/Kit.h"
#include "ui/settings/Sections.h"

namespace vellmore::ui {
namespace {

/// Shift alone would take capital letters from every other program.
constexpr std::uint32_t sufficientModifiers = HotkeyCombo::control | HotkeyCombo::option | HotkeyCombo::command;

void switchOff(AppSettings& settings, StudioAction action)
{
    settings.hotkeys.erase(rawValue(action));
    if (!settings.hotkeysOff.contains(rawValue(action)))
        settings.hotkeysOff << rawValue(action);
}

/// Whichever action had the combination loses it.
void assign(AppSettings& settings, StudioAction action, HotkeyCombo combo)
{
    for (const StudioAction other : allCases<StudioAction>()) {
        if (other != action && hotkey(settings, other) == combo)
            switchOff(settings, other);
    }
    settings.hotkeys[rawValue(action)] = combo;
    settings.hotkeysOff.removeAll(rawValue(action));
}

bool isModifierKey(int key)
{
    constexpr Qt::Key modifiers[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta, Qt::Key_Super_L,
        Qt::Key_Super_R, Qt::Key_CapsLock};
    return std::ranges::find(modifiers, key) != std::end(modifiers);
}

class ShortcutRecorder {
public:
    explicit ShortcutRecorder(StudioEngine& engine)
        : m_engine(engine)
    {
    }

    bool isRecording(StudioAction action) const { return m_recording() == action; }

    void record(std::optional<StudioAction> action) const
    {
        m_recording.set(action);
        m_engine.pauseHotkeys(action.has_value());
    }
    void stop() const { record(std::nullopt); }

    /// While recording, no key reaches anything else: Return does not close the window, nor does Escape.
    bool takes(QEvent* event) const
    {
        if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) || !m_recording())
            return false;
        event->accept();
        if (const auto& key = *static_cast<QKeyEvent*>(event); key.type() == QEvent::KeyPress && !isModifierKey(key.key()))
            apply(*m_recording(), comboOf(key));
        return true;
    }

private:
    void apply(StudioAction action, std::optional<HotkeyCombo> combo) const
    {
        const auto is = [&](std::uint32_t keyCode) { return combo && combo->keyCode == keyCode; };
        if (is(KeyboardLayout::escapeKey))
            return stop();
        if (is(KeyboardLayout::backspaceKey) || is(KeyboardLayout::deleteKey))
            m_engine.updateSettings([&](AppSettings& settings) { switchOff(settings, action); });
        else if (combo && (combo->modifiers & sufficientModifiers))
            m_engine.updateSettings([&](AppSettings& settings) { assign(settings, action, *combo); });
        else
            return desktop::playSound(desktop::SystemSound::beep);
        stop();
    }

    StudioEngine& m_engine;
    State<std::optional<StudioAction>> m_recording;
};

View shortcutRow(StudioEngine& engine, StudioAction action, const ShortcutRecorder& recorder)
{
    const auto title = [=, &engine] {
        if (recorder.isRecording(action))
            return L("Tape les touches…");
        const std::optional<HotkeyCombo> combo = engine.hotkey(action);
        return combo ? display(*combo) : L("Aucun");
    };
    const auto toggle = [=] { recorder.isRecording(action) ? recorder.stop() : recorder.record(action); };
    return Row(8,
        {
            Text(label(action)),
            Spacer(),
            Button(title, toggle)
                .font(12)
                .monospaced()
                .minWidth(150)
                .name([=] { return label(action) + " : " + title(); })
                .help("Clique, puis tape la combinaison (avec ⌃, ⌥, ⇧ ou ⌘). Retour arrière = aucun raccourci, Échap = annuler."),
        });
}

} // namespace

View ShortcutsSection(StudioEngine& engine)
{
    const ShortcutRecorder recorder(engine);
    const auto restoreDefaults = [&engine] {
        engine.updateSettings([](AppSettings& settings) {
            settings.hotkeys.clear();
            settings.hotkeysOff.clear();
        });
    };
    return Section("Raccourcis (marchent depuis ton logiciel de musique, un jeu…)",
        {
            Each(allCases<StudioAction>(), [&](StudioAction action) { return shortcutRow(engine, action, recorder); }),
            Button("Rétablir les raccourcis d'origine", restoreDefaults),
        },
        Text("Ils marchent même quand une autre appli est devant, sans autorisation spéciale. Prends une combinaison avec ⌃ ou "
             "⌥ pour ne pas gêner tes autres logiciels."))
        .with([=](QWidget* section) {
            filterApplicationEvents(section, [=](QWidget&, QEvent* event) { return recorder.takes(event); });
        })
        .onDisappear([=] { recorder.stop(); });
}

} // namespace vellmore::ui

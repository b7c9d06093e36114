// The one formatter of keyboard shortcuts. Texts and stored combinations name modifiers by their signs; on screen they
// are the keys of a PC keyboard. `L` applies it to every text. Any thread.
#pragma once

#include <QString>

namespace vellmore {

// "Couper le son (⌘⇧M)" becomes "Couper le son (Ctrl+Maj+M)": ⌃ is Super, ⌘ Ctrl, ⌥ Alt, ⇧ Maj, ↩ Entrée and ⇥ Tab.
QString spellShortcuts(const QString& text);

} // namespace vellmore

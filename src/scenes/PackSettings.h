// What of the settings travels in a scene pack: the author's accounts and addresses stay behind, and the importer keeps
// their own, with their devices. Pure: any thread.
#pragma once

#include "model/AppSettings.h"

namespace vellmore::ScenePack {

AppSettings withoutPrivateData(AppSettings settings);

// The devices of the importing machine.
struct Devices {
    QStringList soundInputs = {};
    QStringList cameras = {};
    // Whether a sound source is an application that any machine may have, such as a browser.
    std::function<bool(const QString&)> isSoundAppSource = [](const QString&) { return false; };
    QString anyCaptureCard = {}; // the identifier that stands for whichever card is plugged in
};

// The settings that the user gets by importing `pack`.
AppSettings adopt(AppSettings pack, const AppSettings& current, const Devices& devices);

} // namespace vellmore::ScenePack

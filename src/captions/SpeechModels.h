// The speech models in the support folder, and the download of one from its publisher. A model is tens of megabytes, so none
// ships with the application; one that the user unpacks there by hand serves as well. Languages are such as "fr-BE".
#pragma once

#include "base/Files.h"
#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "platform/net/Http.h"

namespace vellmore {

// Any thread.
namespace SpeechModels {

QString folder();
// The folder of a model for that very country, or else of the first one for the language.
std::optional<QString> installed(const QString& language);
// The name of the model that can be downloaded for the language.
std::optional<QString> offered(const QString& language);
QUrl address(const QString& name);

// Advice for the user.
QString howToInstall(const QString& language);
QString whyUnusable(const QString& modelFolder);

} // namespace SpeechModels

// Main thread. A model shows in the folder only once it is whole and has been seen to load.
class SpeechModelDownload {
public:
    // Replaces the download in progress. `progress` gets a fraction.
    void start(const QString& name, std::function<void(double)> progress, std::function<void(Failure)> done);
    // No callback runs afterwards.
    void cancel();
    // Of the model on its way.
    const std::optional<QString>& name() const { return m_name; }

private:
    std::optional<QString> m_name;
    net::HttpCall m_call;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.captions.model"};
};

} // namespace vellmore

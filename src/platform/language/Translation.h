// Translation on the device, by Apertium. Languages have two letters. `translate` waits: use a session on one worker thread.
#pragma once

#include "platform/language/ChildFilter.h"

namespace vellmore {

// The language pairs that lead from one language to another, directly or through a third.
struct TranslationRoute {
    QStringList modeFiles;
    QStringList missingPackages;

    // An installed route if there is one. Nothing when no known pairs join the two languages.
    static std::optional<TranslationRoute> find(const QString& from, const QString& to);
    bool isInstalled() const { return missingPackages.isEmpty(); }
};

class TranslationSession {
public:
    // Whether Apertium itself is installed.
    static bool isSupported();

    explicit TranslationSession(const TranslationRoute& route);

    std::optional<QString> translate(const QString& sentence, const std::stop_token& stop);

private:
    ChildFilter m_pipeline;
};

} // namespace vellmore

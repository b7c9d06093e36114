// Translates finished sentences on the device, one at a time and in order. Main thread, callbacks included; the translating
// itself waits on a worker.
#pragma once

#include "base/Clock.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"

#include <list>
#include <stop_token>

namespace vellmore {

class TranslationSession;

class CaptionTranslator {
public:
    struct Languages {
        QString from, to;
        bool operator==(const Languages&) const = default;
    };
    using Completion = std::function<void(const std::optional<QString>&)>;

    static bool isSupported();

    explicit CaptionTranslator(Scheduler& scheduler);
    ~CaptionTranslator();

    // `from` is such as "fr-FR". An empty `to` turns translation off. Also looks again for a pair that was missing.
    void configure(const QString& from, const QString& to);
    // Starts the translator ahead of the first sentence.
    void warmUp();
    // `done` runs once; it gets nothing without an installed pair, after a failure, or when the sentence has waited too long.
    void translate(const QString& sentence, Completion done);

    Published<std::optional<Languages>> languages;
    // Why sentences stay untranslated with these languages, in words for the user.
    Published<std::optional<QString>> problem;

private:
    struct Entry {
        QString text;
        Completion done;
        Timer timeOut = {};
    };

    void openSession();
    void closeSession();
    void translateNext();

    Scheduler& m_scheduler;
    std::list<Entry> m_pending;
    bool m_isBusy = false;
    bool m_isWarm = false;
    std::shared_ptr<TranslationSession> m_session; // used, and destroyed, on the queue
    std::stop_source m_sessionEnd;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.captions.translate"};
};

} // namespace vellmore

// Turns one voice track into the line being spoken and finished sentences. Main thread, callbacks included, except `append`:
// the sound is decoded on a worker, behind a bounded queue, so that a slow recogniser never holds a capture up.
#pragma once

#include "base/AudioBlock.h"
#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "captions/SentenceCutter.h"

namespace vellmore {

class LiveCaptions {
public:
    // `name` marks this track's lines in the log; `hearsMicrophone` says which source feeds it.
    LiveCaptions(QString name, bool hearsMicrophone, Scheduler& scheduler);
    ~LiveCaptions();

    // The sentence being spoken; an empty text clears it.
    std::function<void(const QString&)> onPending;
    // As recognised, without correction.
    std::function<void(const QString&)> onSentence;
    // Recognition cannot start, and is tried again every few seconds until it does. Once for each time it begins to fail;
    // the text tells the user what to do.
    std::function<void(const QString&)> onUnavailable;

    // Changes nothing while it runs in that language with those words already. Other words start recognition again, and
    // the words said so far arrive as a sentence.
    void start(const QString& language, const QStringList& vocabulary = {});
    // The words still pending arrive as a sentence afterwards.
    void stop();
    bool isRunning() const { return m_requestedLanguage.has_value(); }
    // What the audience must not hear, it must not read either.
    void setMuted(bool muted);

    // From the capture's thread.
    void append(const Sound& sound);

    void log(const QString& message) const;

private:
    class Task;

    void halt();
    void logStart(const QString& language, const std::optional<QString>& modelFolder) const;
    void startTask();
    void stopTask();
    std::shared_ptr<Task> currentTask() const;
    void taskFailed(double startedAt);
    void retryLater();
    void recognizerUnavailable(const QString& reason);
    void show(const QString& transcription, bool isFinal);
    void emitSentence(const QString& sentence);

    const QString m_name;
    const bool m_hearsMicrophone;
    Scheduler& m_scheduler;
    std::optional<QString> m_requestedLanguage;
    QStringList m_vocabulary;
    bool m_hasToldUnavailable = false;
    SentenceCutter m_cutter;
    Timer m_ticker;
    Timer m_retry;
    Lifetime m_lifetime;
    Lifetime m_generation; // renewed with each task, which silences the one before

    mutable std::mutex m_lock;
    std::shared_ptr<Task> m_task; // under m_lock
    std::atomic<bool> m_isMuted = false;
    SerialQueue m_queue{"korvi.captions"};
};

} // namespace vellmore

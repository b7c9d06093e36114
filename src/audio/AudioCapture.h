// One source of sound: a device, one application, or the music program. It waits for a source that is not there yet and
// takes it back when it returns, but never listens to anything else in its place. Main thread, unless said otherwise.
#pragma once

#include "base/AudioBlock.h"
#include "platform/desktop/Applications.h"

namespace vellmore {

// One row of a source menu.
struct AudioDeviceInfo {
    QString id; // as the settings store it
    QString name;

    bool operator==(const AudioDeviceInfo&) const = default;
};

class AudioCapture {
public:
    struct State {
        enum class Kind { running, waiting, failed, stopped, needsPermission, microphoneDenied };

        Kind kind = Kind::stopped;
        QString text = {}; // of the first three kinds

        bool operator==(const State&) const = default;
    };

    // Followed by an application's identifier, it makes the source for that application's sound.
    static inline const QString appPrefix = QStringLiteral("app:");
    // The node name of our own virtual microphone, which is never a source: it would feed the program back into itself.
    static inline const QString virtualMicID = QStringLiteral("VellmoreLiveAudio_UID");

    // The running music program's name, else the installed one's, else a generic one. A binding follows it. Any thread.
    static QString dawName();
    static std::optional<RunningApp> runningLogic();
    // A browser or BandLab: the singer's voice is already in that sound.
    static bool carriesTheVoice(const QString& source);
    // A browser, BandLab, or a video or photo editor.
    static bool isSoundAppSource(const QString& source);
    static bool isDevice(const QString& source);
    static std::vector<AudioDeviceInfo> inputDevices();
    // The applications offered for track 1, followed by `currentSource` when it is a closed one.
    static std::vector<AudioDeviceInfo> soundAppSources(const QString& currentSource);

    AudioCapture();
    ~AudioCapture();

    // `source` is `logicAudioSource`, an application source, or a device's id. Asking again for the running source
    // reports its state again and does not interrupt its sound.
    void start(const QString& source);
    void stop();

    bool isTappingLogic() const;
    qint64 tappedProcess() const; // 0 when none

    // Set these before start().
    std::function<void(const Sound&)> onBuffer; // on the capture's own thread
    std::function<void(const State&)> onState; // on any thread
    QString waitingForApp = QStringLiteral("Lance l'appel dans %@"); // the text's key; %@ is the application

private:
    class Session;
    std::unique_ptr<Session> m_session;
};

} // namespace vellmore

// Recording, the replay buffers and the clips that are made of them. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AudioMixer.h"
#include "base/AppPaths.h"
#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "platform/desktop/SystemSound.h"
#include "platform/desktop/Workspace.h"
#include "platform/threads/ThreadPriority.h"
#include "recording/ClipsFolder.h"
#include "recording/Recorder.h"
#include "recording/ReplayBuffer.h"
#include "recording/TikTokClip.h"
#include "recording/VirtualCamera.h"
#include "recording/VirtualMic.h"

#include <QGuiApplication>
#include <QIcon>

namespace vellmore {
namespace {

// A camera counts as sharp enough from this share of the output's height on.
constexpr double sharpEnough = 0.9;
constexpr int canvasLines = 1080;
constexpr double softCameraBannerSeconds = 10;
constexpr double heavyRecordingBannerSeconds = 12;
constexpr int endCardIconSide = 512;

QString timeStamp(const QDateTime& date)
{
    return date.toString("yyyy-MM-dd HH-mm-ss");
}

QString nothingToSave()
{
    return L("Le replay n'a encore rien à sauvegarder, réessaie dans quelques secondes.");
}

} // namespace

void StudioEngine::createOutputs()
{
    recorder = std::make_shared<Recorder>();
    replay = std::make_shared<ReplayBuffer>();
    replayOther = std::make_shared<ReplayBuffer>("Replay autre format");
    virtualMic = std::make_shared<VirtualMic>();
    virtualCamera = std::make_shared<VirtualCamera>();
    m_clipQueue.post(media::probeEncoders);
}

void StudioEngine::stopOutputs(std::function<void()> finished)
{
    const auto remaining = std::make_shared<int>(2);
    const auto oneDone = [remaining, finished = std::move(finished)] {
        if (--*remaining == 0)
            finished();
    };
    m_clipStop.request_stop();
    endLiveForQuit(oneDone);
    setReplay(false);
    setVirtualCamera(false);
    stopRecording(oneDone); // also while idle: the files of a recording just stopped may still be open
}

void StudioEngine::toggleRecording()
{
    if (isRecording())
        stopRecording();
    else
        startRecording();
}

void StudioEngine::startRecording()
{
    if (isRecording())
        return;
    const OutputResolution quality = settings().recordQuality;
    const Recorder::Options options{.formats = formats(settings().recordMode),
        .fps = outputFPS(),
        .wav = settings().recordWAV,
        .cleanCopy = settings().captions.anyEnabled(),
        .stems = settings().recordStems,
        .label = isLive() ? "Live" : L("Enregistrement"),
        .scale = isHigh(quality) ? scale(quality) : 1};
    warnIfSourcesBelow(quality, L("l'enregistrement"));
    if (options.scale >= 2 && options.fps > 30 && options.formats.size() > 1) {
        showBanner(
            L("4K à 60 i/s dans les deux formats : c'est très lourd, l'image peut saccader. Pour une 4K fluide, enregistre "
              "un seul format ou passe à 30 i/s."),
            false, {}, heavyRecordingBannerSeconds);
    }

    // A full disk fails every file of the recording; once is enough to hear of it.
    recorder->onFailure =
        m_lifetime.onMain([this, take = ++m_recordingNumber, told = std::make_shared<bool>()](const QString& reason) {
            if (!std::exchange(*told, true))
                recordingFailed(reason, isRecording() && take == m_recordingNumber);
        });
    if (const Failure failure = recorder->start(options)) {
        alert = L("Impossible de démarrer l'enregistrement : %@", *failure);
        return;
    }
    mixer->setStems(options.stems);
    shared->update([&](Shared::State& state) {
        state.recordFormats = options.formats;
        state.recordScale = options.scale;
        state.recordClean = options.cleanCopy;
    });
    isRecording = true;
    stayAwake();
    recordStartedAt = scheduler.date();
}

void StudioEngine::recordingFailed(const QString& reason, bool stillRunning)
{
    if (!stillRunning) {
        alert = L("La fin de l'enregistrement n'a pas pu être écrite (%@). Vérifie la place libre sur le disque.", reason);
        return;
    }
    stopRecording();
    alert = L("L'enregistrement s'est arrêté : le fichier ne peut plus être écrit (%@). Vérifie la place libre sur le disque. Le "
              "live, lui, continue.",
        reason);
}

void StudioEngine::stopRecording(std::function<void()> completion)
{
    shared->update([](Shared::State& state) {
        state.recordFormats.clear();
        state.recordClean = false;
    });
    mixer->setStems(false);
    isRecording = false;
    stayAwake();
    recordStartedAt = std::nullopt;
    recorder->stop(std::move(completion));
}

void StudioEngine::warnIfSourcesBelow(OutputResolution resolution, const QString& what)
{
    int tallest = 0;
    for (const auto& source : {camera, camera2}) {
        if (const Frame frame = source->latestFrame())
            tallest = std::max(tallest, frame->height());
    }
    if (!isHigh(resolution) || tallest == 0 || tallest >= qRound(scale(resolution) * canvasLines * sharpEnough))
        return;
    showBanner(L("%@ en %@ : ta caméra est en %dp, l'image ne sera pas plus nette (seulement le texte et l'écran).", what,
                   label(resolution), tallest),
        false, {}, softCameraBannerSeconds);
}

void StudioEngine::setReplay(bool on)
{
    const CanvasFormat format = settings().previewFormat;
    if (on) {
        replay->start(format, outputFPS());
        replayOther->start(otherFormat(format), outputFPS());
    }
    shared->update([&](Shared::State& state) {
        state.replayFormat = on ? std::optional(format) : std::nullopt;
        state.replayOtherFormat = on ? std::optional(otherFormat(format)) : std::nullopt;
    });
    if (!on) {
        replay->stop();
        replayOther->stop();
    }
    isReplayOn = on;
}

void StudioEngine::saveReplay()
{
    if (!isReplayOn()) {
        setReplay(true);
        showBanner(L("Replay activé : il garde maintenant les 30 dernières secondes. Reclique pour sauvegarder."));
        return;
    }
    const QString folder = isRecording() && recorder->folder() ? *recorder->folder() : clipsFolder();
    QDir().mkpath(folder);
    const QString stamp = timeStamp(scheduler.date());
    const auto path = [&](const QString& name, CanvasFormat format) {
        return folder + '/' + name + ' ' + stamp + ' ' + fileTag(format) + ".mov";
    };
    const auto onSaved = m_lifetime.onMain([this, outcomes = std::make_shared<std::vector<bool>>()](bool saved) {
        outcomes->push_back(saved);
        if (outcomes->size() < 2)
            return;
        if (!outcomes->front() || !outcomes->back())
            return showBanner(nothingToSave());
        showBanner(L("Replay + clip vertical sauvegardés dans Films / Vellmore Live."));
        desktop::playSound(desktop::SystemSound::glass);
    });
    const CanvasFormat format = shared->snapshot().replayFormat.value_or(CanvasFormat::horizontal);
    const CanvasFormat other = otherFormat(format);
    replay->save(path("Replay", format), onSaved);
    replayOther->save(path(other == CanvasFormat::vertical ? L("Clip vertical") : "Replay", other), onSaved);
}

void StudioEngine::saveTikTokClip()
{
    if (!isReplayOn()) {
        setReplay(true);
        showBanner(L(
            "Replay activé : il garde maintenant les 30 dernières secondes. Reclique sur « Clip TikTok » pour créer ton clip."));
        return;
    }
    QDir().mkpath(clipsFolder());
    const QString source = QDir::tempPath() + '/' + Uuid::create().toString() + ".mov";
    const QString clip = clipsFolder() + '/' + L("Clip TikTok") + ' ' + timeStamp(scheduler.date()) + ".mp4";
    showBanner(L("Création du clip TikTok…"));
    const auto& vertical = shared->snapshot().replayFormat == CanvasFormat::vertical ? replay : replayOther;
    vertical->save(source, m_lifetime.onMain([=, this](bool saved) {
        if (saved)
            exportClip(source, clip);
        else
            showBanner(nothingToSave());
    }));
}

// Takes `source` over, and deletes it.
void StudioEngine::exportClip(const QString& source, const QString& clip)
{
    std::optional<TikTokClip::Signature> signature;
    if (settings().signClips)
        signature = {QGuiApplication::windowIcon().pixmap(endCardIconSide).toImage()};
    const auto onExported = m_lifetime.onMain([this, clip](bool exported) {
        if (!exported)
            return showBanner(nothingToSave());
        desktop::playSound(desktop::SystemSound::glass);
        showBanner(L("Clip TikTok prêt (9:16, 30 s) : il est ouvert dans le Finder, glisse-le dans TikTok, Reels ou Shorts."));
        desktop::revealFile(clip);
    });
    m_clipQueue.post([=, stop = m_clipStop.get_token()] {
        threads::lowerPriority();
        const bool exported = TikTokClip::exportClip(source, clip, signature, stop);
        QFile::remove(source);
        onExported(exported);
    });
}

void StudioEngine::openRecordingsFolder()
{
    desktop::openFile(AppPaths::recordings());
}

void StudioEngine::setVirtualCamera(bool on)
{
    if (on)
        return switchVirtualCameraOn(true);
    m_cameraAwaitsProgram = false;
    virtualCamera->stop();
    stopVirtualMicrophone();
    shared->update([](Shared::State& state) { state.virtualCamera = std::nullopt; });
    isVirtualCameraOn = false;
    stayAwake();
}

void StudioEngine::switchVirtualCameraOn(bool mayAwaitProgram)
{
    CameraExtensionInstaller& installer = CameraExtensionInstaller::shared();
    installer.onStatus = m_lifetime.guard([this](const std::optional<QString>& text) { cameraProgramAnswered(text); });
    const VirtualCamera::State state = virtualCamera->start();
    if (state.kind == VirtualCamera::State::Kind::unavailable) {
        m_cameraAwaitsProgram = mayAwaitProgram && installer.isPending();
        if (!m_cameraAwaitsProgram)
            alert = state.reason;
        return;
    }
    startVirtualMicrophone();
    const CanvasFormat format = settings().virtualCameraFormat;
    shared->update([&](Shared::State& state) { state.virtualCamera = format; });
    isVirtualCameraOn = true;
    stayAwake();
}

void StudioEngine::cameraProgramAnswered(const std::optional<QString>& text)
{
    const bool wasAwaited = std::exchange(m_cameraAwaitsProgram, false);
    if (text && !text->isEmpty())
        alert = *text;
    else if (wasAwaited)
        m_lifetime.post([this] { switchVirtualCameraOn(false); }); // not from inside the installer's report
}

void StudioEngine::setVirtualCamera(CanvasFormat format)
{
    updateSettings([&](AppSettings& record) { record.virtualCameraFormat = format; });
    if (isVirtualCameraOn())
        shared->update([&](Shared::State& state) { state.virtualCamera = format; });
    else
        setVirtualCamera(true);
}

} // namespace vellmore

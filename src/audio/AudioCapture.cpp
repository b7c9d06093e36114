// Turns a source text into a choice of PipeWire nodes, made on PipeWire's loop thread, and the outcome into words.
#include "audio/AudioCapture.h"

#include "audio/AppNames.h"
#include "base/Log.h"
#include "base/Text.h"
#include "model/AudioSettings.h"
#include "platform/devices/AudioTap.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <unistd.h>

namespace vellmore {
namespace {

using Kind = AudioCapture::State::Kind;

void logAudio(const QString& message)
{
    if (qEnvironmentVariableIsSet("KORVI_DEBUG_AUDIO"))
        appendLog("audio-debug.log", message);
}

std::optional<QString> appOf(const QString& source)
{
    return source.startsWith(AudioCapture::appPrefix) ? std::optional(source.mid(AudioCapture::appPrefix.size())) : std::nullopt;
}

bool isBandLab(const QString& app)
{
    return app.contains("bandlab", Qt::CaseInsensitive);
}

bool isOfferedDevice(const pipewire::Node& node)
{
    return pipewire::isAudioSource(node) && QString::fromStdString(node.name()) != AudioCapture::virtualMicID;
}

// The name that a stream gives itself comes last: every application built on Chromium calls itself "Chromium".
QString applicationOf(const pipewire::Node& node)
{
    const auto property = [&](const char* key) { return QString::fromStdString(node.property(key)); };
    if (const QString sandboxed = property("pipewire.access.portal.app_id"); !sandboxed.isEmpty())
        return applications::identify({sandboxed});
    // A process id given from inside a container names some other process out here.
    const QString binary = property("application.process.binary");
    const QString program = QFile::symLinkTarget(QString("/proc/%1/exe").arg(node.processID)).section('/', -1);
    if (!program.isEmpty() && program.startsWith(binary))
        return applications::identifyProcess(node.processID);
    return applications::identify({binary.isEmpty() ? property("application.name") : binary});
}

} // namespace

class AudioCapture::Session {
public:
    Session(const AudioCapture& owner, const QString& wanted)
        : source(wanted)
        , m_owner(owner)
        , m_app(appOf(wanted).value_or(QString()))
        , m_tap("vellmore-capture",
              {.wants = [this](const pipewire::Node& node) { return wants(node); },
                  .onStatus = [this](const pipewire::AudioTap::Status& status) { report(status); },
                  .onBlock =
                      [this](const Sound& sound) {
                          if (m_owner.onBuffer)
                              m_owner.onBuffer(sound);
                      }})
    {
    }

    ~Session() { logAudio(formatText("%@: stopped, %d blocks lost", source, m_tap.overruns())); }

    void refresh() { m_tap.refresh(); }

    const QString source;
    std::atomic<bool> isAttached = false;
    std::atomic<qint64> process = 0;

private:
    struct Player {
        QString app;
        bool isWanted = false;
    };

    bool wants(const pipewire::Node& node)
    {
        if (isDevice(source))
            return isOfferedDevice(node) && node.name() == source.toStdString();
        const Player player = playerOf(node);
        if (!player.isWanted || source != logicAudioSource)
            return player.isWanted;
        // One music program only: the one that has been playing for longest.
        const auto graph = pipewire::Connection::shared().graph();
        const auto oldest = std::ranges::find_if(graph->nodes, [this](const auto& other) { return playerOf(other).isWanted; });
        m_musicProgram = oldest == graph->nodes.end() ? player.app : playerOf(*oldest).app;
        return player.app == m_musicProgram;
    }

    // Remembered, since it reads files and is asked at every change of the graph.
    Player playerOf(const pipewire::Node& node)
    {
        constexpr std::size_t mostRemembered = 512;
        if (!pipewire::isApplicationSound(node) || node.processID == getpid())
            return {};
        if (m_players.size() > mostRemembered)
            m_players.clear();
        const auto [entry, isNew] = m_players.try_emplace({node.serial, node.processID});
        if (isNew) {
            const QString app = applicationOf(node);
            const bool isLogic = source == logicAudioSource;
            entry->second = {app, isLogic ? applications::kind(app) == AppKind::music : applications::same(app, m_app)};
        }
        return entry->second;
    }

    State stateOf(const pipewire::AudioTap::Status& status) const
    {
        if (status.isRefused)
            return {isDevice(source) ? Kind::microphoneDenied : Kind::needsPermission};
        if (!status.hasServer)
            return {Kind::failed, L("Pas de son : PipeWire ne répond pas")};
        if (isDevice(source)) {
            return status.isAttached ? State{Kind::running, QString::fromStdString(status.description)}
                                     : State{Kind::waiting, L("Entrée audio débranchée")};
        }
        const bool isLogic = source == logicAudioSource;
        if (status.isAttached)
            return {Kind::running, L("Son de %@", applications::displayName(isLogic ? m_musicProgram : m_app))};
        return {Kind::waiting,
            isLogic ? L("Ouvre %@ et lance le son", dawName()) : L(m_owner.waitingForApp, applications::displayName(m_app))};
    }

    void report(const pipewire::AudioTap::Status& status)
    {
        isAttached = status.isAttached;
        process = status.isAttached && !isDevice(source) ? status.processID : 0;
        const State state = stateOf(status);
        logAudio(source + ": " + state.text);
        if (m_owner.onState)
            m_owner.onState(state);
    }

    const AudioCapture& m_owner;
    const QString m_app;
    QString m_musicProgram;
    std::map<std::pair<uint64_t, int>, Player> m_players;
    pipewire::AudioTap m_tap;
};

QString AudioCapture::dawName()
{
    static const QRegularExpression version(R"(\s+\d.*$)");
    static const QStringList installed = applications::installed(AppKind::music);
    const std::optional<RunningApp> running = runningLogic();
    if (!running && installed.isEmpty())
        return L("ton logiciel de musique");
    return QString(running ? running->name : applications::displayName(installed.first())).remove(version);
}

std::optional<RunningApp> AudioCapture::runningLogic()
{
    for (const AppNames::App& app : AppNames::running()) {
        if (applications::kind(app.id) == AppKind::music)
            return app;
    }
    return std::nullopt;
}

bool AudioCapture::carriesTheVoice(const QString& source)
{
    const std::optional<QString> app = appOf(source);
    return app && (isBandLab(*app) || applications::kind(*app) == AppKind::browser);
}

bool AudioCapture::isSoundAppSource(const QString& source)
{
    const std::optional<QString> app = appOf(source);
    return carriesTheVoice(source) || (app && applications::kind(*app) == AppKind::editor);
}

bool AudioCapture::isDevice(const QString& source)
{
    return source != logicAudioSource && !appOf(source);
}

std::vector<AudioDeviceInfo> AudioCapture::inputDevices()
{
    std::vector<AudioDeviceInfo> devices;
    const auto graph = pipewire::Connection::shared().graph();
    for (const pipewire::Node& node : graph->nodes) {
        if (isOfferedDevice(node))
            devices.push_back({QString::fromStdString(node.name()), QString::fromStdString(node.description())});
    }
    return devices;
}

std::vector<AudioDeviceInfo> AudioCapture::soundAppSources(const QString& currentSource)
{
    std::vector<AudioDeviceInfo> sources;
    const std::vector<AppNames::App> running = AppNames::running();
    for (const AppNames::App& app : running) {
        if (carriesTheVoice(appPrefix + app.id))
            sources.push_back({appPrefix + app.id, isBandLab(app.id) ? app.name : L("%@ — son du navigateur", app.name)});
    }
    for (const AppNames::App& app : running) {
        if (applications::kind(app.id) == AppKind::editor)
            sources.push_back({appPrefix + app.id, L("%@ — son de l'app de montage", app.name)});
    }
    const std::optional<QString> current = appOf(currentSource);
    if (current && std::ranges::count(sources, currentSource, &AudioDeviceInfo::id) == 0) {
        const QString name = AppNames::name(*current);
        sources.push_back({currentSource, AppNames::isRunning(*current) ? name : L("%@ (fermée)", name)});
    }
    return sources;
}

AudioCapture::AudioCapture() = default;
AudioCapture::~AudioCapture() = default;

void AudioCapture::start(const QString& source)
{
    if (m_session && m_session->source == source) {
        m_session->refresh();
        return;
    }
    if (m_session)
        stop();
    m_session = std::make_unique<Session>(*this, source);
}

void AudioCapture::stop()
{
    m_session.reset();
    if (onState)
        onState({Kind::stopped});
}

bool AudioCapture::isTappingLogic() const
{
    return m_session && m_session->source == logicAudioSource && m_session->isAttached;
}

qint64 AudioCapture::tappedProcess() const
{
    return m_session ? m_session->process.load() : 0;
}

} // namespace vellmore

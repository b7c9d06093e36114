// The drop-in and the node are made from one table of properties, so the microphone is the same before and after a
// restart of PipeWire. A Watch on the loop thread says when the node has come or gone; a timer gives up.
#include "audio/AudioDriverInstaller.h"

#include "audio/AudioCapture.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Text.h"
#include "platform/devices/VirtualDevices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vellmore {
namespace {

using pipewire::Properties;

const Properties& nodeProperties()
{
    static const Properties properties = {{"factory.name", "support.null-audio-sink"},
        {"node.name", AudioCapture::virtualMicID.toStdString()}, {"node.description", "Vellmore Live Audio"},
        {"media.class", "Audio/Source/Virtual"}, {"audio.position", "[ FL FR ]"}};
    return properties;
}

void log(const QString& message)
{
    appendLog("audio-debug.log", "virtual microphone: " + message);
}

const pipewire::Node* deviceIn(const pipewire::Graph& graph)
{
    return graph.nodeNamed(AudioCapture::virtualMicID.toStdString());
}

// Waits for the node to be there, or to be gone, then completes once.
class Wait : public std::enable_shared_from_this<Wait> {
public:
    Wait(bool present, AudioDriverInstaller::Completion completion, QString failure)
        : m_present(present)
        , m_completion(std::move(completion))
        , m_failure(std::move(failure))
    {
    }

    void begin(Scheduler& scheduler)
    {
        m_self = shared_from_this(); // until finished
        m_timeout = scheduler.after(AudioDriverInstaller::patience, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                log(self->m_present ? "the node did not appear" : "the node did not go");
                self->finish(self->m_failure);
            }
        });
        const std::scoped_lock lock(pipewire::Connection::shared());
        m_watch.emplace([weak = weak_from_this(), present = m_present](const pipewire::Graph& graph) {
            if (graph.connected && (deviceIn(graph) != nullptr) == present) {
                postToMain([weak] {
                    if (const auto self = weak.lock())
                        self->finish({});
                });
            }
        });
    }

private:
    void finish(const std::optional<QString>& error)
    {
        if (!m_completion)
            return;
        m_timeout.cancel();
        {
            const std::scoped_lock lock(pipewire::Connection::shared());
            m_watch.reset();
        }
        const auto completion = std::exchange(m_completion, {});
        const auto keep = std::exchange(m_self, {});
        completion(error);
    }

    const bool m_present;
    AudioDriverInstaller::Completion m_completion;
    const QString m_failure;
    Timer m_timeout;
    std::optional<pipewire::Watch> m_watch;
    std::shared_ptr<Wait> m_self;
};

void failLater(AudioDriverInstaller::Completion completion, const QString& text)
{
    postToMain([completion = std::move(completion), text] { completion(text); });
}

} // namespace

QString AudioDriverInstaller::dropInPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + "/pipewire/pipewire.conf.d/vellmore-live-audio.conf";
}

QByteArray AudioDriverInstaller::dropIn()
{
    QByteArray text = "# The virtual microphone of Vellmore Live, « Vellmore Live Audio ». The studio removes this file when\n"
                      "# it uninstalls the microphone.\n"
                      "context.objects = [\n    { factory = adapter args = {\n";
    for (const auto& [key, value] : nodeProperties()) {
        const QByteArray written = value.starts_with('[') ? QByteArray(value.c_str()) : '"' + QByteArray(value.c_str()) + '"';
        text += "        " + QByteArray(key.c_str()) + " = " + written + '\n';
    }
    return text + "    } }\n]\n";
}

bool AudioDriverInstaller::needsInstall()
{
    return readFile(dropInPath()) != dropIn() || !deviceIn(*pipewire::Connection::shared().graph());
}

void AudioDriverInstaller::install(Completion completion, Scheduler& scheduler)
{
    const QString failure = L("Installation impossible.");
    const std::shared_ptr<const pipewire::Graph> graph = pipewire::Connection::shared().graph();
    if (!graph->connected) {
        log("no PipeWire to install into");
        return failLater(std::move(completion), failure);
    }
    const QString path = dropInPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        log("cannot make the folder of " + path);
        return failLater(std::move(completion), failure);
    }
    if (const Failure written = writeFileAtomically(path, dropIn())) {
        log("cannot write " + path + ": " + *written);
        return failLater(std::move(completion), failure);
    }
    if (!deviceIn(*graph) && !pipewire::createLingeringNode(nodeProperties())) {
        log("PipeWire refused the node");
        return failLater(std::move(completion), failure);
    }
    std::make_shared<Wait>(true, std::move(completion), failure)->begin(scheduler);
}

void AudioDriverInstaller::uninstall(Completion completion, Scheduler& scheduler)
{
    const QString failure = L("Désinstallation impossible.");
    const QString path = dropInPath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        log("cannot remove " + path);
        return failLater(std::move(completion), failure);
    }
    const std::shared_ptr<const pipewire::Graph> graph = pipewire::Connection::shared().graph();
    if (const pipewire::Node* node = deviceIn(*graph); node && !pipewire::destroyNode(node->id)) {
        log("PipeWire would not remove the node");
        return failLater(std::move(completion), failure);
    }
    std::make_shared<Wait>(false, std::move(completion), failure)->begin(scheduler);
}

} // namespace vellmore

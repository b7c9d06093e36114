#include "recording/VirtualCamera.h"

#include "base/Text.h"
#include "model/CanvasFormat.h"
#include "platform/devices/FrameWire.h"
#include "platform/devices/LoopbackCamera.h"
#include "platform/devices/PictureFit.h"

#include <cerrno>

namespace vellmore {
namespace {

const QSize landscape(1920, 1080);
constexpr HostTime reconnectDelay = hostTicksPerSecond;

} // namespace

const QString VirtualCamera::ownDeviceName = "Vellmore Live Camera";
const QString VirtualCamera::obsDeviceName = "OBS Virtual Camera";

VirtualCamera::VirtualCamera()
    : VirtualCamera(Options{})
{
}

VirtualCamera::VirtualCamera(Options options)
    : m_options(std::move(options))
{
    if (m_options.socket.empty())
        m_options.socket = framewire::socketPath();
}

VirtualCamera::~VirtualCamera() = default;

CameraExtensionInstaller& VirtualCamera::installer() const
{
    return m_options.installer ? *m_options.installer : CameraExtensionInstaller::shared();
}

// Main thread. The lock is taken only to store what was found, so that the render thread never waits for the search,
// nor for an installation.
VirtualCamera::State VirtualCamera::start()
{
    if (const std::scoped_lock guard(m_lock); m_isStarted)
        return m_state;
    const auto finish = [this](State state, std::unique_ptr<framewire::Sender> sender, std::unique_ptr<LoopbackWriter> loopback) {
        const std::scoped_lock guard(m_lock);
        m_isStarted = state.kind == State::Kind::on;
        m_sender = std::move(sender);
        m_loopback = std::move(loopback);
        return m_state = std::move(state);
    };
    const std::string program = installer().paths().program.toStdString();
    if (auto sender = framewire::Sender::connect(m_options.socket, program)) {
        m_usesOBS = false;
        return finish({State::Kind::on, {}}, std::move(sender), {});
    }

    const bool isBundled = installer().isBundled();
    if (isBundled)
        installer().activate();
    const std::string device = findLoopbackDevice(obsDeviceName.toStdString(), m_options.videoClassFolder);
    if (device.empty()) {
        return finish(
            State::unavailable(isBundled
                    ? L("Installation de la caméra « Vellmore Live Camera » : si macOS le demande, autorise-la dans "
                        "Réglages Système, puis rallume la caméra virtuelle.")
                    : L("Caméra virtuelle introuvable : installe OBS (gratuit) une fois et lance sa caméra virtuelle une "
                        "fois pour l'activer.")),
            {}, {});
    }
    m_usesOBS = true;
    auto loopback = LoopbackWriter::open(device, landscape);
    const int code = errno;
    if (!loopback) {
        return finish(State::unavailable(L("La caméra virtuelle refuse la connexion (code %@). Ferme sa caméra virtuelle dans "
                                           "OBS si elle est active.",
                          QString::number(code))),
            {}, {});
    }
    return finish({State::Kind::on, {}}, {}, std::move(loopback));
}

void VirtualCamera::stop()
{
    const std::scoped_lock guard(m_lock);
    if (!m_isStarted)
        return;
    m_sender.reset();
    m_loopback.reset();
    m_isStarted = false;
    m_state = {State::Kind::off, {}};
}

VirtualCamera::State VirtualCamera::state() const
{
    const std::scoped_lock guard(m_lock);
    return m_state;
}

void VirtualCamera::send(const Frame& frame)
{
    if (!frame)
        return;
    const std::scoped_lock guard(m_lock);
    if (!m_isStarted)
        return;
    if (m_loopback) {
        if (frame->size() == m_loopback->size())
            m_loopback->write(frame->data(), frame->stride());
        return;
    }
    // A camera program that was stopped or restarted is found again, at most once a second.
    if (!m_sender || !m_sender->isConnected()) {
        const HostTime now = hostTime();
        if (now - m_lastReconnect < reconnectDelay)
            return;
        m_lastReconnect = now;
        m_sender = framewire::Sender::connect(m_options.socket, installer().paths().program.toStdString());
        if (!m_sender)
            return;
    }
    if (m_sender->isWatched())
        m_sender->send(*frame);
}

QString VirtualCamera::deviceName()
{
    // Asked by views as they draw: the socket is tried at most once a second.
    static HostTime checkedAt = 0;
    static bool isOwnRunning = false;
    const HostTime now = hostTime();
    if (checkedAt == 0 || now - checkedAt >= hostTicksPerSecond) {
        checkedAt = now;
        isOwnRunning = CameraExtensionInstaller::runningProgram() != 0;
    }
    return isOwnRunning ? ownDeviceName : obsDeviceName;
}

Frame VirtualCamera::pillarbox(const Frame& portrait)
{
    if (!portrait)
        return {};
    const std::shared_ptr<VideoFrame> fitted = VideoFrame::make(landscape.width(), landscape.height());
    if (!fitted)
        return {};
    fitPicture(portrait->data(), portrait->stride(), portrait->size(), fitted->data(), fitted->stride(), landscape);
    fitted->time = portrait->time;
    fitted->opaque = portrait->opaque;
    return fitted;
}

} // namespace vellmore

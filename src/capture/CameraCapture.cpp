#include "capture/CameraCapture.h"

#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Text.h"
#include "capture/CameraRules.h"
#include "capture/Permissions.h"
#include "platform/devices/CameraDevices.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace vellmore {
namespace {

constexpr double watchdogInterval = 1;
constexpr double retryDelay = 2;
const QString ownVirtualCamera = "Vellmore Live Camera";

constexpr std::uint16_t captureCardMakers[] = {
    0x0fd9, // Elgato
    0x07ca, // AVerMedia
    0x2935, // Magewell
    0x1edb, // Blackmagic Design
    0x2b77, // Epiphan
    0x2040, // Hauppauge
    0x1164, // Yuan
    0x534d, // MacroSilicon, inside most unbranded dongles
    0x345f, // MacroSilicon too
};

void log(const QString& message)
{
    appendLog("camera-debug.log", message);
}

std::vector<CameraDevice> realCameras(const pipewire::Graph& graph = *pipewire::Connection::shared().graph())
{
    std::vector<CameraDevice> devices = cameraDevices(graph);
    std::erase_if(devices, [](const CameraDevice& device) {
        return device.name.contains("virtual", Qt::CaseInsensitive) || device.name == ownVirtualCamera;
    });
    return devices;
}

std::optional<CameraDevice> findCamera(const std::optional<QString>& id)
{
    const std::vector<CameraDevice> devices = realCameras();
    const auto first = [&](const std::function<bool(const CameraDevice&)>& accepts) {
        const auto found = std::ranges::find_if(devices, accepts);
        return found == devices.end() ? std::nullopt : std::optional(*found);
    };
    if (!id) {
        const auto builtIn = first(&CameraDevice::isBuiltIn);
        return builtIn || devices.empty() ? builtIn : devices.front();
    }
    if (*id == CameraCapture::anyCaptureCard)
        return first([](const CameraDevice& device) { return CameraCapture::isCaptureCard(device.id, device.name); });
    // A camera without a serial number changes its identifier with its socket.
    const auto exact = first([&](const CameraDevice& device) { return device.id == *id; });
    return exact ? exact : first([&](const CameraDevice& device) { return CameraCapture::sameModel(device.id, *id); });
}

// The same node of the same server: ids come back after a replug, serials do not.
bool isSameNode(const CameraDevice& a, const CameraDevice& b)
{
    return a.serial == b.serial && a.generation == b.generation;
}

QString whyNoCamera(const std::optional<QString>& id)
{
    if (!pipewire::Connection::shared().graph()->connected)
        return L("Les caméras sont indisponibles : le service PipeWire ne répond pas.");
    if (areCamerasForbidden())
        return DevicePermission::camera.deniedMessage();
    if (!id)
        return L("Aucune caméra trouvée : branches-en une.");
    if (*id == CameraCapture::anyCaptureCard)
        return L("Aucune carte de capture branchée.");
    return L("Caméra débranchée : rebranche-la, ou choisis-en une autre.");
}

QString whyEnded(int code, const QString& camera)
{
    switch (code) {
    case EACCES:
    case EPERM: return DevicePermission::camera.deniedMessage();
    case EBUSY: return L("« %@ » est utilisée par une autre application.", camera);
    case ENOTSUP: return L("« %@ » ne propose aucun format d'image pris en charge.", camera);
    default: return L("« %@ » n'envoie pas d'image : nouvel essai en cours…", camera);
    }
}

} // namespace

struct CameraCapture::Session {
    CameraCapture& owner;
    Scheduler& scheduler;

    // Shared with the stream's thread and with readers.
    std::mutex mutex;
    Frame latest;
    int frameCount = 0;
    int framesSinceCheck = 0;
    double expectedRate = 0;
    QString formatInfo;
    std::mutex handlerMutex;
    std::function<void()> onFrame;

    std::optional<QString> wantedID;
    int fps = 30;
    std::optional<CameraDevice> device;
    std::optional<std::optional<QString>> reported;
    CameraWatchdog watchdog;
    Timer watchdogTimer;
    Timer retryTimer;
    Lifetime streamEvents;
    Lifetime runEvents;
    std::unique_ptr<pipewire::Watch> hotPlug;
    std::unique_ptr<VideoStream> stream;

    // Brings the stream in line with the cameras that are there.
    void reconcile()
    {
        const std::optional<CameraDevice> found = findCamera(wantedID);
        if (found && device && isSameNode(*found, *device) && (stream || retryTimer.isActive()))
            return;
        if (!found || !device || !isSameNode(*found, *device)) {
            close();
            dropPicture();
            watchdog = {};
        }
        device = found;
        if (device)
            open();
        else
            report(whyNoCamera(wantedID));
    }

    void open()
    {
        close();
        log("ouverture de " + device->name + formatText(" à %d i/s", fps));
        const auto choose = [this, fps = fps, isThrifty = watchdog.wantsThriftyMode()](const std::vector<VideoMode>& modes) {
            const VideoMode mode = bestCameraMode(modes, fps, isThrifty);
            const std::lock_guard lock(mutex);
            expectedRate = std::min<double>(mode.rate(), fps);
            return mode;
        };
        const auto working = streamEvents.onMain([this] { report({}); });
        stream = std::make_unique<VideoStream>(*device, isCaptureCard(device->id, device->name), choose,
            VideoStream::Callbacks{
                .onMode = [this](const VideoMode& mode) { setMode(mode); },
                .onFrame =
                    [this, working, isFirst = true](Frame frame) mutable {
                        deliver(std::move(frame));
                        if (std::exchange(isFirst, false))
                            working();
                    },
                .onEnded = streamEvents.onMain([this](int code) { fail(code); }),
            });
        watchdog.cameraOpened(scheduler.now());
        watchdogTimer = scheduler.every(watchdogInterval, [this] { check(); });
    }

    // The last picture stays, so that reopening a camera does not blank it.
    void close()
    {
        stream.reset();
        streamEvents.renew();
        watchdogTimer.cancel();
        retryTimer.cancel();
        const std::lock_guard lock(mutex);
        framesSinceCheck = 0;
    }

    void dropPicture()
    {
        const std::lock_guard lock(mutex);
        latest.reset();
        formatInfo.clear();
    }

    void fail(int code)
    {
        close();
        dropPicture();
        retryTimer = scheduler.after(retryDelay, [this] { reconcile(); });
        report(findCamera(wantedID) ? whyEnded(code, device->name) : whyNoCamera(wantedID));
    }

    void check()
    {
        std::unique_lock lock(mutex);
        const auto verdict = watchdog.check(scheduler.now(), std::exchange(framesSinceCheck, 0), expectedRate);
        lock.unlock();
        if (verdict == CameraWatchdog::Verdict::stalled) {
            fail(0);
        } else if (verdict == CameraWatchdog::Verdict::tooSlow) {
            log("cadence trop basse : réouverture");
            open();
        }
    }

    void report(const std::optional<QString>& problem)
    {
        if (reported.has_value() && *reported == problem)
            return;
        reported = problem;
        log(problem.value_or("images reçues : " + owner.formatInfo()));
        runEvents.post([this, problem] {
            if (owner.onState)
                owner.onState(problem);
        });
    }

    void setMode(const VideoMode& mode)
    {
        const QString description = mode.description();
        const std::lock_guard lock(mutex);
        formatInfo = description;
    }

    void deliver(Frame frame)
    {
        {
            const std::lock_guard lock(mutex);
            latest.swap(frame);
            ++frameCount;
            ++framesSinceCheck;
        }
        const std::lock_guard lock(handlerMutex);
        if (onFrame)
            onFrame();
    }
};

std::vector<CameraInfo> CameraCapture::cameras()
{
    std::vector<CameraInfo> cameras;
    for (const CameraDevice& device : realCameras())
        cameras.push_back({device.id, device.name});
    return cameras;
}

std::optional<CameraInfo> CameraCapture::resolve(const std::optional<QString>& cameraID)
{
    const auto device = findCamera(cameraID);
    return device ? std::optional(CameraInfo{device->id, device->name}) : std::nullopt;
}

bool CameraCapture::isCaptureCard(const QString& id, const QString& name)
{
    constexpr auto anyCase = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression cardWords("capture|hdmi|cam ?link|hd60|4k60|elgato|avermedia|live gamer|magewell|blackmagic|"
                                              "decklink|ultrastudio|shadowcast|ripsaw|ezcap",
        anyCase);
    // The makers of cards make webcams too.
    static const QRegularExpression webcamWords("facecam|webcam|streamer cam", anyCase);
    if (id == anyCaptureCard)
        return true;
    const auto model = UsbModel::of(id);
    return (name.contains(cardWords) || (model && std::ranges::count(captureCardMakers, model->vendor) > 0))
        && !name.contains(webcamWords);
}

bool CameraCapture::sameModel(const QString& a, const QString& b)
{
    const auto model = UsbModel::of(a);
    return model && model == UsbModel::of(b);
}

CameraCapture::CameraCapture(Scheduler& scheduler)
    : m_session(new Session{*this, scheduler})
{
}

CameraCapture::~CameraCapture() = default;

void CameraCapture::start(const std::optional<QString>& cameraID, int fps)
{
    Session& session = *m_session;
    // Another name for the camera that is open, at the same rate, keeps its stream: a reopen freezes the picture, and a
    // source that is still agreeing on a format with the stream that leaves may send nothing more.
    const auto found = session.stream ? findCamera(cameraID) : std::nullopt;
    if (found && session.device && isSameNode(*found, *session.device) && std::max(fps, 1) == session.fps) {
        session.wantedID = cameraID;
        return;
    }
    session.close();
    session.wantedID = cameraID;
    session.fps = std::max(fps, 1);
    session.watchdog = {};
    session.reported.reset();
    if (!session.hotPlug) {
        session.hotPlug = std::make_unique<pipewire::Watch>(
            [changed = session.runEvents.onMain([&session] { session.reconcile(); })](const pipewire::Graph&) { changed(); });
    }
    session.reconcile();
}

void CameraCapture::stop()
{
    m_session->hotPlug.reset();
    m_session->runEvents.renew();
    m_session->close();
    m_session->dropPicture();
    m_session->device.reset();
}

Frame CameraCapture::latestFrame() const
{
    const std::lock_guard lock(m_session->mutex);
    return m_session->latest;
}

int CameraCapture::takeFrameCount()
{
    const std::lock_guard lock(m_session->mutex);
    return std::exchange(m_session->frameCount, 0);
}

QString CameraCapture::formatInfo() const
{
    const std::lock_guard lock(m_session->mutex);
    return m_session->formatInfo;
}

void CameraCapture::setOnFrame(std::function<void()> onFrame)
{
    const std::lock_guard lock(m_session->handlerMutex);
    m_session->onFrame.swap(onFrame);
}

struct CameraHotPlug::State {
    std::vector<CameraInfo> known = CameraCapture::cameras();
    Lifetime lifetime;
    std::optional<pipewire::Watch> watch;
};

CameraHotPlug::CameraHotPlug(std::function<void(bool)> onChange)
    : m_state(std::make_unique<State>())
{
    const auto compare = m_state->lifetime.onMain([this, onChange = std::move(onChange)] {
        const std::vector<CameraInfo> before = std::exchange(m_state->known, CameraCapture::cameras());
        const auto isNew = [&](const CameraInfo& camera) { return std::ranges::count(before, camera) == 0; };
        if (before != m_state->known)
            onChange(std::ranges::any_of(m_state->known, isNew));
    });
    m_state->watch.emplace([compare](const pipewire::Graph&) { compare(); });
}

CameraHotPlug::~CameraHotPlug() = default;

} // namespace vellmore

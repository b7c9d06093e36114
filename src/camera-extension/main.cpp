// VellmoreCamera: publishes the studio's program as a camera for other applications. Started at login by its
// autostart entry; one runs per user.
//
//     VellmoreCamera [--sender EXECUTABLE]...
//
// Frames are accepted from processes of this user that run one of the given executables; by default the studio installed
// beside this program.
#include "base/Memory.h"
#include "camera-extension/CameraDevice.h"
#include "camera-extension/SinkServer.h"
#include "camera-extension/WaitingCard.h"
#include "platform/devices/LoopbackCamera.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellmore;

namespace {

int quitPipe[2] = {-1, -1};

void quitOnSignal(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(quitPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    giveLargeBlocksBackWhenFreed();
    // A service with no window: the cards' text needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

    std::vector<std::string> senders;
    const QStringList arguments = QGuiApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--sender")
            senders.push_back(arguments[++i].toStdString());
    }
    if (senders.empty())
        senders.push_back((QGuiApplication::applicationDirPath() + "/KorviStudio").toStdString());

    // A copy being replaced may take a moment to give the socket up; until then, this one publishes nothing.
    for (int attempt = 0; attempt < 30 && camera::SinkServer::isServed(framewire::socketPath()); ++attempt)
        usleep(100'000);

    const QString message = camera::waitingMessage(camera::preferredLanguages());
    camera::CameraDevice::Options options{
        .cards = {camera::waitingCard(camera::frameSizes[0], message), camera::waitingCard(camera::frameSizes[1], message)},
        .loopbackDevice = findLoopbackDevice(camera::cameraName)};

    camera::SinkServer* server = nullptr;
    camera::CameraDevice device(std::move(options), [&server](bool watched) {
        QMetaObject::invokeMethod(qApp, [&server, watched] {
            if (server)
                server->setWatched(watched);
        });
    });
    camera::SinkServer sink(device, senders);
    if (!sink.listen(framewire::socketPath())) {
        std::fprintf(stderr, "another camera already serves %s\n", framewire::socketPath().c_str());
        return 1;
    }
    server = &sink;
    sink.setWatched(device.isWatched());

    std::signal(SIGPIPE, SIG_IGN); // a loopback device that goes is noticed by its write
    if (pipe2(quitPipe, O_CLOEXEC) == 0) {
        std::signal(SIGTERM, quitOnSignal);
        std::signal(SIGINT, quitOnSignal);
    }
    QSocketNotifier quit(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [] { QGuiApplication::quit(); });
    std::fprintf(stderr, "serving %s\n", framewire::socketPath().c_str());
    const int code = QGuiApplication::exec();
    server = nullptr;
    return code;
}

// Where the studio sends its frames: a listening socket in the user's runtime folder. Only processes of this user running
// one of the accepted executables may send; a sender whose message is wrong is closed, and nothing else. Main thread.
#pragma once

#include "camera-extension/CameraDevice.h"

#include <QSocketNotifier>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellmore::camera {

class SinkServer {
public:
    // False from `listen` when another camera program already serves `path`.
    SinkServer(CameraDevice& device, std::vector<std::string> senders);
    ~SinkServer();
    bool listen(const std::string& path);
    // Whether a camera program answers at `path`, or is there but too busy to.
    static bool isServed(const std::string& path);

    // Tells every sender whether to send.
    void setWatched(bool watched);
    std::size_t senderCount() const { return m_senders.size(); }

private:
    void accept();
    void read(int socket);
    void drop(int socket);

    CameraDevice& m_device;
    std::vector<std::string> m_accepted;
    std::string m_path;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listening;
    struct Sender {
        std::unique_ptr<framewire::Receiver> receiver;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    std::map<int, Sender> m_senders;
    bool m_isWatched = false;
};

} // namespace vellmore::camera

// A real ingest server (nginx) on free loopback ports, which records what it is sent, and a slow link to put in front of it.
#pragma once

#include "support/FarHost.h"

#include <atomic>
#include <thread>

namespace vellmore::test {

class RtmpServer {
public:
    // Refuses the keys that begin with "wrong", and takes any other. On loopback, or on `host` for as long as it lasts.
    explicit RtmpServer(const FarHost* host = nullptr);

    quint16 port() const { return m_port; }
    // "rtmp://address:port/live"
    QString url() const;
    // The same server behind TLS, as "localhost", with a certificate that only `certificate()` vouches for.
    QString secureUrl();
    QString certificate() const { return m_folder + "/certificate.pem"; }

    bool isPublishing(const QString& key) const;
    // The FLV files received under `key`, one for each connection, oldest first. They grow while it lasts.
    QStringList recordings(const QString& key) const;
    // How much the newest of them holds so far.
    double recordedSeconds(const QString& key) const;
    struct Flow {
        double kbps = 0;
        double fps = 0;
        double pictureBits = 0; // on average: at a constant frame rate, the encoder's rate over that rate
    };
    // What came of its pictures in its last `seconds`; nothing until it holds that much. It reads only what is new.
    Flow recentPictures(const QString& key, double seconds) const;
    // A page that says what it receives, for a browser to show.
    QString statusPage() const { return QString("http://%1:%2/stat").arg(m_address).arg(m_controlPort); }
    QString address() const { return m_address; }

    // Cuts the connection of `key`.
    void drop(const QString& key) const;
    // A frozen server keeps its connections but neither reads nor answers.
    void setFrozen(bool frozen);
    // As the system sees it: "stopped", "running" or "gone".
    QString processState() const;

private:
    struct Pictures {
        qint64 unread = 0; // where the next tag begins
        std::vector<std::pair<double, qint64>> sizes; // time stamp in seconds, bytes
    };

    QByteArray get(const QString& target) const;

    const QString m_folder = scratchFolder();
    const QString m_address;
    quint16 m_port = 0;
    quint16 m_controlPort = 0;
    quint16 m_securePort = 0;
    std::unique_ptr<ChildProcess> m_nginx;
    std::unique_ptr<ChildProcess> m_tls;
    mutable std::map<QString, Pictures> m_pictures;
};

// Carries one connection at a time to a loopback port, and no faster than it is told.
class SlowLink {
public:
    explicit SlowLink(quint16 targetPort);
    ~SlowLink();

    QString url() const;
    // 0 lifts the limit.
    void limit(int kbps) { m_kbps = kbps; }

private:
    void carry(int client, const std::stop_token& stop) const;

    const quint16 m_targetPort;
    quint16 m_port = 0;
    int m_listener = -1;
    std::atomic<int> m_kbps = 0;
    std::jthread m_thread;
};

// A loopback port on which nothing listened a moment ago.
quint16 unusedPort();

} // namespace vellmore::test

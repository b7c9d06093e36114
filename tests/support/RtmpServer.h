// A real ingest server (nginx) on free loopback ports, which records what it is sent, and a slow link to put in front of it.
#pragma once

#include "support/Support.h"

#include <atomic>
#include <thread>

namespace vellmore::test {

class RtmpServer {
public:
    // Refuses the keys that begin with "wrong", and takes any other.
    RtmpServer();

    quint16 port() const { return m_port; }
    // "rtmp://127.0.0.1:port/live"
    QString url() const;
    // The same server behind TLS, as "localhost", with a certificate that only `certificate()` vouches for.
    QString secureUrl();
    QString certificate() const { return m_folder + "/certificate.pem"; }

    bool isPublishing(const QString& key) const;
    // The FLV files received under `key`, one for each connection, oldest first. They grow while it lasts.
    QStringList recordings(const QString& key) const;
    // How much the newest of them holds so far.
    double recordedSeconds(const QString& key) const;

    // Cuts the connection of `key`.
    void drop(const QString& key) const;
    // A frozen server keeps its connections but neither reads nor answers.
    void setFrozen(bool frozen);
    // As the system sees it: "stopped", "running" or "gone".
    QString processState() const;

private:
    QByteArray get(const QString& target) const;

    const QString m_folder = scratchFolder();
    quint16 m_port = 0;
    quint16 m_controlPort = 0;
    quint16 m_securePort = 0;
    std::unique_ptr<ChildProcess> m_nginx;
    std::unique_ptr<ChildProcess> m_tls;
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

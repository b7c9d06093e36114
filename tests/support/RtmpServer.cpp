#include "support/RtmpServer.h"

#include "base/Files.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace vellmore::test {
namespace {

constexpr const char* nginxConfiguration = R"(
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
user root root;
daemon off; master_process off; pid nginx.pid; error_log stderr warn; events {}
rtmp { access_log off; server { listen %4:%1; max_message 16M; application live {
    live on; record all; record_path %3; record_unique on; on_publish http://127.0.0.1:%2/auth; notify_method get; } } }
http { access_log off;
    client_body_temp_path tmp; proxy_temp_path tmp; fastcgi_temp_path tmp; uwsgi_temp_path tmp; scgi_temp_path tmp;
    server { listen 127.0.0.1:%2; %5
        location /auth { if ($arg_name ~ ^wrong) { return 403; } return 200; }
        location /stat { rtmp_stat all; }
        location /control { rtmp_control all; } } }
)";

constexpr int answerMilliseconds = 30'000;

bool accepts(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(answerMilliseconds);
}

sockaddr_in loopback(quint16 port)
{
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

// The number of bytes passed on; 0 once either side has hung up.
ssize_t forward(int from, int to)
{
    char bytes[2048];
    const ssize_t count = recv(from, bytes, sizeof bytes, 0);
    return count > 0 && send(to, bytes, count, MSG_NOSIGNAL) == count ? count : 0;
}

} // namespace

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A far host's server also answers on the host's address, since the test reaches it from outside; it checks keys on its own
// loopback.
RtmpServer::RtmpServer(const FarHost* host)
    : m_address(host ? host->address() : "127.0.0.1")
    , m_port(unusedPort())
{
    do
        m_controlPort = unusedPort();
    while (m_controlPort == m_port);
    const QString outsideControl = host ? QString("listen %1:%2;").arg(m_address).arg(m_controlPort) : QString();
    writeFileAtomically(m_folder + "/nginx.conf",
        QString(nginxConfiguration).arg(m_port).arg(m_controlPort).arg(m_folder, m_address, outsideControl).toUtf8());
    const QStringList nginx{"/usr/sbin/nginx", "-p", m_folder, "-e", "stderr", "-c", "nginx.conf"};
    m_nginx = host ? std::make_unique<ChildProcess>("nsenter", host->inside(nginx.first(), nginx.mid(1)))
                   : std::make_unique<ChildProcess>(nginx.first(), nginx.mid(1));
    EXPECT_TRUE(waitUntil([this] { return accepts(m_address, m_controlPort) && accepts(m_address, m_port); }))
        << m_nginx->errors().toStdString();
}

QString RtmpServer::url() const
{
    return QString("rtmp://%1:%2/live").arg(m_address).arg(m_port);
}

QString RtmpServer::secureUrl()
{
    if (!m_tls) {
        const QString key = m_folder + "/key.pem";
        run("openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                "-keyout", key, "-out", certificate()});
        m_securePort = unusedPort();
        const QString listen =
            QString("OPENSSL-LISTEN:%1,bind=127.0.0.1,fork,verify=0,cert=%2,key=%3").arg(m_securePort).arg(certificate(), key);
        m_tls = std::make_unique<ChildProcess>("socat", QStringList{listen, QString("TCP:127.0.0.1:%1").arg(m_port)});
        EXPECT_TRUE(waitUntil([this] { return accepts("127.0.0.1", m_securePort); })) << m_tls->errors().toStdString();
    }
    return QString("rtmps://localhost:%1/live").arg(m_securePort);
}

QByteArray RtmpServer::get(const QString& target) const
{
    QTcpSocket socket;
    socket.connectToHost(m_address, m_controlPort);
    socket.write("GET " + target.toUtf8() + " HTTP/1.0\r\n\r\n");
    socket.waitForDisconnected(answerMilliseconds);
    return socket.readAll();
}

bool RtmpServer::isPublishing(const QString& key) const
{
    return get("/stat").contains("<name>" + key.toUtf8() + "</name>");
}

QStringList RtmpServer::recordings(const QString& key) const
{
    QStringList paths;
    for (const QFileInfo& file : QDir(m_folder).entryInfoList({key + "-??????????.flv"}, QDir::Files, QDir::Name))
        paths.append(file.filePath());
    return paths;
}

double RtmpServer::recordedSeconds(const QString& key) const
{
    constexpr int fileHeaderBytes = 13, tagHeaderBytes = 11, tagTrailerBytes = 4, videoTag = 9;
    const QStringList paths = recordings(key);
    QFile file(paths.value(paths.size() - 1));
    if (paths.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    quint32 milliseconds = 0;
    for (qint64 position = fileHeaderBytes; file.seek(position);) {
        const QByteArray tag = file.read(tagHeaderBytes);
        if (tag.size() < tagHeaderBytes)
            break;
        if (tag[0] == videoTag)
            milliseconds = qFromBigEndian<quint32>(tag.constData() + 4) >> 8;
        position += tagHeaderBytes + (qFromBigEndian<quint32>(tag.constData()) & 0xffffff) + tagTrailerBytes;
    }
    return milliseconds / 1000.0;
}

RtmpServer::Flow RtmpServer::recentPictures(const QString& key, double seconds) const
{
    constexpr int fileHeaderBytes = 13, tagHeaderBytes = 11, tagTrailerBytes = 4, videoTag = 9;
    const QString path = recordings(key).value(recordings(key).size() - 1);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    Pictures& pictures = m_pictures[path];
    pictures.unread = std::max<qint64>(pictures.unread, fileHeaderBytes);
    for (QByteArray tag; file.seek(pictures.unread) && (tag = file.read(tagHeaderBytes)).size() == tagHeaderBytes;) {
        const qint64 bodyBytes = qFromBigEndian<quint32>(tag.constData()) & 0xffffff;
        const qint64 end = pictures.unread + tagHeaderBytes + bodyBytes + tagTrailerBytes;
        if (end > file.size())
            break; // still being written
        if (tag[0] == videoTag)
            pictures.sizes.emplace_back((qFromBigEndian<quint32>(tag.constData() + 4) >> 8) / 1000.0, bodyBytes);
        pictures.unread = end;
    }
    if (pictures.sizes.empty() || pictures.sizes.back().first - pictures.sizes.front().first < seconds)
        return {};
    const double from = pictures.sizes.back().first - seconds;
    qint64 bytes = 0, count = 0;
    for (auto size = pictures.sizes.rbegin(); size != pictures.sizes.rend() && size->first > from; ++size, ++count)
        bytes += size->second;
    return {.kbps = double(bytes) * 8 / 1000 / seconds,
        .fps = double(count) / seconds,
        .pictureBits = double(bytes) * 8 / double(count)};
}

void RtmpServer::drop(const QString& key) const
{
    get("/control/drop/publisher?app=live&name=" + key);
}

void RtmpServer::setFrozen(bool frozen)
{
    m_nginx->signal(frozen ? SIGSTOP : SIGCONT);
    const QString expected = frozen ? "stopped" : "running";
    EXPECT_TRUE(waitUntil([&] { return processState() == expected; }))
        << processState().toStdString() << ", having said: " << m_nginx->errors().toStdString();
}

QString RtmpServer::processState() const
{
    const QByteArray status = readFile("/proc/" + QString::number(m_nginx->pid()) + "/stat").value_or("");
    const qsizetype end = status.lastIndexOf(')'); // the name before it may hold anything
    if (end < 0 || end + 2 >= status.size() || status[end + 2] == 'Z')
        return "gone";
    return status[end + 2] == 'T' ? "stopped" : "running";
}

SlowLink::SlowLink(quint16 targetPort)
    : m_targetPort(targetPort)
    , m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Segments and a window like a real line's. With loopback's own, the kernel would swallow megabytes unnoticed.
    const int segmentBytes = 1400, windowBytes = 16 * 1024;
    setsockopt(m_listener, IPPROTO_TCP, TCP_MAXSEG, &segmentBytes, sizeof segmentBytes);
    setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &windowBytes, sizeof windowBytes);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    listen(m_listener, 4);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::jthread([this](const std::stop_token& stop) {
        for (int client; (client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; close(client))
            carry(client, stop);
    });
}

SlowLink::~SlowLink()
{
    m_thread.request_stop();
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

QString SlowLink::url() const
{
    return QString("rtmp://127.0.0.1:%1/live").arg(m_port);
}

void SlowLink::carry(int client, const std::stop_token& stop) const
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(m_targetPort);
    bool open = ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    double freeAt = 0;
    while (open && !stop.stop_requested()) {
        pollfd ends[]{{client, POLLIN}, {server, POLLIN}};
        poll(ends, 2, 50);
        if (ends[1].revents)
            open = forward(server, client) > 0;
        if (!open || !ends[0].revents)
            continue;
        const ssize_t count = forward(client, server);
        open = count > 0;
        if (const int kbps = m_kbps) {
            freeAt = std::max(freeAt, hostSeconds() - 0.1) + double(count) * 8 / 1000 / kbps;
            std::this_thread::sleep_for(std::chrono::duration<double>(freeAt - hostSeconds()));
        }
    }
    close(server);
}

} // namespace vellmore::test

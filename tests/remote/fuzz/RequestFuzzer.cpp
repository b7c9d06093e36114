// Feeds arbitrary request paths, as a stranger on the network would send them, to the remote's request handling: one a
// line, each led by a byte that chooses the listener, whether the right token comes first, the studio's answer to a live
// and the seconds that pass before it. No request without the token may act on the studio, be answered as admitted or
// learn the token, and a redirection goes nowhere but into the token's folder.
#include "remote/RemoteAPI.h"

#include <QGuiApplication>

#include <cstdlib>
#include <set>

using namespace vellmore;

namespace {

constexpr auto token = "abcdefghijkm";

class FuzzClock final : public Scheduler {
public:
    double now() const override { return m_now; }
    QDateTime date() const override { return QDateTime::fromSecsSinceEpoch(qint64(m_now)); }
    void advance(double seconds) { m_now += seconds; }

private:
    void wakeAfter(double, std::function<void()>) override {}

    double m_now = 1000;
};

struct Request {
    bool phone = false;
    bool withToken = false;
    bool liveRefused = false;
    int wait = 0;
    QString path;
};

Request requestIn(const QByteArray& line)
{
    const auto lead = line.isEmpty() ? 0 : static_cast<unsigned char>(line[0]);
    Request request{.phone = (lead & 1) != 0,
        .withToken = (lead & 2) != 0,
        .liveRefused = (lead & 4) != 0,
        .wait = (lead >> 3) * 4,
        .path = QString::fromUtf8(line.mid(1))};
    if (request.withToken)
        request.path.prepend(QString("/") + token);
    return request;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*count, *arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    FuzzClock clock;
    int performed = 0;
    bool liveRefused = false;
    RemoteAPI remote({
                         .state =
                             [] {
                                 return RemoteStatus{.scenes = {"Jeu", "Pause ☕", QString(QChar(0xD800))}, .active = 1};
                             },
                         .perform = [&](StudioAction) { ++performed; },
                         .toggleLive = [&]() -> Failure {
                             ++performed;
                             return liveRefused ? Failure("refusé") : std::nullopt;
                         },
                         .onFailure = {},
                     },
        clock);
    remote.update({.token = token, .local = false, .phone = false});

    static const std::set<int> statuses{200, 302, 403, 404, 409, 429};
    const QByteArray folder = QByteArray("/") + token + '/';
    for (const QByteArray& line : QByteArray(data, qsizetype(size)).split('\n')) {
        const Request request = requestIn(line);
        clock.advance(request.wait);
        liveRefused = request.liveRefused;
        const int before = performed;
        const RemoteAPI::Response response = remote.handleRequest(request.path, request.phone);
        check(statuses.contains(response.status) && !response.contentType.isEmpty());
        check(performed - before <= 1);
        check(response.status != 302 || response.location == folder);
        if (!request.path.contains(token)) {
            check(response.status == 403 || response.status == 404 || response.status == 429);
            check(performed == before && !response.body.contains(token) && !response.location.contains(token));
        }
    }
    return 0;
}

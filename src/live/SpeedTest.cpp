#include "live/SpeedTest.h"

#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "platform/net/Fetch.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vellmore::SpeedTest {
namespace {

constexpr int uploads = 2;
constexpr int randomEvery = 8;
constexpr std::chrono::seconds timeout{60};
constexpr int firstRefusal = 400;
constexpr double linkShare = 0.7;
constexpr int lowestVideoKbps = 1500;
constexpr int fullHDFromKbps = 4500;

// Seconds for the whole exchange, connecting and the answer included, or nothing when it gave no usable answer.
Task<std::optional<double>> timedUpload(net::HttpRequest request, std::stop_token stop)
{
    const double start = hostSeconds();
    const net::HttpResponse response = co_await net::fetch(std::move(request), stop);
    const double elapsed = hostSeconds() - start;
    if (response.failure || response.status == 0 || response.status >= firstRefusal || elapsed <= 0)
        co_return std::nullopt;
    co_return elapsed;
}

} // namespace

QByteArray testBody()
{
    // One draw for all the random bytes: the system's generator is a system call each time.
    std::vector<quint32> random(bodyBytes / randomEvery / sizeof(quint32));
    QRandomGenerator::system()->fillRange(random.data(), qsizetype(random.size()));
    const auto* bytes = reinterpret_cast<const char*>(random.data());
    QByteArray body(bodyBytes, '\0');
    for (qsizetype at = 0; at < body.size(); at += randomEvery)
        body[at] = bytes[at / randomEvery];
    return body;
}

Task<State> measureUpload(std::stop_token stop)
{
    const QUrl service(AppInfo::value("speedTest"));
    const net::HttpRequest request{.method = "POST", .url = service, .body = testBody(), .timeout = timeout};
    std::optional<double> best;
    for (int attempt = 0; attempt < uploads && net::isWebAddress(service); ++attempt) {
        const std::optional<double> seconds = co_await timedUpload(request, stop);
        if (seconds) {
            const double mbps = double(bodyBytes) * 8 / *seconds / 1e6;
            best = std::max(best.value_or(0), mbps);
        }
    }
    if (!best)
        co_return State{.kind = State::Kind::failed, .message = L("Test impossible : vérifie ta connexion internet.")};
    co_return State{.kind = State::Kind::done, .uploadMbps = *best};
}

void applyQuality(std::vector<DestinationConfig>& destinations, double uploadMbps)
{
    const auto enabled = std::ranges::count(destinations, true, &DestinationConfig::enabled);
    if (enabled == 0)
        return;
    const int budgetKbps = int(uploadMbps * 1000 * linkShare);
    const int shareKbps = budgetKbps / int(enabled);
    for (DestinationConfig& destination : destinations) {
        if (!destination.enabled)
            continue;
        const int video = std::min(shareKbps - destination.audioKbps, defaultVideoKbps(destination.platform));
        destination.videoKbps = std::max(video, lowestVideoKbps);
        destination.resolution = destination.videoKbps >= fullHDFromKbps ? OutputResolution::p1080 : OutputResolution::p720;
    }
}

QString qualitySummary(const std::vector<DestinationConfig>& destinations)
{
    QStringList lines;
    for (const DestinationConfig& destination : destinations) {
        if (destination.enabled)
            lines << platformName(destination.platform) + " : " + label(destination.resolution) + ", "
                    + QString::number(destination.videoKbps) + " kbps";
    }
    if (lines.isEmpty())
        return L("Active au moins une plateforme à l'étape précédente pour que la qualité soit réglée.");
    return lines.join(" · ");
}

} // namespace vellmore::SpeedTest

#include "remote/UsagePing.h"

#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "base/Uuid.h"

namespace vellmore {
namespace {

constexpr double firstDelaySeconds = 20;
constexpr double intervalSeconds = 6 * 3600;
constexpr std::chrono::seconds timeout{15};
constexpr int statusAccepted = 204;

const QString lastDayKey = "statsLastDay";
const QString installIDKey = "statsInstallID";

QString installID()
{
    if (!UserDefaults::value(installIDKey).isValid())
        UserDefaults::setValue(installIDKey, Uuid::create().toString());
    return UserDefaults::value(installIDKey).toString();
}

} // namespace

UsagePing::UsagePing(Studio studio, Scheduler& scheduler)
    : m_studio(std::move(studio))
    , m_scheduler(scheduler)
{
}

void UsagePing::start()
{
    m_first = m_scheduler.after(firstDelaySeconds, [this] { sendIfDue(); });
    m_later = m_scheduler.every(intervalSeconds, [this] {
        if (!m_studio.isBusy())
            sendIfDue();
    });
}

bool UsagePing::isAvailable()
{
    return !AppInfo::value("usagePing").isEmpty();
}

void UsagePing::sendIfDue()
{
    const QUrl service(AppInfo::value("usagePing"));
    const QString today = m_scheduler.date().toUTC().date().toString(Qt::ISODate);
    if (!isAvailable() || !m_studio.isAllowed() || UserDefaults::value(lastDayKey).toString() == today)
        return;

    m_call = net::HttpCall({.method = "POST",
                               .url = service.resolved(QUrl("/api/ping")),
                               .headers = {{"Content-Type", "application/json"}},
                               .body = dumpJson({{"id", installID()}, {"version", AppInfo::version()}}),
                               .timeout = timeout},
        [today](const net::HttpResponse& response) {
            if (response.status == statusAccepted)
                UserDefaults::setValue(lastDayKey, today);
        });
}

} // namespace vellmore

#include "live/Health.h"

#include "base/Text.h"
#include "live/StatsText.h"

#include <array>

namespace vellmore {
namespace {

HealthItem::Level levelOf(bool bad, bool warning)
{
    return bad ? HealthItem::Level::bad : warning ? HealthItem::Level::warning : HealthItem::Level::good;
}

} // namespace

HealthItem HealthItem::render(double rate, int slow, int outputFPS)
{
    return {L("Rendu"), L("%.0f i/s · %d retards", rate, slow), levelOf(slow >= 6 || rate < outputFPS - 5, slow >= 1)};
}

HealthItem HealthItem::camera(int slot, double fps)
{
    static const std::array names{"Caméra 1", "Caméra 2", "Caméra 3"};
    return {L(names.at(slot)), L("%.0f i/s", fps), levelOf(fps < 1, fps < 20)};
}

HealthItem HealthItem::destination(const QString& name, int kbps, int newlyDropped, bool congested)
{
    return {name, statsText::healthValue(kbps, newlyDropped, congested), levelOf(congested, newlyDropped >= 1)};
}

HealthItem HealthItem::processor(double percent)
{
    return {L("Processeur"), formatText("%.0f %%", percent), levelOf(percent > 85, percent > 60)};
}

HealthItem HealthItem::disk(std::int64_t freeBytes)
{
    const double gigabytes = static_cast<double>(freeBytes) / 1e9;
    return {L("Disque"), L("%.0f Go libres", gigabytes), levelOf(gigabytes < 10, gigabytes < 30)};
}

HealthItem HealthItem::memory(int pressure, int appMB, int machineGB)
{
    static const std::array words{"normale", "presque pleine", "pleine"};
    return {L("Mémoire"), L("%@ · app %@ Mo · Mac %@ Go", L(words.at(pressure)), appMB, machineGB),
        levelOf(pressure == 2, pressure == 1)};
}

} // namespace vellmore

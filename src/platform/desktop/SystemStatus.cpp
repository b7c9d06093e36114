#include "platform/desktop/SystemStatus.h"

#include "base/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vellmore::desktop {
namespace {

// Shares of the last ten seconds, in percent, that tasks spent waiting for memory.
constexpr double someStalledWarning = 10;
constexpr double allStalledCritical = 10;
// Shares of the memory still available. Without swap the kernel kills before anything stalls.
constexpr double availableWarning = 0.08;
constexpr double availableCritical = 0.03;

QString readKernelFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

std::optional<double> numberAfter(const QString& label, const QString& text)
{
    const auto match = QRegularExpression('^' + label + R"(\s*([0-9.]+))", QRegularExpression::MultilineOption).match(text);
    return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

double seconds(timeval time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

} // namespace

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::int64_t processMemoryBytes()
{
    return readKernelFile("/proc/self/statm").section(' ', 1, 1).toLongLong() * sysconf(_SC_PAGESIZE);
}

std::int64_t physicalMemoryBytes()
{
    return std::int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
}

int activeProcessorCount()
{
    return QThread::idealThreadCount();
}

QString systemVersion()
{
    return "Linux " + QSysInfo::kernelVersion() + " · " + QSysInfo::prettyProductName();
}

std::optional<int> readBatteryPercent(const QString& powerSupplies)
{
    // A laptop with two batteries empties one after the other: only their total says how long it has left.
    double charge = 0;
    double size = 0;
    bool discharging = false;
    for (const QFileInfo& supply : QDir(powerSupplies).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* name) { return readKernelFile(supply.filePath() + '/' + name); };
        const bool powersAPeripheral = read("scope") == "Device";
        if (read("type") != "Battery" || powersAPeripheral)
            continue;
        bool known = false;
        const int percent = read("capacity").toInt(&known);
        if (!known)
            continue;
        const double weight = std::max({read("energy_full").toDouble(), read("charge_full").toDouble(), 1.0});
        charge += percent * weight;
        size += weight;
        discharging = discharging || read("status") == "Discharging";
    }
    return discharging ? std::optional(int(std::lround(charge / size))) : std::nullopt;
}

MemoryPressure readMemoryPressure(const QString& proc)
{
    const QString stalls = readKernelFile(proc + "/pressure/memory");
    const QString memory = readKernelFile(proc + "/meminfo");
    const auto total = numberAfter("MemTotal:", memory);
    const auto available = numberAfter("MemAvailable:", memory);
    const double availableShare = total && available && *total > 0 ? *available / *total : 1;

    if (numberAfter("full avg10=", stalls).value_or(0) >= allStalledCritical || availableShare < availableCritical)
        return MemoryPressure::critical;
    if (numberAfter("some avg10=", stalls).value_or(0) >= someStalledWarning || availableShare < availableWarning)
        return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<std::int64_t> readFreeDiskSpace(const QString& folder)
{
    struct statvfs volume {};
    if (statvfs(QFile::encodeName(folder).constData(), &volume) == 0)
        return std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize);
    if (errno != ENOENT || folder.isEmpty())
        return std::nullopt;
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    return parent == folder ? std::nullopt : readFreeDiskSpace(parent);
}

SystemStatus readSystemStatus(const QString& folder)
{
    return {readBatteryPercent(), readMemoryPressure(), readFreeDiskSpace(folder)};
}

SystemMonitor::SystemMonitor(const QString& folder)
    : SystemMonitor([folder] { return readSystemStatus(folder); })
{
}

SystemMonitor::SystemMonitor(Reader read, std::chrono::milliseconds period)
    : m_thread([this, read = std::move(read), period](const std::stop_token& stop) {
        nameThisThread("korvi.system");
        while (!stop.stop_requested()) {
            const SystemStatus status = read();
            std::unique_lock lock(m_lock);
            m_status = status;
            m_wake.wait_for(lock, stop, period, [] { return false; });
        }
    })
{
}

std::optional<SystemStatus> SystemMonitor::status() const
{
    const std::lock_guard lock(m_lock);
    return m_status;
}

} // namespace vellmore::desktop

// What the machine has left: battery, memory, disk, and what this process takes of it.
// A battery or a disk can be slow to answer, so `SystemMonitor` asks them on a thread of its own.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vellmore::desktop {

// These answer at once, on any thread.

/// User plus system time of this process.
double processCpuSeconds();
/// Resident memory of this process; 0 when it cannot be read.
std::int64_t processMemoryBytes();
std::int64_t physicalMemoryBytes();
int activeProcessorCount();
/// For instance "Linux 6.1.0 · Debian GNU/Linux 12 (bookworm)".
QString systemVersion();

enum class MemoryPressure { normal = 0, warning = 1, critical = 2 };

struct SystemStatus {
    std::optional<int> batteryPercent; ///< Only while the machine runs on its battery.
    MemoryPressure memoryPressure = MemoryPressure::normal;
    std::optional<std::int64_t> freeDiskBytes;

    bool operator==(const SystemStatus&) const = default;
};

// These may wait for a device: keep them off the main thread.

std::optional<int> readBatteryPercent(const QString& powerSupplies = "/sys/class/power_supply");
MemoryPressure readMemoryPressure(const QString& proc = "/proc");
/// The room on the volume that holds `folder`, or that will hold it once it is made.
std::optional<std::int64_t> readFreeDiskSpace(const QString& folder);
SystemStatus readSystemStatus(const QString& folder);

/// Keeps a recent `SystemStatus` at hand. The first reading is there within moments of construction.
class SystemMonitor {
public:
    using Reader = std::function<SystemStatus()>;
    static constexpr std::chrono::milliseconds defaultPeriod{2000};

    /// Watches this machine, and the volume of `folder`.
    explicit SystemMonitor(const QString& folder);
    explicit SystemMonitor(Reader read, std::chrono::milliseconds period = defaultPeriod);

    /// The latest reading, none before the first. Any thread.
    std::optional<SystemStatus> status() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::optional<SystemStatus> m_status;
    std::jthread m_thread;
};

} // namespace vellmore::desktop

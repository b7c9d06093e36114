// The engine's heartbeat, 15 times a second: meters and clocks, the watch on battery, disk and memory, and every 5 s the health
// rows and a line of the video log. Main thread.
#include "engine/StudioEngine.h"

#include "base/Log.h"
#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "capture/ScreenCaptures.h"
#include "engine/RenderLoop.h"
#include "live/StatsText.h"
#include "platform/desktop/MainLoopWatch.h"
#include "platform/desktop/SystemStatus.h"
#include "recording/Recorder.h"

namespace vellmore {
namespace {

constexpr double diagnosticsPeriod = 5;
constexpr int batteryStopPercent = 5;
constexpr int batteryWarningPercent = 15;
constexpr int batteryRechargedPercent = 21;
constexpr std::int64_t leastFreeBytesToRecord = 10'000'000'000;

} // namespace

void StudioEngine::tick()
{
    const bool onTheSecond = m_tickCount % ticksPerSecond == 0;
    if (onTheSecond || !meterUpdatesPaused)
        now = scheduler.date();
    tickSound();
    if (onTheSecond) {
        watchMachine();
        measureScreens();
        trimPooledBytes();
        if (isLive())
            refreshStats();
    }
    ++m_tickCount;
    logVideoDiagnostics();
}

// The monitor reads the machine on its own thread, so looking at its last reading costs nothing.
void StudioEngine::watchMachine()
{
    const std::optional<desktop::SystemStatus> status = systemMonitor->status();
    if (!status)
        return;
    if (status->batteryPercent)
        checkBattery(*status->batteryPercent);
    if (const int level = static_cast<int>(status->memoryPressure); level != m_memoryPressure)
        memoryPressureChanged(level);
    if (isRecording() && status->freeDiskBytes && *status->freeDiskBytes < leastFreeBytesToRecord) {
        stopRecordingToSaveIt();
        showBanner(L("Enregistrement arrêté : il reste moins de 10 Go sur le disque. Le live continue."), true);
    }
}

void StudioEngine::checkBattery(int percent)
{
    if (percent <= batteryStopPercent && isRecording()) {
        stopRecordingToSaveIt();
        m_batteryWarned = true; // or the milder warning would replace this one a second later
        setBanner(L("Batterie à %@ %% : enregistrement arrêté et sauvegardé. Branche le Mac sur secteur.", percent));
    } else if (percent <= batteryWarningPercent && (isLive() || isRecording()) && !m_batteryWarned) {
        m_batteryWarned = true;
        setBanner(L(
            "Batterie à %@ %% : branche le Mac sur secteur (à 5 %%, l'enregistrement s'arrête pour être sauvegardé).", percent));
    } else if (percent >= batteryRechargedPercent) {
        m_batteryWarned = false;
    }
}

void StudioEngine::stopRecordingToSaveIt()
{
    stopRecording();
    m_recordingStartedByLive = false;
}

void StudioEngine::memoryPressureChanged(int level)
{
    m_memoryPressure = level;
    if (level == 0)
        m_memoryHintLevel = 0;
    if (level <= m_memoryHintLevel || !(isLive() || isRecording()))
        return;
    m_memoryHintLevel = level;
    const char* text = level == 1
        ? "Ton Mac (%@ Go) commence à manquer de mémoire : ferme les apps dont tu n'as pas besoin pendant le live."
        : "Ton Mac (%@ Go) n'a presque plus de mémoire : ferme tout de suite les apps inutiles (navigateur, autres logiciels), "
          "sinon le live va saccader.";
    showBanner(L(text, machineMemoryGB()), level == 2);
}

void StudioEngine::measureScreens()
{
    constexpr double noticeable = 0.005;
    std::map<ScreenSource, double> aspects = screenAspects();
    for (const ScreenSource& source : settings().screenSources({liveScene(), editingScene()})) {
        const Frame frame = screens->frame(source);
        if (!frame)
            continue;
        const double aspect = static_cast<double>(frame->height()) / frame->width();
        if (!aspects.contains(source) || std::abs(aspect - aspects[source]) > noticeable)
            aspects[source] = aspect;
    }
    screenAspects = std::move(aspects);
}

void StudioEngine::logVideoDiagnostics()
{
    const double seconds = scheduler.now() - m_lastDiagLog;
    if (seconds < diagnosticsPeriod)
        return;
    m_lastDiagLog = scheduler.now();
    const RenderStatistics render = m_renderLoop->takeStatistics();
    const std::array cameraFPS{
        camera->takeFrameCount() / seconds, camera2->takeFrameCount() / seconds, camera3->takeFrameCount() / seconds};
    updateHealth(seconds, render, cameraFPS);

    QStringList destinations;
    for (const auto& [platform, stats] : destinationStats())
        destinations << statsText::logEntry(platform, stats);
    const QString recording = isRecording() ? formatText(" REC images-sautées=%d", recorder->skippedFrames()) : QString();
    appendLog("video-debug.log",
        formatText("| cam1 %.1f fps (%@) | cam2 %.1f fps (%@) | rendu %.1f/s lents=%d max=%.1fms cam1-répétées=%d | mémoire app "
                   "%d Mo, Mac %d Go, pression %d | %@",
            cameraFPS[0], camera->formatInfo(), cameraFPS[1], camera2->formatInfo(), render.ticks / seconds, render.slow,
            render.worstMs, render.repeats, appMemoryMB(), machineMemoryGB(), m_memoryPressure,
            destinations.join(", ") + recording));
    logTimings(render);
}

// What would make the window or the picture stutter: the main thread busy for long at a stretch, a render that came late.
void StudioEngine::logTimings(const RenderStatistics& render)
{
    const std::optional<double> turnMs = m_mainLoopWatch->takeLongestTurnMs();
    appendLog("timing-debug.log",
        formatText("| fil principal : tour le plus long %@ | rendu : %.1f ms au plus entre deux images",
            turnMs ? formatText("%.0f ms", *turnMs) : QString("non mesuré"), render.longestGapMs));
}

void StudioEngine::updateHealth(double seconds, const RenderStatistics& render, const std::array<double, 3>& cameraFPS)
{
    const double renderRate = render.ticks / seconds;
    std::vector rows{HealthItem::render(renderRate, render.slow, outputFPS())};
    adaptFrameRate(renderRate, render);

    const SceneFormat& shown = liveScene()[settings().previewFormat];
    const std::array cameraShown{
        shown.showCamera, shown.showCamera2 && settings().camera2ID, shown.showCamera3 && settings().camera3ID};
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        if (cameraShown[slot])
            rows.push_back(HealthItem::camera(slot, cameraFPS[slot]));
    }

    const auto firstDestination = std::ssize(rows);
    for (const auto& [platform, stats] : destinationStats()) {
        int& lastDropped = m_lastDropped.try_emplace(platform, stats.dropped).first->second;
        const int newlyDropped = stats.dropped - std::exchange(lastDropped, stats.dropped);
        rows.push_back(HealthItem::destination(platformName(platform), stats.kbps, newlyDropped, stats.congested));
    }
    std::ranges::stable_sort(rows.begin() + firstDestination, rows.end(), {}, &HealthItem::id);
    if (!isLive())
        m_lastDropped.clear();

    const double cpuTime = desktop::processCpuSeconds();
    const double busySeconds = m_lastCPUTime > 0 ? cpuTime - m_lastCPUTime : 0;
    m_lastCPUTime = cpuTime;
    rows.push_back(HealthItem::processor(busySeconds / seconds * 100 / desktop::activeProcessorCount()));
    rows.push_back(HealthItem::disk(freeDiskSpace().value_or(0)));
    rows.push_back(HealthItem::memory(m_memoryPressure, appMemoryMB(), machineMemoryGB()));
    health = std::move(rows);
}

HealthItem::Level StudioEngine::healthLevel() const
{
    return health().empty() ? HealthItem::Level::good : std::ranges::max(health(), {}, &HealthItem::level).level;
}

std::optional<std::int64_t> StudioEngine::freeDiskSpace() const
{
    return systemMonitor->status().value_or(desktop::SystemStatus()).freeDiskBytes;
}

int StudioEngine::appMemoryMB()
{
    return static_cast<int>(desktop::processMemoryBytes() >> 20);
}

int StudioEngine::machineMemoryGB()
{
    return static_cast<int>(std::lround(static_cast<double>(desktop::physicalMemoryBytes()) / (1 << 30)));
}

} // namespace vellmore

// A real engine over a settings file of the test's own, with its timers moved by hand and its dialogs answered from a script.
#pragma once

#include "base/AppPaths.h"
#include "base/Files.h"
#include "engine/Dialogs.h"
#include "engine/StudioEngine.h"
#include "model/SettingsJson.h"
#include "model/SettingsStore.h"
#include "platform/desktop/SystemStatus.h"
#include "support/EngineInternals.h"
#include "support/Support.h"

namespace vellmore::test {

// Answers at once with what the test has put here, and keeps what was asked.
struct ScriptedDialogs final : Dialogs {
    static constexpr int later = -1; // the question stays on screen until the test answers it

    QStringList files; // none: the user cancels
    int button = 0;
    std::vector<FileRequest> fileRequests;
    std::vector<Question> questions;
    std::function<void(int)> unanswered;

    void openFiles(const FileRequest& request, std::function<void(const QStringList&)> chosen) override
    {
        fileRequests.push_back(request);
        if (!files.isEmpty())
            chosen(files);
    }
    void saveFile(const FileRequest& request, std::function<void(const QString&)> chosen) override
    {
        openFiles(request, [&](const QStringList& paths) { chosen(paths.first()); });
    }
    void ask(const Question& question, std::function<void(int)> answered) override
    {
        questions.push_back(question);
        if (button == later)
            unanswered = std::move(answered);
        else
            answered(button);
    }
};

// The settings of somebody who has been through the assistant and wants no listener, floating window or transition.
inline AppSettings quietSettings()
{
    AppSettings settings;
    settings.onboardingDone = true;
    settings.remoteAPI = false;
    settings.floatingRemote = false;
    settings.transition = TransitionStyle::cut;
    return settings;
}

class EngineFixture : public testing::Test {
protected:
    using Prepare = std::function<void(AppSettings&)>;

    // The engine's timers wait for `clock.advance()`; rendering and sound run in real time all the same.
    void start(const Prepare& prepare = {}) { startOn(clock, prepare); }
    void startInRealTime(const Prepare& prepare = {}) { startOn(Scheduler::main(), prepare); }

    const AppSettings& settings() const { return engine->settings(); }

    // The machine tells of this battery, memory and disk from now on, and the engine's next tick reads it.
    void machineReports(const desktop::SystemStatus& status)
    {
        EngineInternals::systemMonitor(*engine) = std::make_shared<desktop::SystemMonitor>([status] { return status; });
        ASSERT_TRUE(waitUntil([&] { return EngineInternals::systemMonitor(*engine)->status().has_value(); }));
        clock.advance(1.1);
    }

    void TearDown() override { stop(); }

    void stop()
    {
        if (!engine)
            return;
        const auto finished = std::make_shared<bool>(false);
        engine->shutdown([finished] { *finished = true; });
        EXPECT_TRUE(waitUntil([&] { return *finished; }, 60));
        engine.reset();
    }

    ManualScheduler clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<StudioEngine> engine;

private:
    void startOn(Scheduler& scheduler, const Prepare& prepare)
    {
        AppSettings initial = quietSettings();
        if (prepare)
            prepare(initial);
        startOnFile(scheduler, encodeSettings(initial).value());
    }

protected:
    // Starts on a settings file as it is stored, however damaged.
    void startOnFile(Scheduler& scheduler, const QByteArray& stored)
    {
        stop();
        writeFileAtomically(AppPaths::settingsFile(), stored, FileAccess::ownerOnly);
        engine = std::make_unique<StudioEngine>(scheduler);
        engine->dialogs = &dialogs;
        settle();
    }
};

} // namespace vellmore::test

// The real main window over a real engine.
#pragma once

#include "support/EngineFixture.h"
#include "support/ui/Ui.h"
#include "ui/main-window/MainWindow.h"

namespace vellmore::test {

class WindowFixture : public EngineFixture {
protected:
    // The user has seen every tip, unless `prepare` says otherwise.
    void open(const Prepare& prepare = {}, QSize size = {1440, 900})
    {
        window.reset();
        start([&](AppSettings& initial) {
            initial.seenTips = {"scenes", "preview", "add", "sound", "destinations", "goLive"};
            if (prepare)
                prepare(initial);
        });
        window = std::make_unique<ui::MainWindow>(*engine);
        window->resize(size);
        present(*window);
    }

    void resizeWindow(QSize size)
    {
        window->resize(size);
        runFor(0.2); // the window manager's own answer
        EXPECT_TRUE(waitUntil([&] { return window->size() == size; }));
        settleViews();
    }

    void TearDown() override
    {
        window.reset();
        EngineFixture::TearDown();
    }

    std::unique_ptr<ui::MainWindow> window;
};

} // namespace vellmore::test

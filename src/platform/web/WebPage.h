// A web page that runs without a window: a source of pictures, or a way to listen in on a site. It gets no camera,
// microphone, pop-up window, dialog or download, and leaves nothing on the disk. The browser engine starts with the first
// page. Main thread.
#pragma once

#include "base/VideoFrame.h"

#include <QUrl>

namespace vellmore {

class WebPage {
public:
    struct Options {
        QSize size{1280, 720};
        QString userAgent; // empty for the engine's own
        // Runs in every frame before the page's own scripts, in their world. It alone sees an object named `channel`,
        // whose postMessage(text) reaches `onMessage`.
        QString script;
        QString channel = "host";
        bool playsMedia = false; // without waiting for a click
    };

    explicit WebPage(const Options& options);
    ~WebPage();

    // The first page starts the engine, which takes longer than anything else a page does. Starting it ahead lets that
    // happen apart from the page's own making.
    static void startEngine();
    static bool isEngineRunning();

    void load(const QUrl& address);
    void resize(QSize size);
    // What the page shows now, transparent where it paints nothing.
    Frame snapshot();

    // Each is called from the main loop, and may destroy the page.
    std::function<void(const QString&)> onMessage;
    std::function<void()> onLoaded;
    std::function<void()> onLoadFailed;
    std::function<void()> onCrashed; // load() brings it back
    std::function<void()> onRepainted; // a snapshot would now differ from the last

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vellmore

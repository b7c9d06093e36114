// The looping videos and the web pages of the scenes on screen. Each set is brought in line on the main thread; its
// pictures may be read on any thread, which never waits for a decoder or a page.
#pragma once

#include "base/SerialQueue.h"
#include "base/VideoFrame.h"
#include "model/SceneElements.h"

#include <QUrl>

#include <map>
#include <set>

namespace vellmore {

class VideoPlayback;

class VideoPlayers {
public:
    VideoPlayers();
    ~VideoPlayers();

    // Keeps one silent, looping player for each of these files of the overlays folder.
    void sync(const std::set<QString>& files);
    // The picture due now; between two, the last one again. Null before the first, and for a file that cannot be read.
    Frame frame(const QString& file);

private:
    std::mutex m_mutex; // for changing `m_players`, and for reading it off the main thread
    std::map<QString, std::unique_ptr<VideoPlayback>> m_players;
    // Ending a player waits for its thread, which may be in the middle of a picture or stuck on a slow disk.
    SerialQueue m_ending{"korvi.video-end"};
};

// Pages are made and ended one at a time, each in a turn of the main loop of its own, so that a scene change that brings
// in or takes out several never holds up the window and the other timers for long. The first starts the browser engine
// in a turn of its own too.
class BrowserSources {
public:
    using Request = std::pair<BrowserItem, QSize>; // the size is in pixels

    explicit BrowserSources(Scheduler& scheduler = Scheduler::main());
    ~BrowserSources();

    // Keeps one page for each of these elements. A page that is no longer asked for shows nothing from now on.
    void sync(const std::vector<Request>& requests);
    // A page may soon be asked for, by a change to a scene that holds one: the browser engine, the dearest part of the
    // first page, starts a moment later in a turn of its own rather than in the middle of that change.
    void expectPages();
    // Whether the browser engine runs, or will start without a page to ask for it.
    bool hasEngine() const;
    // The same frame until the page changes. Null while the page cannot be reached.
    Frame image(const Uuid& id) const;

private:
    class Page;
    struct Wanted {
        Uuid id;
        QUrl address;
        QSize size;
    };

    void setImage(const Uuid& id, Frame image);
    void takeNextStep();
    void scheduleNextStep();

    Scheduler& m_scheduler;
    mutable std::mutex m_mutex;
    std::map<Uuid, Frame> m_images;
    std::vector<Wanted> m_wanted;
    std::map<Uuid, std::unique_ptr<Page>> m_pages;
    std::vector<std::unique_ptr<Page>> m_leaving; // silent, and ended at the next steps
    Timer m_engineStart;
    Timer m_nextStep;
};

} // namespace vellmore

// The looping videos and the web pages of the scenes on screen. Each set is brought in line on the main thread; its
// pictures may be read on any thread, which never waits for a decoder or a page.
#pragma once

#include "base/VideoFrame.h"
#include "model/SceneElements.h"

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
};

class BrowserSources {
public:
    using Request = std::pair<BrowserItem, QSize>; // the size is in pixels

    explicit BrowserSources(Scheduler& scheduler = Scheduler::main());
    ~BrowserSources();

    // Keeps one page for each of these elements.
    void sync(const std::vector<Request>& requests);
    // The same frame until the page changes. Null while the page cannot be reached.
    Frame image(const Uuid& id) const;

private:
    class Page;

    void setImage(const Uuid& id, Frame image);

    Scheduler& m_scheduler;
    mutable std::mutex m_mutex;
    std::map<Uuid, Frame> m_images;
    std::map<Uuid, std::unique_ptr<Page>> m_pages;
};

} // namespace vellmore

// The music player. Its own thread decodes, keeps time and goes on to the next track, so a busy window never interrupts
// the music. Main thread, unless said otherwise.
#pragma once

#include "base/AudioBlock.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"
#include "model/AudioSettings.h"

namespace vellmore {

class AlbumPlayer {
public:
    using Track = AlbumTrack;

    // What a file dialog should offer.
    static inline const QString filePatterns = QStringLiteral("*.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus *.wav *.aif *.aiff");
    // Named after its file, until setTracks() has read its tags.
    static Track trackFor(const QString& path);

    AlbumPlayer();
    ~AlbumPlayer();

    // For reading only.
    Published<std::vector<Track>> tracks; // with the titles of their tags, a moment after setTracks()
    Published<bool> isPlaying = false;
    Published<std::optional<int>> current; // the loaded track
    Published<std::optional<QString>> problem; // a file that had to be passed over
    std::optional<QString> currentTitle() const;

    // The loaded track goes on wherever it now stands in the list, and stops when it is no longer there.
    void setTracks(std::vector<Track> list);

    // Without an index: the loaded track, or the first. The loaded track resumes if it is paused.
    void play(std::optional<int> index = std::nullopt);
    void pause();
    void stop();
    // These keep playing, or stay paused; with nothing loaded, next() starts the first track.
    void next();
    void previous();

    // Volume, mute and ducking apply to the live and to the headphones alike.
    void setVolume(float gain, bool muted);
    void setDucking(float gain);
    float ducking() const;
    // Whether the user hears the music too.
    void setMonitor(bool monitor);
    bool monitor() const { return m_monitor; }

    // On the player's thread. Set it before playing.
    std::function<void(const Sound&)> onBuffer;

private:
    class Deck;
    void publish();
    void readTitles();

    bool m_monitor = true;
    Lifetime m_lifetime;
    Lifetime m_titleReading;
    std::unique_ptr<Deck> m_deck;
    SerialQueue m_titleQueue{"korvi.album.tags"};
};

} // namespace vellmore

// Puts encoded tracks into a container, on a connection or in a file. Private to this folder; one thread at a time.
// Every member may throw `EncodingError`.
#pragma once

#include "platform/media/EncodingSupport.h"

#include <vector>

namespace vellmore::media {

class Muxer {
public:
    explicit Muxer(const char* container);

    // Returns the track's index.
    int addTrack(const TrackFormat& format, bool enabled = true, const QString& name = {});
    // `output` stays the caller's. `fileName` is only for containers that read their own file back.
    void start(AVIOContext* output, OptionList& options, const QString& fileName = {});
    // `packet` is stamped in the time base that its track was added with.
    void write(int track, PacketPtr packet);
    void finish();

private:
    struct ContextDeleter {
        void operator()(AVFormatContext* context) const { avformat_free_context(context); }
    };

    std::unique_ptr<AVFormatContext, ContextDeleter> m_context;
    std::vector<AVRational> m_timeBases;
};

// A new file for a muxer to write to. It replaces any file of the same name.
class OutputFile {
public:
    enum class Naming {
        atOnce,
        // The file stays nameless, and goes with the program should it die, until `giveName` is called. Where the
        // file system cannot do that, it is named at once.
        onRequest,
    };

    // What a reader sees of a movie while it is written.
    enum class Reading {
        asWritten,
        // Each fragment only once it is whole, so that a program that dies in the middle of writing one leaves a file
        // that plays up to the one before. Until then the fragment's header says free space, which readers skip. What the
        // muxer hands over is held back until the next checkpoint, which must fall between two top-level boxes.
        wholeFragments,
    };

    explicit OutputFile(const QString& path, Naming naming = Naming::atOnce, Reading reading = Reading::asWritten);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    AVIOContext* io() const { return m_io; }
    // Declares the file playable as it stands, and sends it on its way to the disk without waiting for it.
    void checkpoint();
    // After a failure: cuts off whatever was written since the last checkpoint.
    void rollBack();
    void close();
    // Does nothing once the file has its name.
    void giveName();
    // Bytes handed to the file so far.
    std::int64_t size() const { return avio_tell(m_io); }

private:
    static int take(void* file, std::uint8_t* bytes, int count);
    static std::int64_t seek(void* file, std::int64_t offset, int whence);
    // Writes what is held back, and returns 0 or an error.
    int release();

    QString m_path;
    Reading m_reading;
    std::vector<std::uint8_t> m_held;
    bool m_named = true;
    int m_descriptor = -1;
    AVIOContext* m_io = nullptr;
    std::int64_t m_checkpoint = 0;
};

} // namespace vellmore::media

// Encodes a movie of ours again as an MPEG-4 file for the video platforms. Blocks for seconds, so never on the main
// thread.
#pragma once

#include "platform/media/Encoding.h"

#include <QImage>

#include <functional>
#include <memory>
#include <stop_token>

namespace vellmore::media {

class ClipExport {
public:
    struct Overlay {
        QImage image; // of the movie's size
        std::function<double(double seconds)> opacityAt;
    };

    // Throws `EncodingError` when the movie cannot be read.
    explicit ClipExport(const QString& source);
    ~ClipExport();

    double duration() const;
    QSize size() const;

    // Once only. Throws `EncodingError` on a failure or a stop, and leaves no file then.
    void write(const QString& destination, const Overlay* overlay, const std::stop_token& stop);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vellmore::media

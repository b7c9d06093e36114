// For the virtual camera's tests on the private desktop: the camera program, and GStreamer viewers of it that keep their
// newest frames as files and print when each was due.
#pragma once

#include "base/VideoFrame.h"
#include "support/Support.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QRgb>

namespace vellmore::test {

// The camera program of this build, accepting frames from this test program.
class CameraProgram : public ChildProcess {
public:
    static QString path() { return QCoreApplication::applicationDirPath() + "/../bin/VellmoreCamera"; }

    CameraProgram()
        : ChildProcess(path(), {"--sender", QCoreApplication::applicationFilePath()})
    {
    }

    // Once it serves its socket and its PipeWire node.
    bool isReady() { return errors().contains("serving "); }
};

class CameraViewer : public ChildProcess {
public:
    CameraViewer(QSize size, int fps, const QString& folder)
        : ChildProcess("gst-launch-1.0",
            {"-v", "pipewiresrc", "target-object=vellmore-live-camera", "!",
                QString("video/x-raw,format=BGRA,width=%1,height=%2,framerate=%3/1")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(fps),
                "!", "identity", "silent=false", "!", "multifilesink", "location=" + folder + "/%06d", "max-files=3"})
        , m_size(size)
        , m_folder(folder)
    {
    }

    // Presentation times of the frames so far, in seconds.
    std::vector<double> times()
    {
        static const QRegularExpression stamp(R"(chain.*pts: (\d+):(\d+):(\d+\.\d+))");
        std::vector<double> found;
        for (auto match = stamp.globalMatch(QString::fromUtf8(output())); match.hasNext();) {
            const auto next = match.next();
            found.push_back(next.captured(1).toDouble() * 3600 + next.captured(2).toDouble() * 60 + next.captured(3).toDouble());
        }
        return found;
    }
    // The camera's tick that made each frame so far: a gap is a tick whose frame this viewer did not get.
    std::vector<long long> ticks()
    {
        static const QRegularExpression number(R"(chain.*offset: (\d+))");
        std::vector<long long> found;
        for (auto match = number.globalMatch(QString::fromUtf8(output())); match.hasNext();)
            found.push_back(match.next().captured(1).toLongLong());
        return found;
    }
    int frameCount() { return int(times().size()); }
    // Over the last `frames` frames; 0 before there are that many.
    double rate(int frames = 30)
    {
        const std::vector<double> all = times();
        if (int(all.size()) <= frames)
            return 0;
        return frames / (all.back() - all[all.size() - 1 - std::size_t(frames)]);
    }

    // The newest whole frame written.
    Frame latest()
    {
        const QStringList files = QDir(m_folder).entryList(QDir::Files, QDir::Name);
        for (qsizetype i = files.size() - 2; i >= 0 && i >= files.size() - 3; --i) {
            QFile file(m_folder + '/' + files[i]);
            const qint64 bytes = qint64(m_size.width()) * m_size.height() * 4;
            if (!file.open(QIODevice::ReadOnly) || file.size() != bytes)
                continue;
            const QByteArray pixels = file.readAll();
            const std::shared_ptr<VideoFrame> frame = VideoFrame::make(m_size.width(), m_size.height());
            for (int y = 0; y < m_size.height(); ++y)
                std::memcpy(frame->row(y), pixels.constData() + qint64(y) * m_size.width() * 4, std::size_t(m_size.width()) * 4);
            return frame;
        }
        return {};
    }

private:
    QSize m_size;
    QString m_folder;
};

// A frame of two colours: `left` on the left half, `right` on the right one.
inline Frame twoColourFrame(QSize size, QRgb left, QRgb right)
{
    const std::shared_ptr<VideoFrame> frame = VideoFrame::make(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame->row(y));
        std::fill(row, row + size.width() / 2, left);
        std::fill(row + size.width() / 2, row + size.width(), right);
    }
    frame->time = hostTime();
    frame->opaque = true;
    return frame;
}

} // namespace vellmore::test

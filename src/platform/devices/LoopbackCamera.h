// A v4l2loopback device, for the applications that see only V4L2 cameras: found by the name the user gave its card, fed
// with YUYV frames of one size. Made on any thread, then written from one.
#pragma once

#include <QSize>

#include <memory>
#include <string>
#include <vector>

namespace vellmore {

// "/dev/videoN" of the first loopback device whose card is `card`; empty when there is none.
std::string findLoopbackDevice(const std::string& card, const std::string& classFolder = "/sys/class/video4linux");

// Packs BGRA into YUYV (BT.601, limited range, as V4L2 readers expect). The width must be even.
void convertToYUYV(const std::uint8_t* bgra, int stride, QSize size, std::uint8_t* yuyv);

class LoopbackWriter {
public:
    // Opens the device and sets its output format; null when it refuses.
    static std::unique_ptr<LoopbackWriter> open(const std::string& device, QSize size);
    // Writes to a descriptor that is already open, which it then owns.
    LoopbackWriter(int descriptor, QSize size);
    ~LoopbackWriter();
    LoopbackWriter(const LoopbackWriter&) = delete;
    LoopbackWriter& operator=(const LoopbackWriter&) = delete;

    QSize size() const { return m_size; }
    // One BGRA frame of `size()`. False when the device has gone; a full device drops the frame.
    bool write(const std::uint8_t* bgra, int stride);

private:
    int m_descriptor = -1;
    QSize m_size;
    std::vector<std::uint8_t> m_packed;
};

} // namespace vellmore

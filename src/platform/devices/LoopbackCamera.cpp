#include "platform/devices/LoopbackCamera.h"

#include <libyuv/convert_from_argb.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace vellmore {

std::string findLoopbackDevice(const std::string& card, const std::string& classFolder)
{
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(classFolder, error))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    for (const std::string& name : names) {
        std::ifstream file(classFolder + "/" + name + "/name");
        std::string label;
        std::getline(file, label);
        if (label == card)
            return "/dev/" + name;
    }
    return {};
}

void convertToYUYV(const std::uint8_t* bgra, int stride, QSize size, std::uint8_t* yuyv)
{
    libyuv::ARGBToYUY2(bgra, stride, yuyv, size.width() * 2, size.width(), size.height());
}

std::unique_ptr<LoopbackWriter> LoopbackWriter::open(const std::string& device, QSize size)
{
    const int descriptor = ::open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = std::uint32_t(size.width());
    format.fmt.pix.height = std::uint32_t(size.height());
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    format.fmt.pix.bytesperline = std::uint32_t(size.width() * 2);
    format.fmt.pix.sizeimage = std::uint32_t(size.width() * size.height() * 2);
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
    if (ioctl(descriptor, VIDIOC_S_FMT, &format) != 0) {
        ::close(descriptor);
        return {};
    }
    return std::make_unique<LoopbackWriter>(descriptor, size);
}

LoopbackWriter::LoopbackWriter(int descriptor, QSize size)
    : m_descriptor(descriptor)
    , m_size(size)
    , m_packed(std::size_t(size.width()) * std::size_t(size.height()) * 2)
{
}

LoopbackWriter::~LoopbackWriter()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool LoopbackWriter::write(const std::uint8_t* bgra, int stride)
{
    if (m_descriptor < 0)
        return false;
    convertToYUYV(bgra, stride, m_size, m_packed.data());
    const ssize_t written = ::write(m_descriptor, m_packed.data(), m_packed.size());
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    return m_descriptor >= 0;
}

} // namespace vellmore

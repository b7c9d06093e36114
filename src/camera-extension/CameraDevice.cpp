// Everything after construction runs on the PipeWire loop thread, under its lock: the stream's callbacks and the tick.
// `store` and `forget` come from the socket's thread and only touch the latest picture, under its own lock.
#include "camera-extension/CameraDevice.h"

#include "base/Clock.h"
#include "platform/devices/LoopbackCamera.h"
#include "platform/devices/PictureFit.h"
#include "platform/devices/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

#include <cerrno>
#include <cstdio>

namespace vellmore::camera {
namespace {

constexpr double retryDelay = 1;
constexpr int mostBuffers = 16;

void say(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}

} // namespace

struct CameraDevice::Impl {
    CameraDevice& owner;
    Options options;
    std::function<void(bool)> onWatched;

    std::mutex lock; // the latest picture only
    std::optional<framewire::Picture> latest;
    std::int64_t latestTime = 0;

    // Loop thread.
    std::optional<pipewire::Watch> watch;
    std::optional<pipewire::Stream> stream;
    std::optional<pipewire::LoopTimer> timer;
    int index = 0;
    int rate = 30;
    bool isStreaming = false;
    double tickInterval = 0;
    std::uint64_t ticks = 0; // each frame carries the number of its tick, so a skipped one shows as a gap
    std::unique_ptr<LoopbackWriter> loopback;
    std::vector<std::uint8_t> loopbackFrame;

    void reconcile(const pipewire::Graph& graph);
    void format(pw_stream* handle, const spa_pod& format);
    void streamState(pipewire::Stream::State state);
    void updateTimer();
    void tick();
    void process(pw_stream* handle);
    // Fills `to` with what viewers see now.
    void draw(std::uint8_t* to, int stride, QSize size);
};

void CameraDevice::Impl::reconcile(const pipewire::Graph& graph)
{
    if (!graph.connected || (stream && !stream->hasEnded()))
        return;
    isStreaming = false;
    updateTimer();
    stream.emplace("vellmore-live-camera",
        pipewire::Properties{{"media.type", "Video"}, {"media.category", "Source"}, {"media.role", "Camera"},
            {"media.class", "Video/Source"}, {"node.name", "vellmore-live-camera"}, {"node.description", cameraName},
            {"node.nick", cameraName}, {"media.name", cameraName}},
        pipewire::Stream::Callbacks{.onState = [this](pipewire::Stream::State state, const std::string&) { streamState(state); },
            .onFormat = [this](pw_stream* handle, const spa_pod& pod) { format(handle, pod); },
            .onProcess = [this](pw_stream* handle) { process(handle); }});

    std::array<std::uint8_t, 2048> memory{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory.data(), std::uint32_t(memory.size()));
    std::vector<const spa_pod*> formats;
    for (const QSize size : frameSizes) {
        const spa_rectangle extent{std::uint32_t(size.width()), std::uint32_t(size.height())};
        const spa_fraction thirty{30, 1};
        const spa_fraction sixty{60, 1};
        formats.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format,
            SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size,
            SPA_POD_Rectangle(&extent), SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_ENUM_Fraction(3, &thirty, &thirty, &sixty))));
    }
    stream->connect(pipewire::Stream::Direction::output, PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS, formats);
}

void CameraDevice::Impl::format(pw_stream* handle, const spa_pod& pod)
{
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(&pod, &info) < 0)
        return;
    for (std::size_t i = 0; i < frameSizes.size(); ++i) {
        if (frameSizes[i] == QSize(int(info.size.width), int(info.size.height)))
            index = int(i);
    }
    if (info.framerate.denom > 0 && info.framerate.num > 0)
        rate = servedRate(double(info.framerate.num) / info.framerate.denom);
    const QSize size = frameSizes[std::size_t(index)];
    const int stride = size.width() * 4;
    std::array<std::uint8_t, 1024> memory{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory.data(), std::uint32_t(memory.size()));
    const spa_pod* wishes[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(8, 2, mostBuffers), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * size.height()), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))),
    };
    pw_stream_update_params(handle, wishes, 2);
    std::fprintf(stderr, "viewer format %dx%d at %d fps\n", size.width(), size.height(), rate);
    updateTimer();
}

void CameraDevice::Impl::streamState(pipewire::Stream::State state)
{
    const bool wasStreaming = isStreaming;
    isStreaming = state == pipewire::Stream::State::streaming;
    if (state == pipewire::Stream::State::ended)
        watch->poke(retryDelay);
    if (isStreaming != wasStreaming)
        say(isStreaming ? "viewer started" : "viewer stopped");
    updateTimer();
}

// Ticks while a PipeWire viewer streams, or a loopback device is there to be fed.
void CameraDevice::Impl::updateTimer()
{
    const bool isWatched = isStreaming || loopback;
    const double interval = !isWatched ? 0 : 1.0 / (isStreaming ? rate : 30);
    if (interval != tickInterval) {
        tickInterval = interval;
        if (interval > 0)
            timer->start(interval);
        else
            timer->stop();
    }
    if (owner.m_isWatched.exchange(isWatched) != isWatched && onWatched)
        onWatched(isWatched);
}

void CameraDevice::Impl::tick()
{
    if (isStreaming && stream && stream->handle()) {
        ++ticks;
        pw_stream_trigger_process(stream->handle());
    }
    if (loopback) {
        const QSize size = loopback->size();
        draw(loopbackFrame.data(), size.width() * 4, size);
        if (!loopback->write(loopbackFrame.data(), size.width() * 4)) {
            say("loopback device gone");
            loopback.reset();
            updateTimer();
        }
    }
}

void CameraDevice::Impl::process(pw_stream* handle)
{
    // A buffer that a viewer still reads comes out busy and goes to the back of the line. The next one is taken, or a
    // viewer that has stopped would cost the others a frame each time its buffer came round.
    pw_buffer* buffer = nullptr;
    for (int tries = 0; !buffer && tries < mostBuffers; ++tries) {
        buffer = pw_stream_dequeue_buffer(handle);
        if (!buffer && errno != EBUSY)
            break;
    }
    if (!buffer)
        return; // all of them are with viewers: this tick is skipped
    spa_data& data = buffer->buffer->datas[0];
    const QSize size = frameSizes[std::size_t(index)];
    const int stride = size.width() * 4;
    if (data.data && data.maxsize >= std::uint32_t(stride * size.height())) {
        draw(static_cast<std::uint8_t*>(data.data), stride, size);
        *data.chunk = {0, std::uint32_t(stride * size.height()), stride, 0};
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
            *header = {.flags = 0, .offset = 0, .pts = hostTime(), .dts_offset = 0, .seq = ticks};
        }
    }
    pw_stream_queue_buffer(handle, buffer);
}

void CameraDevice::Impl::draw(std::uint8_t* to, int stride, QSize size)
{
    std::optional<framewire::Picture> picture;
    const std::int64_t now = hostTime();
    {
        const std::scoped_lock guard(lock);
        if (latest && isFresh(latestTime, now))
            picture = latest;
    }
    if (picture) {
        fitPicture(picture->pixels, picture->stride, picture->size, to, stride, size);
        return;
    }
    const QImage& card = options.cards[size == frameSizes[1] ? 1 : 0];
    fitPicture(card.constBits(), int(card.bytesPerLine()), card.size(), to, stride, size);
}

CameraDevice::CameraDevice(Options options, std::function<void(bool)> onWatched)
    : m_impl(std::make_unique<Impl>(*this, std::move(options), std::move(onWatched)))
{
    pipewire::Connection& connection = pipewire::Connection::shared();
    const std::scoped_lock guard(connection);
    Impl& impl = *m_impl;
    impl.timer.emplace([&impl] { impl.tick(); });
    if (!impl.options.loopbackDevice.empty()) {
        impl.loopback = LoopbackWriter::open(impl.options.loopbackDevice, frameSizes[0]);
        impl.loopbackFrame.resize(std::size_t(frameSizes[0].width()) * frameSizes[0].height() * 4);
        say(impl.loopback ? "loopback device opened" : "loopback device refused its format");
    }
    impl.watch.emplace([&impl](const pipewire::Graph& graph) { impl.reconcile(graph); });
}

CameraDevice::~CameraDevice()
{
    const std::scoped_lock guard(pipewire::Connection::shared());
    m_impl->stream.reset();
    m_impl->watch.reset();
    m_impl->timer.reset();
}

void CameraDevice::store(framewire::Picture picture)
{
    const std::int64_t now = hostTime();
    const std::scoped_lock guard(m_impl->lock);
    m_impl->latest = std::move(picture);
    m_impl->latestTime = now;
}

void CameraDevice::forget()
{
    const std::scoped_lock guard(m_impl->lock);
    m_impl->latest.reset();
}

} // namespace vellmore::camera

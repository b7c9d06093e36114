#include "platform/devices/VideoStream.h"

#include "platform/devices/CameraDevices.h"
#include "platform/devices/VideoFormats.h"

#include <pipewire/pipewire.h>

#include <QRect>

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace vellmore {
namespace {

constexpr int highDefinition = 720;

struct PodBuilder {
    alignas(8) std::uint8_t storage[2048];
    spa_pod_builder builder{};

    PodBuilder() { spa_pod_builder_init(&builder, storage, sizeof storage); }
};

RawPlane planeOf(const spa_data& data)
{
    if (!data.data || !data.chunk || data.chunk->offset > data.maxsize || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return {};
    const std::size_t size = std::min(data.chunk->size, data.maxsize - data.chunk->offset);
    return {{static_cast<const std::uint8_t*>(data.data) + data.chunk->offset, size}, data.chunk->stride};
}

// A shared screen also sends buffers that only say that the pointer moved.
bool holdsPicture(const spa_buffer& buffer)
{
    return buffer.n_datas > 0 && !planeOf(buffer.datas[0]).bytes.empty();
}

// Some desktops send a window in a corner of a picture as large as the display.
void applyCrop(const spa_buffer& buffer, RawPicture& picture)
{
    const auto* crop =
        static_cast<const spa_meta_region*>(spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    RawPlane& plane = picture.planes[0];
    if (!crop || plane.stride <= 0 || (picture.encoding != PixelEncoding::bgrx && picture.encoding != PixelEncoding::rgbx))
        return;
    const auto bounded = [](std::int64_t value) { return int(std::clamp<std::int64_t>(value, 0, VideoFrame::largestSide)); };
    const auto& [position, size] = crop->region;
    const QRect kept =
        QRect(bounded(position.x), bounded(position.y), bounded(size.width), bounded(size.height)) & QRect({}, picture.size);
    const std::size_t offset = std::size_t(kept.y()) * plane.stride + std::size_t(kept.x()) * 4;
    if (kept.isEmpty() || offset >= plane.bytes.size())
        return;
    plane.bytes = plane.bytes.subspan(offset);
    picture.size = kept.size();
}

// The session manager passes an error on as text only.
int codeOf(const char* message)
{
    for (const int code : {EACCES, EPERM, EBUSY}) {
        if (message && (std::strstr(message, std::strerror(code)) || std::strstr(message, strerrordesc_np(code))))
            return code;
    }
    return 0;
}

} // namespace

class VideoStream::Link {
public:
    explicit Link(Callbacks callbacks)
        : m_callbacks(std::move(callbacks))
    {
        pw_init(nullptr, nullptr);
        m_thread = pw_thread_loop_new("korvi.capture", nullptr);
        m_context = m_thread
            ? pw_context_new(pw_thread_loop_get_loop(m_thread), pw_properties_new(PW_KEY_APP_NAME, "Vellmore Live", nullptr), 0)
            : nullptr;
    }

    ~Link()
    {
        if (!m_thread)
            return;
        detachListeners();
        pw_thread_loop_stop(m_thread);
        if (m_stream)
            pw_stream_destroy(m_stream);
        releasePort();
        if (m_core)
            pw_core_disconnect(m_core);
        if (m_context)
            pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_thread);
    }

    void openCamera(const CameraDevice& camera, bool sendsBT709, ChooseMode choose)
    {
        if (!adopt(m_context ? pw_context_connect(m_context, nullptr, 0) : nullptr))
            return;
        m_target = std::to_string(camera.serial);
        m_sendsBT709 = sendsBT709;
        m_choose = std::move(choose);
        listModes(camera.port);
        pw_thread_loop_start(m_thread);
    }

    void openScreen(int socket, std::uint32_t node, int fps)
    {
        if (!adopt(m_context ? pw_context_connect_fd(m_context, fcntl(socket, F_DUPFD_CLOEXEC, 0), nullptr, 0) : nullptr))
            return;
        PodBuilder pods;
        const spa_pod* formats[] = {pipewire::buildScreenMode(pods.builder, fps)};
        connect("Screen", node, formats);
        pw_thread_loop_start(m_thread);
    }

private:
    // A loop that has stopped takes PipeWire's calls from its data thread no more: they then run on that thread, at any
    // moment, and would meet this object while it goes. So ours are taken off first, under the loop's lock, which is
    // where the loop's own thread runs them.
    void detachListeners()
    {
        pw_thread_loop_lock(m_thread);
        m_hasEnded = true;
        if (m_stream)
            spa_hook_remove(&m_streamListener);
        if (m_core)
            spa_hook_remove(&m_coreListener);
        pw_thread_loop_unlock(m_thread);
    }

    bool adopt(pw_core* core)
    {
        static const pw_core_events events = {
            .version = PW_VERSION_CORE_EVENTS,
            .done =
                [](void* self, std::uint32_t id, int sequence) {
                    if (auto* link = static_cast<Link*>(self); id == PW_ID_CORE && link->m_port && sequence == link->m_listingEnd)
                        link->connectCamera();
                },
            .error =
                [](void* self, std::uint32_t id, int, int result, const char*) {
                    if (id == PW_ID_CORE && (result == -EPIPE || result == -ECONNRESET))
                        static_cast<Link*>(self)->end(0);
                },
        };
        m_core = core;
        if (core)
            pw_core_add_listener(core, &m_coreListener, &events, this);
        else
            end(0);
        return core != nullptr;
    }

    void listModes(std::uint32_t port)
    {
        static const pw_port_events events = {
            .version = PW_VERSION_PORT_EVENTS,
            .param =
                [](void* self, int, std::uint32_t, std::uint32_t, std::uint32_t, const spa_pod* format) {
                    if (format)
                        std::ranges::copy(pipewire::modesOf(*format), std::back_inserter(static_cast<Link*>(self)->m_offered));
                },
        };
        m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
        m_port = static_cast<pw_port*>(pw_registry_bind(m_registry, port, PW_TYPE_INTERFACE_Port, PW_VERSION_PORT, 0));
        if (!m_port)
            return end(0);
        pw_port_add_listener(m_port, &m_portListener, &events, this);
        pw_port_enum_params(m_port, 0, SPA_PARAM_EnumFormat, 0, UINT32_MAX, nullptr);
        m_listingEnd = pw_core_sync(m_core, PW_ID_CORE, 0);
    }

    void releasePort()
    {
        if (m_port) {
            spa_hook_remove(&m_portListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(std::exchange(m_port, nullptr)));
        }
        if (m_registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(std::exchange(m_registry, nullptr)));
    }

    void connectCamera()
    {
        releasePort();
        if (m_offered.empty())
            return end(ENOTSUP);
        PodBuilder pods;
        const spa_pod* formats[] = {pipewire::buildMode(pods.builder, m_choose(m_offered)),
            pipewire::buildAnyRawMode(pods.builder), pipewire::buildAnyJpegMode(pods.builder)};
        connect("Camera", PW_ID_ANY, formats);
    }

    void connect(const char* role, std::uint32_t node, std::span<const spa_pod*> formats)
    {
        static const pw_stream_events events = {
            .version = PW_VERSION_STREAM_EVENTS,
            .state_changed =
                [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
                    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
                        static_cast<Link*>(self)->end(codeOf(error));
                },
            .param_changed =
                [](void* self, std::uint32_t id, const spa_pod* format) {
                    if (id == SPA_PARAM_Format && format)
                        static_cast<Link*>(self)->acceptFormat(*format);
                },
            .process = [](void* self) { static_cast<Link*>(self)->takeNewestPicture(); },
        };
        // Without "dont-reconnect", a stream whose camera goes away would move to another one.
        pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
            PW_KEY_MEDIA_ROLE, role, PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        if (!m_target.empty())
            pw_properties_set(properties, PW_KEY_TARGET_OBJECT, m_target.c_str());
        m_stream = pw_stream_new(m_core, "Vellmore Live", properties);
        if (!m_stream)
            return end(0);
        pw_stream_add_listener(m_stream, &m_streamListener, &events, this);
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
        if (pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node, flags, formats.data(), std::uint32_t(formats.size())) < 0)
            end(0);
    }

    void acceptFormat(const spa_pod& format)
    {
        const std::vector<VideoMode> modes = pipewire::modesOf(format);
        if (modes.empty())
            return end(ENOTSUP);
        const VideoMode& mode = modes.front();
        spa_video_info_raw raw{};
        spa_format_video_raw_parse(&format, &raw);
        const bool namesMatrix = raw.color_matrix != SPA_VIDEO_COLOR_MATRIX_UNKNOWN;
        m_layout = {.encoding = mode.encoding,
            .size = mode.size,
            .isBT709 = namesMatrix ? raw.color_matrix == SPA_VIDEO_COLOR_MATRIX_BT709
                                   : m_sendsBT709 && mode.size.height() >= highDefinition,
            .isFullRange = raw.color_range == SPA_VIDEO_COLOR_RANGE_0_255};

        // A source that has only just appeared may not have said how large its buffers are, and would get empty ones.
        const int roomyEnough = mode.size.width() * mode.size.height() * 4;
        PodBuilder pods;
        const spa_pod* wishes[] = {
            static_cast<spa_pod*>(spa_pod_builder_add_object(&pods.builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                SPA_PARAM_BUFFERS_size, SPA_POD_CHOICE_RANGE_Int(roomyEnough, 0, INT32_MAX), SPA_PARAM_BUFFERS_dataType,
                SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
            static_cast<spa_pod*>(spa_pod_builder_add_object(&pods.builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region)))),
        };
        pw_stream_update_params(m_stream, wishes, std::size(wishes));
        if (m_callbacks.onMode)
            m_callbacks.onMode(mode);
    }

    void takeNewestPicture()
    {
        pw_buffer* newest = nullptr;
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream)) {
            if (holdsPicture(*buffer->buffer))
                std::swap(buffer, newest);
            if (buffer)
                pw_stream_queue_buffer(m_stream, buffer);
        }
        if (!newest)
            return;
        RawPicture picture = m_layout;
        for (std::size_t plane = 0; plane < std::min<std::size_t>(newest->buffer->n_datas, picture.planes.size()); ++plane)
            picture.planes[plane] = planeOf(newest->buffer->datas[plane]);
        applyCrop(*newest->buffer, picture);
        auto frame = convertRawPicture(picture);
        pw_stream_queue_buffer(m_stream, newest);
        if (frame && !m_hasEnded) {
            frame->time = hostTime();
            m_callbacks.onFrame(std::move(frame));
        }
    }

    void end(int code)
    {
        if (!std::exchange(m_hasEnded, true))
            m_callbacks.onEnded(code);
    }

    const Callbacks m_callbacks;
    ChooseMode m_choose;
    std::string m_target;
    bool m_sendsBT709 = false;
    bool m_hasEnded = false;
    int m_listingEnd = 0;
    std::vector<VideoMode> m_offered;
    RawPicture m_layout;

    pw_thread_loop* m_thread = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_registry* m_registry = nullptr;
    pw_port* m_port = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_coreListener{};
    spa_hook m_portListener{};
    spa_hook m_streamListener{};
};

VideoStream::VideoStream(const CameraDevice& camera, bool sendsBT709, ChooseMode choose, Callbacks callbacks)
    : m_link(std::make_unique<Link>(std::move(callbacks)))
{
    m_link->openCamera(camera, sendsBT709, std::move(choose));
}

VideoStream::VideoStream(int socket, std::uint32_t node, int fps, Callbacks callbacks)
    : m_link(std::make_unique<Link>(std::move(callbacks)))
{
    m_link->openScreen(socket, node, fps);
}

VideoStream::~VideoStream() = default;

} // namespace vellmore

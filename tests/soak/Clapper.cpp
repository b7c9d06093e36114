#include "soak/Clapper.h"

#include "base/AudioBlock.h"
#include "support/Support.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/video/format-utils.h>

#include <numbers>

namespace vellmore::test {
namespace {

constexpr int rowBytes = ClapperCamera::size.width() * 2;
constexpr int pictureBytes = rowBytes * ClapperCamera::size.height();
constexpr int soundFrameBytes = 2 * sizeof(float);

bool isClapping(HostTime time)
{
    return time % hostTicksPerSecond < hostTicksPerSecond / 5;
}

struct PodBuilder {
    alignas(8) std::uint8_t storage[1024];
    spa_pod_builder builder{};

    PodBuilder() { spa_pod_builder_init(&builder, storage, sizeof storage); }
};

void paintFlash(std::uint8_t* picture, bool lit)
{
    constexpr int side = 128;
    constexpr std::uint16_t white = 0x80eb, black = 0x8010;
    const QSize corner = (ClapperCamera::size - QSize(side, side)) / 2;
    for (int y = corner.height(); y < corner.height() + side; ++y)
        std::fill_n(reinterpret_cast<std::uint16_t*>(picture + y * rowBytes) + corner.width(), side, lit ? white : black);
}

} // namespace

// One output stream on a connection of its own. With `fps` it drives itself; without, the graph's clock does.
class ClapperSource {
public:
    using Fill = std::function<void(pw_stream*, pw_buffer&)>;

    ClapperSource(const QByteArray& properties, const spa_pod* format, int fps, Fill fill)
        : m_fill(std::move(fill))
    {
        static const pw_stream_events events = {.version = PW_VERSION_STREAM_EVENTS,
            .param_changed =
                [](void* self, std::uint32_t id, const spa_pod* chosen) {
                    if (auto* source = static_cast<ClapperSource*>(self); id == SPA_PARAM_Format && chosen && source->m_timer)
                        source->askForPictureBuffers();
                },
            .process = [](void* self) { static_cast<ClapperSource*>(self)->produce(); }};
        pw_init(nullptr, nullptr);
        m_thread = pw_thread_loop_new("clapper", nullptr);
        m_stream = pw_stream_new_simple(
            pw_thread_loop_get_loop(m_thread), "clapper", pw_properties_new_string(properties.constData()), &events, this);
        if (fps)
            startTimer(fps);
        const auto flags =
            pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | (fps ? PW_STREAM_FLAG_DRIVER : PW_STREAM_FLAG_RT_PROCESS));
        EXPECT_GE(pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, &format, 1), 0);
        pw_thread_loop_start(m_thread);
    }

    ~ClapperSource()
    {
        pw_thread_loop_stop(m_thread);
        pw_stream_destroy(m_stream);
        pw_thread_loop_destroy(m_thread);
    }

private:
    void startTimer(int fps)
    {
        const auto tick = [](void* self, std::uint64_t) {
            if (pw_stream* stream = static_cast<ClapperSource*>(self)->m_stream;
                pw_stream_get_state(stream, nullptr) == PW_STREAM_STATE_STREAMING)
                pw_stream_trigger_process(stream);
        };
        pw_loop* loop = pw_thread_loop_get_loop(m_thread);
        m_timer = pw_loop_add_timer(loop, tick, this);
        timespec interval{0, hostTicksPerSecond / fps};
        pw_loop_update_timer(loop, m_timer, &interval, &interval, false);
    }

    void askForPictureBuffers()
    {
        PodBuilder pods;
        const auto* wish = static_cast<const spa_pod*>(spa_pod_builder_add_object(&pods.builder, SPA_TYPE_OBJECT_ParamBuffers,
            SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_Int(4), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(pictureBytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(rowBytes),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(m_stream, &wish, 1);
    }

    void produce()
    {
        if (pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream)) {
            if (buffer->buffer->datas[0].data)
                m_fill(m_stream, *buffer);
            pw_stream_queue_buffer(m_stream, buffer);
        }
    }

    const Fill m_fill;
    pw_thread_loop* m_thread = nullptr;
    pw_stream* m_stream = nullptr;
    spa_source* m_timer = nullptr; // goes with the loop
};

const std::vector<QByteArray>& ClapperCamera::pictures()
{
    static const std::vector<QByteArray> all = [] {
        const QByteArray bytes = run("ffmpeg",
            {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=1", "-pix_fmt", "yuyv422", "-f", "rawvideo", "-"});
        std::vector<QByteArray> cut;
        for (qsizetype start = 0; start < bytes.size(); start += pictureBytes)
            cut.push_back(bytes.mid(start, pictureBytes));
        return cut;
    }();
    return all;
}

ClapperCamera::ClapperCamera(int fps)
{
    spa_video_info_raw mode{.format = SPA_VIDEO_FORMAT_YUY2,
        .size = {std::uint32_t(size.width()), std::uint32_t(size.height())},
        .framerate = {std::uint32_t(fps), 1}};
    auto film = [&loop = pictures(), count = std::size_t(0)](pw_stream*, pw_buffer& buffer) mutable {
        const spa_data& data = buffer.buffer->datas[0];
        const bool lit = isClapping(hostTime());
        std::memcpy(data.data, loop[count++ % loop.size()].constData(), pictureBytes);
        paintFlash(static_cast<std::uint8_t*>(data.data), lit);
        *data.chunk = {.size = pictureBytes, .stride = rowBytes};
    };
    PodBuilder pods;
    m_source = std::make_unique<ClapperSource>(
        "media.type=Video media.class=Video/Source media.role=Camera node.name=clapper-camera node.description=Webcam",
        spa_format_video_raw_build(&pods.builder, SPA_PARAM_EnumFormat, &mode), fps, film);
}

ClapperCamera::~ClapperCamera() = default;

ClapperMicrophone::ClapperMicrophone()
{
    spa_audio_info_raw mode{.format = SPA_AUDIO_FORMAT_F32,
        .rate = AudioBlock::sampleRate,
        .channels = 2,
        .position = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}};
    // Like a sound card, it hands over in each cycle what it has heard since the one before.
    const auto listen = [](pw_stream* stream, pw_buffer& buffer) {
        const spa_data& data = buffer.buffer->datas[0];
        const auto frames = std::int64_t(std::min<std::uint64_t>(buffer.requested, data.maxsize / soundFrameBytes));
        pw_time cycle{};
        pw_stream_get_time_n(stream, &cycle, sizeof cycle);
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const HostTime time = cycle.now - (frames - frame) * hostTicksPerSecond / AudioBlock::sampleRate;
            const double beep = isClapping(time) ? 0.5 * std::sin(2 * std::numbers::pi * 1000 * toSeconds(time)) : 0;
            std::fill_n(static_cast<float*>(data.data) + 2 * frame, 2, float(beep));
        }
        *data.chunk = {.size = std::uint32_t(frames * soundFrameBytes), .stride = soundFrameBytes};
    };
    PodBuilder pods;
    // The group gives it the desktop's sound clock.
    m_source = std::make_unique<ClapperSource>(
        QByteArray("media.type=Audio media.class=Audio/Source node.group=pipewire.dummy node.name=") + name,
        spa_format_audio_raw_build(&pods.builder, SPA_PARAM_EnumFormat, &mode), 0, listen);
}

ClapperMicrophone::~ClapperMicrophone() = default;

} // namespace vellmore::test

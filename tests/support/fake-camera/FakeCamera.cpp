// A webcam of one colour on the desktop's PipeWire server, for tests: a video source node that drives itself at 30 frames
// a second, as a V4L2 device does, and serves whoever links to it, for as long as it runs.
//
//     fake-camera FORMAT COLOUR KEEP [key=value]...
//
// FORMAT is YUY2, UYVY, NV12, I420, BGRx, RGBx or MJPEG; COLOUR is 0xAARRGGBB as a decimal number; it sends one frame in
// KEEP (while still announcing 30/1); the rest are the node's properties.
#include "support/PipeWireProgram.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

constexpr int width = 640;
constexpr int height = 360;
constexpr int rate = 30;

struct Colour {
    double red, green, blue;
};

std::uint8_t level(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Limited-range BT.601, as a converter gives it for a camera's raw formats.
std::uint8_t lumaOf(Colour c)
{
    return level(16 + (65.481 * c.red + 128.553 * c.green + 24.966 * c.blue) / 255);
}
std::uint8_t blueDifferenceOf(Colour c)
{
    return level(128 + (-37.797 * c.red - 74.203 * c.green + 112 * c.blue) / 255);
}
std::uint8_t redDifferenceOf(Colour c)
{
    return level(128 + (112 * c.red - 93.786 * c.green - 18.214 * c.blue) / 255);
}

// A 4:2:2 JPEG of one colour, as a webcam sends it.
std::vector<std::uint8_t> jpegOf(Colour c)
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &output, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 90, TRUE);
    compressor.comp_info[0].h_samp_factor = 2;
    compressor.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), {level(c.red), level(c.green), level(c.blue)});
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    std::vector<std::uint8_t> bytes(output, output + size);
    jpeg_destroy_compress(&compressor);
    std::free(output);
    return bytes;
}

struct Picture {
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN; // unknown for MJPEG
    int stride = 0;
    std::vector<std::uint8_t> bytes;
};

bool paint(const std::string& name, Colour c, Picture& picture)
{
    const std::uint8_t y = lumaOf(c), u = blueDifferenceOf(c), v = redDifferenceOf(c);
    const std::uint8_t r = level(c.red), g = level(c.green), b = level(c.blue);
    auto repeat = [&](std::initializer_list<std::uint8_t> unit, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            picture.bytes.insert(picture.bytes.end(), unit);
    };
    const std::size_t pixels = std::size_t(width) * height;
    if (name == "YUY2" || name == "UYVY") {
        picture.format = name == "YUY2" ? SPA_VIDEO_FORMAT_YUY2 : SPA_VIDEO_FORMAT_UYVY;
        picture.stride = width * 2;
        if (name == "YUY2")
            repeat({y, u, y, v}, pixels / 2);
        else
            repeat({u, y, v, y}, pixels / 2);
    } else if (name == "NV12") {
        picture.format = SPA_VIDEO_FORMAT_NV12;
        picture.stride = width;
        picture.bytes.assign(pixels, y);
        repeat({u, v}, pixels / 4);
    } else if (name == "I420") {
        picture.format = SPA_VIDEO_FORMAT_I420;
        picture.stride = width;
        picture.bytes.assign(pixels, y);
        picture.bytes.insert(picture.bytes.end(), pixels / 4, u);
        picture.bytes.insert(picture.bytes.end(), pixels / 4, v);
    } else if (name == "BGRx" || name == "RGBx") {
        picture.format = name == "BGRx" ? SPA_VIDEO_FORMAT_BGRx : SPA_VIDEO_FORMAT_RGBx;
        picture.stride = width * 4;
        if (name == "BGRx")
            repeat({b, g, r, 255}, pixels);
        else
            repeat({r, g, b, 255}, pixels);
    } else if (name == "MJPEG") {
        picture.bytes = jpegOf(c);
    } else {
        return false;
    }
    return !picture.bytes.empty();
}

struct Camera : vellmore::test::program::Program {
    spa_source* timer = nullptr;
    spa_hook listener{};
    Picture picture;
    unsigned keep = 1;
    unsigned ticks = 0;
    std::uint64_t sequence = 0;

    void fill(pw_buffer& buffer)
    {
        spa_data& plane = buffer.buffer->datas[0];
        const std::size_t size = std::min<std::size_t>(picture.bytes.size(), plane.maxsize);
        if (plane.data)
            std::memcpy(plane.data, picture.bytes.data(), size);
        plane.chunk->offset = 0;
        plane.chunk->size = plane.data ? std::uint32_t(size) : 0;
        plane.chunk->stride = picture.stride;
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buffer.buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            header->flags = 0;
            header->offset = 0;
            header->seq = sequence++;
            header->pts = SPA_TIMESPEC_TO_NSEC(&now);
            header->dts_offset = 0;
        }
    }
};

void tick(void* data, std::uint64_t)
{
    auto* camera = static_cast<Camera*>(data);
    if (camera->ticks++ % camera->keep == 0)
        pw_stream_trigger_process(camera->stream);
}

void changeState(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    auto* camera = static_cast<Camera*>(data);
    pw_loop* loop = pw_main_loop_get_loop(camera->loop);
    if (state == PW_STREAM_STATE_STREAMING) {
        timespec period{0, 1'000'000'000 / rate};
        pw_loop_update_timer(loop, camera->timer, &period, &period, false);
    } else {
        pw_loop_update_timer(loop, camera->timer, nullptr, nullptr, false);
    }
}

void changeParameter(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* camera = static_cast<Camera*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    std::uint8_t room[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(room, sizeof(room));
    const int size = int(camera->picture.bytes.size());
    const int stride = camera->picture.stride ? camera->picture.stride : size;
    const spa_pod* params[] = {
        static_cast<spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))),
    };
    pw_stream_update_params(camera->stream, params, 2);
}

const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = changeState;
    events.param_changed = changeParameter;
    events.process = vellmore::test::program::fillNextBuffer<Camera>;
    return events;
}();

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FORMAT COLOUR KEEP [key=value]...\n", argv[0]);
        return 2;
    }
    const unsigned long argb = std::strtoul(argv[2], nullptr, 0);
    const Colour colour{double((argb >> 16) & 0xff), double((argb >> 8) & 0xff), double(argb & 0xff)};
    Camera camera;
    camera.keep = std::max(1, std::atoi(argv[3]));
    if (!paint(argv[1], colour, camera.picture)) {
        std::fprintf(stderr, "cannot make a picture in %s\n", argv[1]);
        return 2;
    }

    pw_init(&argc, &argv);
    camera.loop = vellmore::test::program::newLoopThatEndsOnSignals();
    pw_loop* loop = pw_main_loop_get_loop(camera.loop);
    camera.timer = pw_loop_add_timer(loop, tick, &camera);

    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
        "Camera", PW_KEY_MEDIA_CLASS, "Video/Source", nullptr);
    vellmore::test::program::setProperties(properties, argc, argv, 4);
    camera.stream = pw_stream_new_simple(loop, "fake-camera", properties, &streamEvents, &camera);

    std::uint8_t room[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(room, sizeof(room));
    const spa_rectangle size = SPA_RECTANGLE(width, height);
    const spa_fraction frameRate = SPA_FRACTION(rate, 1);
    const spa_pod* format = nullptr;
    if (camera.picture.format == SPA_VIDEO_FORMAT_UNKNOWN)
        format = static_cast<spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
            SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg),
            SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&frameRate)));
    else
        format = static_cast<spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
            SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(camera.picture.format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&frameRate)));
    const int failed = pw_stream_connect(camera.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    if (failed == 0)
        pw_main_loop_run(camera.loop);
    else
        std::fprintf(stderr, "cannot connect: %s\n", std::strerror(-failed));

    pw_stream_destroy(camera.stream);
    pw_main_loop_destroy(camera.loop);
    pw_deinit();
    return failed == 0 ? 0 : 1;
}

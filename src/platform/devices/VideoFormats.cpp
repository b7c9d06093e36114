#include "platform/devices/VideoFormats.h"

#include <algorithm>

namespace vellmore {
namespace {

struct RawFormat {
    std::uint32_t id;
    PixelEncoding encoding;
    const char* name;
};

constexpr RawFormat rawFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, PixelEncoding::bgrx, "BGRx"},
    {SPA_VIDEO_FORMAT_BGRA, PixelEncoding::bgrx, "BGRA"},
    {SPA_VIDEO_FORMAT_RGBx, PixelEncoding::rgbx, "RGBx"},
    {SPA_VIDEO_FORMAT_RGBA, PixelEncoding::rgbx, "RGBA"},
    {SPA_VIDEO_FORMAT_YUY2, PixelEncoding::yuy2, "YUY2"},
    {SPA_VIDEO_FORMAT_UYVY, PixelEncoding::uyvy, "UYVY"},
    {SPA_VIDEO_FORMAT_NV12, PixelEncoding::nv12, "NV12"},
    {SPA_VIDEO_FORMAT_I420, PixelEncoding::i420, "I420"},
};

template <typename Value>
struct Offer {
    std::vector<Value> values;
    bool isRange = false; // then the values are the default, the least and the most
};

template <typename Value>
Offer<Value> offerOf(const spa_pod& format, std::uint32_t key, std::uint32_t type)
{
    const spa_pod_prop* property = spa_pod_find_prop(&format, nullptr, key);
    if (!property)
        return {};
    std::uint32_t count = 0;
    std::uint32_t choice = SPA_CHOICE_None;
    const spa_pod* values = spa_pod_get_values(&property->value, &count, &choice);
    if (values->type != type || values->size != sizeof(Value))
        return {};
    const auto* first = static_cast<const Value*>(SPA_POD_BODY_CONST(values));
    return {{first, first + count}, (choice == SPA_CHOICE_Range || choice == SPA_CHOICE_Step) && count >= 3};
}

std::vector<PixelEncoding> encodingsOf(const spa_pod& format)
{
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    if (spa_format_parse(&format, &type, &subtype) < 0 || type != SPA_MEDIA_TYPE_video)
        return {};
    if (subtype == SPA_MEDIA_SUBTYPE_mjpg)
        return {PixelEncoding::mjpeg};
    std::vector<PixelEncoding> encodings;
    for (const std::uint32_t id : offerOf<std::uint32_t>(format, SPA_FORMAT_VIDEO_format, SPA_TYPE_Id).values) {
        const auto known = std::ranges::find(rawFormats, id, &RawFormat::id);
        if (subtype == SPA_MEDIA_SUBTYPE_raw && known != std::end(rawFormats))
            encodings.push_back(known->encoding);
    }
    return encodings;
}

std::vector<spa_rectangle> sizesOf(const spa_pod& format)
{
    auto [sizes, isRange] = offerOf<spa_rectangle>(format, SPA_FORMAT_VIDEO_size, SPA_TYPE_Rectangle);
    if (isRange) {
        const spa_rectangle least = sizes[1];
        const spa_rectangle most = sizes[2];
        sizes.resize(1);
        for (const spa_rectangle usual : {spa_rectangle{1920, 1080}, {1280, 720}})
            sizes.push_back({std::max(least.width, std::min(usual.width, most.width)),
                std::max(least.height, std::min(usual.height, most.height))});
    }
    std::erase_if(sizes, [](spa_rectangle size) { return std::max(size.width, size.height) > VideoFrame::largestSide; });
    return sizes;
}

std::vector<spa_fraction> ratesOf(const spa_pod& format)
{
    auto [rates, isRange] = offerOf<spa_fraction>(format, SPA_FORMAT_VIDEO_framerate, SPA_TYPE_Fraction);
    if (isRange) {
        const auto value = [](spa_fraction rate) { return double(rate.num) / std::max(rate.denom, 1u); };
        const auto [least, most] = std::minmax({value(rates[1]), value(rates[2])});
        rates.resize(3);
        for (const std::uint32_t usual : {24, 25, 30, 50, 60}) {
            if (least <= usual && usual <= most)
                rates.push_back({usual, 1});
        }
    }
    return rates.empty() ? std::vector{spa_fraction{0, 1}} : rates;
}

// Opens a format object with the raw formats whose encoding `accepts`, or for MJPEG when it accepts none.
template <typename Accepts>
void beginFormat(spa_pod_builder& builder, spa_pod_frame& object, Accepts accepts)
{
    const auto first = std::ranges::find_if(rawFormats, accepts, &RawFormat::encoding);
    const bool isRaw = first != std::end(rawFormats);
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(isRaw ? SPA_MEDIA_SUBTYPE_raw : SPA_MEDIA_SUBTYPE_mjpg), 0);
    if (!isRaw)
        return;
    spa_pod_frame choice;
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&builder, first->id);
    for (const RawFormat& format : rawFormats) {
        if (accepts(format.encoding))
            spa_pod_builder_id(&builder, format.id);
    }
    spa_pod_builder_pop(&builder, &choice);
}

const spa_pod* endFormat(spa_pod_builder& builder, spa_pod_frame& object)
{
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
}

} // namespace

QString VideoMode::description() const
{
    const auto raw = std::ranges::find(rawFormats, encoding, &RawFormat::encoding);
    return QString("%1x%2 %3 %4 i/s")
        .arg(size.width())
        .arg(size.height())
        .arg(raw == std::end(rawFormats) ? "MJPEG" : raw->name)
        .arg(rate(), 0, 'g', 4);
}

namespace pipewire {

std::vector<VideoMode> modesOf(const spa_pod& format)
{
    std::vector<VideoMode> modes;
    for (const PixelEncoding encoding : encodingsOf(format)) {
        for (const spa_rectangle size : sizesOf(format)) {
            for (const spa_fraction rate : ratesOf(format))
                modes.push_back({encoding, QSize(int(size.width), int(size.height)), rate.num, rate.denom});
        }
    }
    return modes;
}

const spa_pod* buildMode(spa_pod_builder& builder, const VideoMode& mode)
{
    spa_pod_frame object;
    beginFormat(builder, object, [&](PixelEncoding encoding) { return encoding == mode.encoding; });
    const spa_rectangle size{std::uint32_t(mode.size.width()), std::uint32_t(mode.size.height())};
    const spa_fraction rate{mode.frames, mode.seconds};
    spa_pod_builder_add(
        &builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
    return endFormat(builder, object);
}

const spa_pod* buildAnyRawMode(spa_pod_builder& builder)
{
    spa_pod_frame object;
    beginFormat(builder, object, [](PixelEncoding) { return true; });
    return endFormat(builder, object);
}

const spa_pod* buildAnyJpegMode(spa_pod_builder& builder)
{
    spa_pod_frame object;
    beginFormat(builder, object, [](PixelEncoding) { return false; });
    return endFormat(builder, object);
}

const spa_pod* buildScreenMode(spa_pod_builder& builder, int fps)
{
    spa_pod_frame object;
    beginFormat(builder, object,
        [](PixelEncoding encoding) { return encoding == PixelEncoding::bgrx || encoding == PixelEncoding::rgbx; });
    const spa_fraction most{std::uint32_t(fps), 1};
    const spa_fraction least{0, 1};
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&most, &least, &most), 0);
    return endFormat(builder, object);
}

} // namespace pipewire
} // namespace vellmore

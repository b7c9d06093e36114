#include "compositor/CameraPipeline.h"

#include "compositor/AirDrawing.h"
#include "compositor/Geometry.h"
#include "platform/gfx/Effects.h"

namespace vellmore {
namespace {

constexpr qint64 lutBudget = 96 << 20;
constexpr double backgroundBlur = 28;
/// A picture that overflows its box by no more pixels than this leaves nothing to frame.
constexpr double negligibleOverflow = 2;
/// The framing aims this much above the middle of the face, which leaves room for the hair.
constexpr double headroom = 0.06;
/// The share of the way to the face that the framing covers with each picture.
constexpr double glide = 0.06;
constexpr double narrowestCrop = 0.01;

FileCache<CubeLUT>::Decoded decodeLUT(const QString& path)
{
    std::optional<CubeLUT> table = CubeLUT::read(path);
    if (!table)
        return {};
    const auto bytes = static_cast<qint64>(table->entries.size() * sizeof(gfx::Rgba));
    return {std::make_shared<CubeLUT>(std::move(*table)), bytes};
}

gfx::Softening softeningOf(const QRectF& face, const QRectF& extent, double amount)
{
    const QRectF box = rectOf({face.x(), face.y(), face.width(), face.height()}, extent);
    const double size = std::max(box.width(), box.height());
    return {.centre = box.center(),
        .innerRadius = 0.42 * size,
        .outerRadius = 0.75 * size,
        .sigma = 4 * amount + 2,
        .opacity = 0.75 * amount};
}

} // namespace

CameraPipeline::CameraPipeline(AirDrawing& airDrawing)
    : m_airDrawing(airDrawing)
    , m_luts("korvi.luts", lutBudget, CubeLUT::locate, decodeLUT)
{
}

void CameraPipeline::prefetch(const CameraLook& look)
{
    if (look.lutFile)
        m_luts.prefetch(*look.lutFile);
}

gfx::Picture CameraPipeline::picture(const CameraShot& shot, const CameraSetup& setup)
{
    return placeCamera(process(shot, setup.look), shot, setup);
}

gfx::Picture CameraPipeline::Retouch::picture() const
{
    const gfx::Picture raw(frame);
    gfx::Picture person = raw;
    if (face)
        person.add(gfx::softened(raw, softeningOf(*face, raw.extent(), smoothing)));
    if (!mask || background != CameraBackground::blur)
        return person;
    return person.masked(gfx::Picture(mask).stretchedTo(raw.extent())).over(gfx::blurred(raw, backgroundBlur));
}

const CameraPipeline::Slot& CameraPipeline::retouch(const CameraShot& shot, const CameraLook& look)
{
    Retouch wanted{.frame = shot.frame, .background = look.background};
    if (look.background == CameraBackground::none)
        m_segmenter.reset(shot.slot);
    else if (!look.keyEnabled)
        wanted.mask = m_segmenter.mask(shot.slot, shot.frame);
    if (look.smoothing > 0) {
        wanted.face = m_faces.face(shot.slot, shot.frame);
        wanted.smoothing = std::min(look.smoothing, 1.0);
    }

    Slot& slot = m_slots[shot.slot];
    if (slot.retouch != wanted) {
        slot.retouched = wanted.picture();
        slot.retouch = std::move(wanted);
    }
    return slot;
}

gfx::Picture CameraPipeline::process(const CameraShot& shot, const CameraLook& look)
{
    const Slot& slot = retouch(shot, look);
    const QRectF extent = slot.retouched.extent();
    // Only opaque pixels can be graded, so the person is cut out afterwards.
    gfx::Picture picture = slot.retouched.graded(cube(shot.slot, look));
    if (slot.retouch.mask && look.background == CameraBackground::remove)
        picture = picture.masked(gfx::Picture(slot.retouch.mask).stretchedTo(extent));
    if (shot.drawing) {
        m_airDrawing.track(shot.frame);
        picture.add(m_airDrawing.image(extent));
    }
    picture = crop(picture, shot.crop);
    return look.mirror ? picture.mirrored() : picture;
}

std::shared_ptr<const CubeLUT> CameraPipeline::loadLUT(const CameraLook& look)
{
    return look.lutFile && look.lutStrength > 0 ? m_luts.get(*look.lutFile) : nullptr;
}

std::shared_ptr<const gfx::ColorCube> CameraPipeline::cube(int slot, const CameraLook& look)
{
    const Grade grade = Grade::of(look, loadLUT(look));
    const auto sharing = std::ranges::find(m_slots, grade, &Slot::grade);
    m_slots[slot].cube = sharing != m_slots.end() ? sharing->cube : grade.cube();
    m_slots[slot].grade = grade;
    return m_slots[slot].cube;
}

gfx::Picture CameraPipeline::placeCamera(const gfx::Picture& picture, const CameraShot& shot, const CameraSetup& setup)
{
    if (picture.isEmpty())
        return {};
    const QRectF& rect = shot.rect;
    const QSizeF size = picture.extent().size().scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QSizeF overflow = (size - rect.size()).expandedTo({0, 0});
    const bool framed = setup.autoFrames && std::max(overflow.width(), overflow.height()) > negligibleOverflow;
    const QPointF point = framed ? focus(shot, setup) : QPointF(0.5, 0.5);

    // The point goes to the middle of the box, as far as the picture still covers the box.
    const QPointF cutAway(std::clamp(size.width() * point.x() - rect.width() / 2, 0.0, overflow.width()),
        std::clamp(size.height() * point.y() - rect.height() / 2, 0.0, overflow.height()));
    return picture.stretchedTo({rect.topLeft() - cutAway, size}).cropped(rect);
}

QPointF CameraPipeline::focus(const CameraShot& shot, const CameraSetup& setup)
{
    Slot& slot = m_slots[shot.slot];
    if (std::exchange(slot.framingRun, setup.framingRun) != setup.framingRun)
        slot.focus.reset();

    if (const std::optional<QRectF> face = m_faces.face(shot.slot, shot.frame)) {
        const auto inCrop = [](double position, double start, double length) {
            return std::clamp((position - start) / std::max(length, narrowestCrop), 0.0, 1.0);
        };
        const double x = inCrop(face->center().x(), shot.crop.x, shot.crop.width);
        const double y = inCrop(face->center().y(), shot.crop.y, shot.crop.height);
        const QPointF target(setup.look.mirror ? 1 - x : x, std::max(y - headroom, 0.0));
        const QPointF previous = slot.focus.value_or(target);
        slot.focus = previous + (target - previous) * glide;
    }
    return slot.focus.value_or(QPointF(0.5, 0.5));
}

} // namespace vellmore

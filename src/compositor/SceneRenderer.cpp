#include "compositor/SceneRenderer.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "compositor/Geometry.h"
#include "compositor/TextRenderer.h"
#include "model/ColorHex.h"
#include "platform/gfx/Effects.h"
#include "platform/gfx/ImageFile.h"

namespace vellmore {
namespace {

constexpr QColor backgroundColor(10, 10, 10);
constexpr QColor cameraPlaceholderColor(28, 28, 27);
constexpr qint64 imageBudget = 512 << 20;
constexpr int deepestNesting = 2;
/// Scenes that nest one another many times over multiply; beyond this many, the rest are left out.
constexpr int mostNestedScenes = 64;
/// A camera narrower than this share of the canvas is an inset, with rounded corners.
constexpr double widestInset = 0.45;

QString locateImage(const QString& name)
{
    return safeFile(AppPaths::overlays(), name);
}

FileCache<gfx::Picture>::Decoded decodeImage(const QString& path)
{
    const QImage image = gfx::readImage(path);
    if (image.isNull())
        return {};
    // About as much again goes to the copies at the sizes shown.
    return {std::make_shared<gfx::Picture>(image), 2 * image.sizeInBytes()};
}

bool isLargerThanAPixel(const QRectF& rect)
{
    return gfx::isDrawable(rect) && rect.width() > 1 && rect.height() > 1;
}

/// Fills the bands around a screen with a blurred, darkened copy of it.
gfx::Picture backdropOf(const gfx::Picture& screen, const QRectF& canvas)
{
    constexpr double sigma = 5 / 0.08;
    constexpr float stops = -1.2F;
    const gfx::Picture shade(QColor::fromRgbF(0, 0, 0, 1 - gfx::exposed(1, stops)), screen.extent());
    return place(gfx::blurred(shade.over(screen), sigma), canvas, Placement::fill);
}

gfx::Picture guestLayer(const SceneFormat& scene, const SceneContext& context)
{
    const QRectF rect = rectOf(scene.guestBox, canvasRect(context.format));
    if (!context.resources.guestSource || !isLargerThanAPixel(rect))
        return {};
    const gfx::Picture window(context.inputs.screen(*context.resources.guestSource));
    const gfx::Picture placed = place(crop(window, scene.guestCrop), rect, Placement::fit);
    return rounded(placed, placed.extent());
}

struct CameraElement {
    bool shown;
    const FrameBox& box;
    const FrameBox& crop;
    const Frame& frame;
};
using CameraElements = std::array<CameraElement, cameraSlotCount>;

/// The chosen slot when it is live; else a second camera is likelier than the first to be looking at the presenter.
std::optional<int> drawingSlotAmong(const CameraElements& cameras, int chosen)
{
    for (const int slot : {chosen, 1, 2, 0}) {
        if (slot >= 0 && slot < cameraSlotCount && cameras[slot].shown && cameras[slot].frame)
            return slot;
    }
    return std::nullopt;
}

} // namespace

SceneRenderer::SceneRenderer(AirDrawing& airDrawing)
    : m_cameras(airDrawing)
    , m_images("korvi.images", imageBudget, locateImage, decodeImage)
{
}

void SceneRenderer::prefetch(const StudioScene& scene)
{
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        for (const OverlayItem& item : scene[format].overlays) {
            if (!item.isVideo())
                m_images.prefetch(item.file);
        }
    }
}

gfx::Picture SceneRenderer::render(const SceneFormat& scene, const SceneContext& context)
{
    m_nestedLeft = mostNestedScenes;
    return render(scene, context, 0);
}

gfx::Picture SceneRenderer::render(const SceneFormat& scene, const SceneContext& context, int depth)
{
    const QRectF canvas = canvasRect(context.format);
    gfx::Picture picture(backgroundColor, canvas);
    const auto add = [&](const gfx::Picture& layer) { picture.add(layer.cropped(canvas)); };
    const auto addVisible = [&](const auto& items, auto draw) {
        for (const auto& item : items) {
            if (item.visible)
                add(draw(item));
        }
    };

    addVisible(scene.overlays, [&](const OverlayItem& item) { return item.cover ? overlay(item, context) : gfx::Picture(); });
    if (usesScreen(scene.layout))
        add(screen(scene, context));
    if (!context.inputs.cameraHidden)
        add(cameras(scene, context));
    if (scene.showGuest)
        add(guestLayer(scene, context));
    addVisible(scene.overlays, [&](const OverlayItem& item) { return item.cover ? gfx::Picture() : overlay(item, context); });
    addVisible(scene.browsers, [&](const BrowserItem& item) {
        return place(gfx::Picture(context.inputs.browserImage(item.id)), rectOf(item.box, canvas), Placement::fit);
    });
    if (depth < deepestNesting)
        addVisible(scene.nested, [&](const NestedScene& item) { return nested(item, context, depth); });
    if (scene.showChat)
        add(chat(scene.chatBox, context));
    if (scene.showMatch)
        add(place(context.resources.matchImage, rectOf(scene.matchBox, canvas), Placement::fit));
    addVisible(scene.texts, [&](const TextItem& item) { return text(item, context); });
    return picture;
}

gfx::Picture SceneRenderer::screen(const SceneFormat& scene, const SceneContext& context)
{
    const Frame captured = context.inputs.screen(scene.screenSource);
    const gfx::Picture screen = crop(gfx::Picture(captured), scene.screenCrop);
    if (screen.isEmpty())
        return {};
    const QRectF canvas = canvasRect(context.format);
    const ScreenFrame frame = scene.screenFrame(screen.height() / std::max(screen.width(), 1.0), canvas.size());
    const QRectF rect = rectOf(frame.box, canvas);
    const gfx::Picture placed = place(screen, rect, frame.fill ? Placement::fill : Placement::fit);

    const bool hasCover = std::ranges::any_of(scene.overlays, [](const OverlayItem& item) { return item.visible && item.cover; });
    const bool leavesBands = rect.width() < canvas.width() - 2 || rect.height() < canvas.height() - 2;
    if (!frame.main || frame.fill || hasCover || !leavesBands)
        return placed;
    return placed.over(backdrop(captured, scene.screenCrop, screen, canvas));
}

gfx::Picture SceneRenderer::backdrop(const Frame& frame, const FrameBox& crop, const gfx::Picture& screen, const QRectF& canvas)
{
    constexpr size_t keptBackdrops = 4;
    const auto known = std::ranges::find_if(m_backdrops, [&](const Backdrop& backdrop) {
        return backdrop.frame.lock() == frame && backdrop.crop == crop && backdrop.canvas == canvas;
    });
    if (known != m_backdrops.end()) {
        std::rotate(m_backdrops.begin(), known, std::next(known));
        return m_backdrops.front().picture;
    }
    m_backdrops.insert(m_backdrops.begin(), {frame, crop, canvas, backdropOf(screen, canvas)});
    if (m_backdrops.size() > keptBackdrops)
        m_backdrops.pop_back();
    return m_backdrops.front().picture;
}

gfx::Picture SceneRenderer::overlay(const OverlayItem& item, const SceneContext& context)
{
    gfx::Picture media;
    if (item.isVideo())
        media = gfx::Picture(context.inputs.videoFrame(item.file));
    else if (const auto image = m_images.get(item.file))
        media = *image;
    if (media.isEmpty())
        return {};

    const QRectF canvas = canvasRect(context.format);
    if (item.cover)
        return place(media, canvas, Placement::fill);
    return media.scaled(item.width * canvas.width() / media.width())
        .translated({item.x * canvas.width(), item.y * canvas.height()});
}

gfx::Picture SceneRenderer::cameras(const SceneFormat& scene, const SceneContext& context)
{
    const CameraElements elements{{
        {scene.showCamera, scene.cameraBox, scene.cameraCrop, context.inputs.camera},
        {scene.showCamera2, scene.camera2Box, scene.camera2Crop, context.inputs.camera2},
        {scene.showCamera3, scene.camera3Box, scene.camera3Crop, context.inputs.camera3},
    }};
    const auto drawingSlot = scene.showDrawing ? drawingSlotAmong(elements, context.resources.drawingSlot) : std::nullopt;

    gfx::Picture all;
    for (int slot = 0; slot < cameraSlotCount; ++slot) {
        const CameraElement& camera = elements[slot];
        const CameraSetup& setup = context.resources.cameras[slot];
        const QRectF rect = rectOf(camera.box, canvasRect(context.format));
        const bool transparent = setup.look.isTransparent();
        if (!camera.shown || !isLargerThanAPixel(rect) || (transparent && !camera.frame))
            continue;
        const gfx::Picture picture = camera.frame
            ? m_cameras.picture({slot, camera.frame, camera.crop, rect, drawingSlot == slot}, setup)
            : gfx::Picture(cameraPlaceholderColor, rect);
        const bool isInset = scene.layout == SceneLayout::pip || camera.box.width < widestInset;
        all.add((isInset && !transparent ? rounded(picture, rect) : picture).cropped(canvasRect(context.format)));
    }
    return all;
}

gfx::Picture SceneRenderer::nested(const NestedScene& item, const SceneContext& context, int depth)
{
    const auto scene = context.resources.allScenes->find(item.sceneID);
    if (scene == context.resources.allScenes->end() || m_nestedLeft == 0)
        return {};
    --m_nestedLeft;
    return place(
        render(scene->second[context.format], context, depth + 1), rectOf(item.box, canvasRect(context.format)), Placement::fit);
}

gfx::Picture SceneRenderer::chat(const FrameBox& box, const SceneContext& context)
{
    const SceneResources& resources = context.resources;
    const QRectF rect = rectOf(box, canvasRect(context.format));
    if (resources.chatLines->empty() || !gfx::isDrawable(rect))
        return {};
    if (std::exchange(m_chatVersion, resources.chatVersion) != resources.chatVersion)
        m_chatPanels.clear();

    const QSizeF size(std::floor(rect.width()), std::floor(rect.height()));
    const double fontSize = context.format == CanvasFormat::horizontal ? 26 : 34;
    const gfx::Picture& panel = m_chatPanels.get(cacheKey(fontSize, size.width(), size.height()),
        [&] { return TextRenderer::chat(*resources.chatLines, size, fontSize); });
    return panel.translated({rect.left(), rect.bottom() - size.height()});
}

gfx::Picture SceneRenderer::text(const TextItem& item, const SceneContext& context)
{
    if (item.text.isEmpty())
        return {};
    const QRectF canvas = canvasRect(context.format);
    const QString key = cacheKey(item.text, item.size, item.bold, item.colorHex, item.background, canvas.height());
    const auto corner = [&](double width) {
        return QPointF(item.x * canvas.width() - anchor(item.align) * width, item.y * canvas.height());
    };
    if (item.animation == TextAnimation::none || !context.textTime) {
        const gfx::Picture& still = m_texts.get(key, [&] {
            const QColor color = colorFromHex(item.colorHex).value_or(Qt::white);
            return TextRenderer::image(item.text, item.size * canvas.height(), item.bold, color, item.background);
        });
        return still.translated(corner(still.width()));
    }

    // Centred on the place of the still text, and on whole pixels, so that letters at rest are sharp.
    const QSizeF still = m_textSizes.get(key, [&] { return TextRenderer::measure(item, canvas.height()); });
    const AnimatedTextRenderer::Line line = m_animatedText.image(item, canvas.height(), *context.textTime);
    const QPointF origin =
        corner(still.width()) + QPointF(still.width() - line.size.width(), still.height() - line.size.height()) / 2;
    return line.picture.translated({std::round(origin.x()), std::round(origin.y())});
}

} // namespace vellmore

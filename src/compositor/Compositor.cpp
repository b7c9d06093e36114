#include "compositor/Compositor.h"

#include "compositor/Geometry.h"
#include "compositor/SceneRenderer.h"
#include "compositor/StingerPlayer.h"
#include "compositor/TextRenderer.h"
#include "compositor/Transition.h"
#include "model/ColorHex.h"
#include "platform/gfx/Rasteriser.h"

#include <algorithm>
#include <cmath>

namespace vellmore {
namespace {

constexpr double shortestTransition = 0.1;
constexpr double alertSlideTime = 0.45;
constexpr double alertFadeTime = 0.6;
constexpr QColor fallbackCaptionColor(255, 214, 10);

bool haveSameTexts(const SceneFormat& a, const SceneFormat& b)
{
    return !a.texts.empty() && std::ranges::equal(a.texts, b.texts, {}, &TextItem::id, &TextItem::id);
}

} // namespace

/// What the setters write. It is cheap to copy: the large parts are shared and immutable.
struct Compositor::State {
    struct Alert {
        QString text;
        QString symbol;
        double start = 0;
    };
    struct Caption {
        QString text;
        double time = 0;
        double hold = 0;
    };

    SceneResources resources;
    MatchSettings match;

    std::shared_ptr<const StudioScene> program;
    double programSince = 0;
    std::shared_ptr<const StudioScene> transitionFrom;
    double transitionStart = 0;
    TransitionStyle transitionStyle = defaultTransitionStyle;
    double transitionDuration = defaultTransitionSeconds;
    double stingerCut = defaultStingerCut;

    std::optional<Alert> alert;
    std::array<Caption, 2> captions;
    CaptionSettings captionStyle;

    /// When this copy was taken.
    double now = 0;

    const SceneFormat& onAir(CanvasFormat format) const
    {
        static const StudioScene blank;
        return (program ? *program : blank)[format];
    }
};

struct Compositor::Caches {
    PictureCache alerts{17};
    PictureCache captions{9};
};

Compositor::Compositor(std::function<double()> now)
    : airDrawing(now)
    , m_now(std::move(now))
    , m_state(std::make_unique<State>())
    , m_caches(std::make_unique<Caches>())
    , m_scenes(std::make_unique<SceneRenderer>(airDrawing))
{
    m_state->programSince = m_now();
}

Compositor::~Compositor() = default;

void Compositor::setScenes(const std::vector<StudioScene>& scenes)
{
    auto byID = std::make_shared<std::map<Uuid, StudioScene>>();
    for (const StudioScene& scene : scenes) {
        byID->emplace(scene.id, scene);
        m_scenes->prefetch(scene);
    }
    const std::lock_guard guard(m_lock);
    m_state->resources.allScenes = std::move(byID);
}

void Compositor::setProgram(const StudioScene& scene, bool animated)
{
    m_scenes->prefetch(scene);
    auto next = std::make_shared<const StudioScene>(scene);

    const std::lock_guard guard(m_lock);
    State& state = *m_state;
    const auto previous = std::exchange(state.program, std::move(next));
    const bool changed = !previous || previous->horizontal != scene.horizontal || previous->vertical != scene.vertical;
    if (changed && !(previous && haveSameTexts(previous->horizontal, scene.horizontal)))
        state.programSince = m_now();

    if (!animated || isInstant(state.transitionStyle)) {
        state.transitionFrom.reset();
    } else if (previous && changed) {
        state.transitionFrom = previous;
        state.transitionStart = m_now();
        if (isStinger(state.transitionStyle) && stinger)
            stinger->play();
    }
}

void Compositor::setTransition(TransitionStyle style, double duration, double stingerCut)
{
    const std::lock_guard guard(m_lock);
    // A longer duration must not bring a finished transition back on air.
    if (m_now() - m_state->transitionStart >= m_state->transitionDuration)
        m_state->transitionFrom.reset();
    m_state->transitionStyle = style;
    m_state->transitionDuration = duration > shortestTransition ? duration : shortestTransition;
    m_state->stingerCut = stingerCut;
}

void Compositor::setAutoFrameSlots(const std::set<int>& cameraSlots)
{
    const std::lock_guard guard(m_lock);
    int slot = 0;
    for (CameraSetup& camera : m_state->resources.cameras) {
        const bool wanted = cameraSlots.contains(slot++);
        if (camera.autoFrames && !wanted)
            ++camera.framingRun;
        camera.autoFrames = wanted;
    }
}

void Compositor::setMatch(const MatchSettings& match)
{
    {
        const std::lock_guard guard(m_lock);
        if (m_state->match == match && !m_state->resources.matchImage.isEmpty())
            return;
        m_state->match = match;
    }
    // Drawn outside the lock, which the render thread must never wait for.
    gfx::Picture image = TextRenderer::match(match);
    const std::lock_guard guard(m_lock);
    if (m_state->match == match)
        m_state->resources.matchImage = std::move(image);
}

void Compositor::setGuestSource(const std::optional<ScreenSource>& source)
{
    const std::lock_guard guard(m_lock);
    m_state->resources.guestSource = source;
}

void Compositor::setDrawingSlot(int slot)
{
    const std::lock_guard guard(m_lock);
    m_state->resources.drawingSlot = slot;
}

void Compositor::setLooks(const CameraLook& first, const CameraLook& second, const CameraLook& third)
{
    size_t slot = 0;
    const std::lock_guard guard(m_lock);
    for (const CameraLook* look : {&first, &second, &third}) {
        m_state->resources.cameras[slot++].look = *look;
        m_scenes->prefetch(*look);
    }
}

void Compositor::setCaption(const QString& text, int track, double hold)
{
    const std::lock_guard guard(m_lock);
    m_state->captions[track == 1 ? 0 : 1] = {text, m_now(), hold};
}

void Compositor::setCaptionStyle(const CaptionSettings& style)
{
    const std::lock_guard guard(m_lock);
    m_state->captionStyle = style;
}

void Compositor::showAlert(const QString& text, const QString& symbol)
{
    const std::lock_guard guard(m_lock);
    m_state->alert = {text, symbol, m_now()};
}

void Compositor::setChat(const std::vector<ChatLine>& lines)
{
    const std::lock_guard guard(m_lock);
    SceneResources& resources = m_state->resources;
    if (*resources.chatLines == lines)
        return;
    resources.chatLines = std::make_shared<std::vector<ChatLine>>(lines);
    ++resources.chatVersion;
}

Compositor::State Compositor::snapshot()
{
    const std::lock_guard guard(m_lock);
    m_state->now = m_now();
    // Checked and cleared in one locked step, so that an expiry cannot erase the next alert.
    if (m_state->alert && !(m_state->now - m_state->alert->start < alertDuration))
        m_state->alert.reset();
    return *m_state;
}

SceneContext Compositor::contextOf(const State& state, CanvasFormat format, const FrameInputs& inputs) const
{
    return {format, inputs, state.resources, textAnimationsPaused ? std::nullopt : std::optional(state.now - state.programSince)};
}

gfx::Picture Compositor::renderProgram(CanvasFormat format, const FrameInputs& inputs, bool captions)
{
    const State state = snapshot();
    gfx::Picture picture = withAlert(withTransition(state, contextOf(state, format, inputs)), state, format);
    return captions ? withCaption(std::move(picture), state, format) : picture;
}

gfx::Picture Compositor::render(const SceneFormat& scene, CanvasFormat format, const FrameInputs& inputs)
{
    const State state = snapshot();
    return m_scenes->render(scene, contextOf(state, format, inputs));
}

gfx::Picture Compositor::addCaptions(const gfx::Picture& picture, CanvasFormat format)
{
    return withCaption(picture, snapshot(), format);
}

Frame Compositor::makeSampleBuffer(const gfx::Picture& picture, CanvasFormat format, HostTime pts, double scale)
{
    constexpr double smallestEnlargement = 1.001;
    const double factor = scale > smallestEnlargement ? std::min<double>(scale, VideoFrame::largestSide) : 1;
    const QSize size = canvasSize(format) * factor;
    // Stretched to the rounded size, so that the last row and column are covered too.
    const gfx::Picture canvas = picture.cropped(canvasRect(format)).over({Qt::black, canvasRect(format)});
    // A scene that holds still, such as a title card, is drawn once.
    static gfx::RecentFrames recent;
    const auto frame = recent.render(canvas.stretchedTo(QRectF(QPointF(), size)), size, pts);
    if (frame)
        frame->time = pts;
    return frame;
}

gfx::Picture Compositor::withTransition(const State& state, const SceneContext& context)
{
    const CanvasFormat format = context.format;
    const auto incoming = [&] { return m_scenes->render(state.onAir(format), context); };
    const auto outgoing = [&] { return m_scenes->render((*state.transitionFrom)[format], context); };
    const double elapsed = state.now - state.transitionStart;
    if (!state.transitionFrom || elapsed >= state.transitionDuration)
        return incoming();
    if (!isStinger(state.transitionStyle))
        return transition(state.transitionStyle, outgoing(), incoming(), elapsed / state.transitionDuration, canvasRect(format));

    const gfx::Picture base = elapsed < state.stingerCut ? outgoing() : incoming();
    return stinger ? stinger->frame(canvasSize(format)).over(base) : base;
}

gfx::Picture Compositor::withAlert(gfx::Picture picture, const State& state, CanvasFormat format)
{
    if (!state.alert)
        return picture;
    const State::Alert& alert = *state.alert;
    const QRectF canvas = canvasRect(format);
    const bool horizontal = format == CanvasFormat::horizontal;
    const gfx::Picture card = m_caches->alerts.get(cacheKey(alert.text, alert.symbol, rawValue(format)), [&] {
        const double pointSize = horizontal ? canvas.height() * 0.045 : canvas.width() * 0.052;
        return TextRenderer::alert(alert.text, alert.symbol, pointSize, canvas.width() * 0.9);
    });

    const double elapsed = state.now - alert.start;
    const double stillToSlide = std::pow(1 - std::min(elapsed / alertSlideTime, 1.0), 3);
    const double opacity = std::min((alertDuration - elapsed) / alertFadeTime, 1 - stillToSlide);
    const double restingTop = canvas.height() * (horizontal ? 0.1 : 0.14);
    const QPointF corner((canvas.width() - card.width()) / 2, restingTop - stillToSlide * card.height() * 1.5);
    picture.add(card.faded(opacity).translated(corner).cropped(canvas));
    return picture;
}

gfx::Picture Compositor::withCaption(gfx::Picture picture, const State& state, CanvasFormat format)
{
    const SceneFormat& scene = state.onAir(format);
    if (!scene.showCaptions)
        return picture;
    const CaptionSettings& style = state.captionStyle;
    const QRectF canvas = canvasRect(format);
    const double pointSize = std::min(canvas.width(), canvas.height()) * style.size;

    gfx::Picture block;
    for (const int track : {1, 2}) {
        const State::Caption& caption = state.captions[track - 1];
        if (!style.enabled(track) || caption.text.isEmpty() || !(caption.hold > state.now - caption.time))
            continue;
        const gfx::Picture line =
            m_caches->captions.get(cacheKey(caption.text, rawValue(format), style.size, style.color(track)), [&] {
                const QColor color = colorFromHex(style.color(track)).value_or(fallbackCaptionColor);
                return TextRenderer::caption(caption.text, pointSize, color, 0.86 * canvas.width());
            });
        const double top = block.isEmpty() ? 0 : block.height() + 0.1 * pointSize;
        block.add(line.translated({(canvas.width() - line.width()) / 2, top}));
    }

    const double centred = scene.captionY * canvas.height() - block.height() / 2;
    const double top = std::max(0.0, std::min(centred, canvas.height() - block.height()));
    picture.add(block.translated({0, top}).cropped(canvas));
    return picture;
}

} // namespace vellmore

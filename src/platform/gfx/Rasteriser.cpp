// A row of the output is finished through all its layers before the next one starts, so that the pixels
// in flight stay in the processor's cache and no layer needs a picture-sized buffer.
#include "platform/gfx/Rasteriser.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ColorCube.h"
#include "platform/gfx/RowKernels.h"
#include "platform/gfx/Sampler.h"
#include "platform/gfx/Workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace vellmore::gfx {
namespace {

using Span = Bitmap::Span;

/// Enough work to be worth waking a thread for.
constexpr int pixelsPerBand = 64 * 1024;
/// The program of each canvas format, at a scale or two.
constexpr size_t keptRenderings = 4;

/// Where a row that several steps of one drawing write alike is kept, by each thread, for the others to copy.
struct MemoKey {
    uint64_t drawing = 0;
    size_t slot = 0;
};

/// A layer resolved to the pixels of the output.
struct Step {
    QRect area;
    uint32_t opacity = row::one;
    uint32_t color = 0;
    std::optional<Sampler> sampler;

    std::shared_ptr<const Group> group;
    std::vector<Step> content;
    std::vector<Step> mask;
    QRectF roundedRect;
    double radius = 0;

    /// Nothing below shows through, except maybe at the rounded corners.
    bool solid = false;
    /// For a step that is costly to write and that another writes alike, such as a screen that a fade shows twice.
    std::optional<MemoKey> memo;

    /// How far the middle of a row lies into the corners; not positive between them.
    double cornerDepth(int y) const
    {
        return radius > 0 ? radius - std::min(y + 0.5 - roundedRect.top(), roundedRect.bottom() - y - 0.5) : 0;
    }

    Span within(int y, Span span) const
    {
        if (y < area.top() || y > area.bottom())
            return {};
        return {std::max(span.begin, area.left()), std::min(span.end, area.right() + 1)};
    }
};

bool isEmpty(Span span)
{
    return span.begin >= span.end;
}

QRectF snapped(const QRectF& rect)
{
    // The nudge sends an edge that sums left a hair short of a half the same way as its exact neighbour.
    const auto nearest = [](double value) { return std::floor(value + 0.5 + 1e-6); };
    return {QPointF(nearest(rect.left()), nearest(rect.top())), QPointF(nearest(rect.right()), nearest(rect.bottom()))};
}

bool covers(const std::vector<Step>& steps, const QRect& area)
{
    return std::ranges::any_of(
        steps, [&](const Step& step) { return step.solid && step.radius == 0 && step.area.contains(area); });
}

void drawResized(const std::shared_ptr<const Bitmap>& bitmap, QImage& image)
{
    const Sampler sampler(bitmap, image.rect(), false, image.rect());
    for (int y = 0; y < image.height(); ++y)
        sampler.read(y, {0, image.width()}, reinterpret_cast<uint32_t*>(image.scanLine(y)));
}

std::optional<Sampler> samplerFor(const Layer& layer, const QRect& area)
{
    constexpr double longestCopiedSide = 8192;
    std::shared_ptr<const Bitmap> bitmap = layer.bitmap;
    const QRectF exact = layer.map(QRectF(QPointF(), bitmap->size()));
    const QRectF target = layer.snapsToPixels ? snapped(exact) : exact;
    if (!isDrawable(target))
        return std::nullopt;
    if (layer.snapsToPixels && target.size() != bitmap->size() && target.width() + target.height() < longestCopiedSide) {
        if (auto copy = bitmap->resting(target.size().toSize(), [&](QImage& image) { drawResized(bitmap, image); }))
            bitmap = std::move(copy);
    }
    return Sampler(std::move(bitmap), target, layer.scaleX < 0, area);
}

std::vector<Step> plan(const Picture& picture, const Layer& parent, const QRect& bounds);

void planGroup(Step& step, const Layer& layer)
{
    const Group& group = *layer.group;
    step.group = layer.group;
    step.content = plan(group.content, layer, step.area);
    step.mask = plan(group.mask, layer, step.area);
    step.roundedRect = snapped(layer.map(group.roundedRect));
    step.radius = group.radius * layer.scaleY;
    step.solid = group.mask.isEmpty() && (!group.cube || group.cube->isOpaque()) && covers(step.content, step.area);
}

std::vector<Step> plan(const Picture& picture, const Layer& parent, const QRect& bounds)
{
    std::vector<Step> steps;
    for (Layer layer : picture.layers()) {
        layer.offset = QPointF(layer.offset.x() * parent.scaleX, layer.offset.y() * parent.scaleY) + parent.offset;
        layer.scaleX *= parent.scaleX;
        layer.scaleY *= parent.scaleY;
        const QRectF clip = snapped(parent.map(layer.clip));

        Step step;
        step.area = isDrawable(clip) ? clip.intersected(bounds).toRect() & bounds : QRect();
        step.opacity = static_cast<uint32_t>(std::lrint(layer.opacity * row::one));
        if (step.area.isEmpty() || step.opacity == 0)
            continue;
        if (layer.group) {
            planGroup(step, layer);
        } else if (layer.bitmap) {
            step.sampler = samplerFor(layer, step.area);
            step.solid = step.sampler && step.sampler->isOpaque();
        } else {
            step.color = layer.color;
            step.solid = layer.color >= row::alphaBits;
        }
        step.solid = step.solid && step.opacity == row::one;
        steps.push_back(std::move(step));
    }
    return steps;
}

/// Borrows one of the thread's spare rows for as long as it lives.
class SpareRow {
public:
    explicit SpareRow(int width)
    {
        if (!pool().empty()) {
            m_pixels = std::move(pool().back());
            pool().pop_back();
        }
        m_pixels.resize(std::max(m_pixels.size(), static_cast<size_t>(width)));
    }
    ~SpareRow() { pool().push_back(std::move(m_pixels)); }
    SpareRow(const SpareRow&) = delete;
    SpareRow& operator=(const SpareRow&) = delete;

    uint32_t* pixels() { return m_pixels.data(); }

private:
    static std::vector<std::vector<uint32_t>>& pool()
    {
        thread_local std::vector<std::vector<uint32_t>> rows;
        return rows;
    }

    std::vector<uint32_t> m_pixels;
};

void cutCorners(const Step& step, int y, Span span, uint32_t* pixels)
{
    const double depth = step.cornerDepth(y);
    if (depth <= 0)
        return;
    for (int x = span.begin; x < span.end; ++x) {
        const double across = step.radius - std::min(x + 0.5 - step.roundedRect.left(), step.roundedRect.right() - x - 0.5);
        if (across <= 0)
            continue;
        const double coverage = std::clamp(step.radius + 0.5 - std::sqrt(across * across + depth * depth), 0.0, 1.0);
        const auto mask = static_cast<uint32_t>(std::lrint(coverage * 255)) << 24;
        if (mask != row::alphaBits)
            row::applyMask(pixels + x, &mask, 1);
    }
}

void flatten(std::span<const Step> steps, int y, Span span, uint32_t* pixels);

/// The one layer of a group, copied as it is over the whole of `span`: a graded camera, whose grade can read it directly.
const Sampler* onlyCopy(const std::vector<Step>& content, int y, Span span)
{
    if (content.size() != 1)
        return nullptr;
    const Step& only = content.front();
    const Span part = only.within(y, span);
    const bool copied = only.sampler && only.sampler->copiesRows() && !only.memo && only.opacity == row::one;
    return copied && part.begin == span.begin && part.end == span.end ? &*only.sampler : nullptr;
}

void drawOwnPixels(const Step& step, int y, Span span, uint32_t* pixels)
{
    const int count = span.end - span.begin;
    if (step.sampler) {
        step.sampler->read(y, span, pixels);
        return;
    }
    if (!step.group) {
        row::fill(pixels + span.begin, count, step.color);
        return;
    }
    const Sampler* copy = step.group->cube ? onlyCopy(step.content, y, span) : nullptr;
    if (copy)
        row::applyCube(
            pixels + span.begin, copy->copiedFrom(y, span.begin), step.group->cube->table(), count, copy->forcedBits());
    else
        flatten(step.content, y, span, pixels);
    if (step.group->cube && !copy)
        row::applyCube(pixels + span.begin, step.group->cube->table(), count);
    if (!step.group->mask.isEmpty()) {
        SpareRow mask(span.end);
        flatten(step.mask, y, span, mask.pixels());
        row::applyMask(pixels + span.begin, mask.pixels() + span.begin, count);
    }
    cutCorners(step, y, span, pixels);
}

struct Memo {
    uint64_t drawing = 0;
    int y = -1;
    Span span;
    std::vector<uint32_t> pixels;
};

/// Writes the step's own pixels, without its opacity. Each pixel depends on the step, the row and the column only.
void write(const Step& step, int y, Span span, uint32_t* pixels)
{
    if (!step.memo) {
        drawOwnPixels(step, y, span, pixels);
        return;
    }
    thread_local std::vector<Memo> memos;
    const auto bytes = static_cast<size_t>(span.end - span.begin) * sizeof(uint32_t);
    if (step.memo->slot < memos.size()) {
        const Memo& memo = memos[step.memo->slot];
        if (memo.drawing == step.memo->drawing && memo.y == y && memo.span.begin <= span.begin && span.end <= memo.span.end) {
            std::memcpy(pixels + span.begin, memo.pixels.data() + span.begin, bytes);
            return;
        }
    }
    drawOwnPixels(step, y, span, pixels);
    // Taken only now, since the layers of a group may have memos of their own, which can move this one.
    memos.resize(std::max(memos.size(), step.memo->slot + 1));
    Memo& memo = memos[step.memo->slot];
    memo.drawing = step.memo->drawing;
    memo.y = y;
    memo.span = span;
    memo.pixels.resize(std::max(memo.pixels.size(), static_cast<size_t>(span.end)));
    std::memcpy(memo.pixels.data() + span.begin, pixels + span.begin, bytes);
}

void blend(std::span<const Step> steps, int y, Span span, uint32_t* pixels)
{
    for (const Step& step : steps) {
        const Span part = step.within(y, span);
        if (isEmpty(part))
            continue;
        if (!step.sampler && !step.group) {
            row::blendColor(pixels + part.begin, part.end - part.begin, step.color, step.opacity);
            continue;
        }
        SpareRow spare(part.end);
        if (step.sampler) {
            step.sampler->blend(y, part, pixels, step.opacity, spare.pixels());
        } else {
            write(step, y, part, spare.pixels());
            row::blend(pixels + part.begin, spare.pixels() + part.begin, part.end - part.begin, step.opacity);
        }
    }
}

/// Starts from the topmost solid step: what lies under it is drawn on its left and right only.
void flatten(std::span<const Step> steps, int y, Span span, uint32_t* pixels)
{
    if (isEmpty(span))
        return;
    for (size_t i = steps.size(); i-- > 0;) {
        const Step& step = steps[i];
        const Span part = step.within(y, span);
        const bool hides = step.solid && step.cornerDepth(y) <= 0;
        const bool liesOnNothing = i == 0 && step.opacity == row::one;
        if (isEmpty(part) || !(hides || liesOnNothing))
            continue;
        flatten(steps.first(i), y, {span.begin, part.begin}, pixels);
        write(step, y, part, pixels);
        flatten(steps.first(i), y, {part.end, span.end}, pixels);
        blend(steps.subspan(i + 1), y, span, pixels);
        return;
    }
    row::fill(pixels + span.begin, span.end - span.begin, 0);
    blend(steps, y, span, pixels);
}

bool writeAlike(const Step& a, const Step& b);

bool allAlike(std::span<const Step> a, std::span<const Step> b)
{
    return std::ranges::equal(
        a, b, [](const Step& x, const Step& y) { return x.opacity == y.opacity && x.solid == y.solid && writeAlike(x, y); });
}

bool writeAlike(const Step& a, const Step& b)
{
    if (a.area != b.area || a.color != b.color || a.sampler.has_value() != b.sampler.has_value() || !a.group != !b.group)
        return false;
    if (a.sampler)
        return a.sampler->readsLike(*b.sampler);
    if (!a.group)
        return true;
    return a.group->cube == b.group->cube && a.group->mask.isEmpty() == b.group->mask.isEmpty() && a.roundedRect == b.roundedRect
        && a.radius == b.radius && allAlike(a.content, b.content) && allAlike(a.mask, b.mask);
}

void gatherCostly(std::vector<Step>& steps, std::vector<Step*>& costly)
{
    for (Step& step : steps) {
        if (step.group || (step.sampler && !step.sampler->copiesRows()))
            costly.push_back(&step);
        gatherCostly(step.content, costly);
        gatherCostly(step.mask, costly);
    }
}

/// Steps that write alike share one memo, so that each row of theirs is computed once.
void shareWork(std::vector<Step>& steps)
{
    static std::atomic<uint64_t> drawings;
    std::vector<Step*> costly;
    gatherCostly(steps, costly);
    const uint64_t drawing = ++drawings;
    size_t slots = 0;
    for (size_t i = 0; i < costly.size(); ++i) {
        for (size_t j = 0; j < i && !costly[i]->memo; ++j) {
            if (!writeAlike(*costly[i], *costly[j]))
                continue;
            if (!costly[j]->memo)
                costly[j]->memo = MemoKey{drawing, slots++};
            costly[i]->memo = costly[j]->memo;
        }
    }
}

/// A group faded over the very layers that it holds, as in a fade between two pictures alike, changes nothing when they
/// hide what lies under them: it is left out.
void skipFadesOverTheirLikes(std::vector<Step>& steps)
{
    for (size_t i = steps.size(); i-- > 1;) {
        const Step& step = steps[i];
        const size_t held = step.content.size();
        const bool fadedOnly = step.group && !step.group->cube && step.group->mask.isEmpty() && step.radius == 0;
        if (fadedOnly && held <= i && covers(step.content, step.area)
            && allAlike(step.content, std::span(steps).subspan(i - held, held)))
            steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

/// What decides the pixels of a layer. Its sources are held weakly, so that one which is gone compares unlike any other.
struct LayerRecipe {
    Layer placement; ///< Without its bitmap and group.
    std::weak_ptr<const void> pixels;

    bool isGroup = false;
    std::vector<LayerRecipe> content;
    std::weak_ptr<const void> cube;
    std::vector<LayerRecipe> mask;
    QRectF maskExtent;
    QRectF roundedRect;
    double radius = 0;

    bool operator==(const LayerRecipe& other) const
    {
        const auto same = [](const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
            return !a.owner_before(b) && !b.owner_before(a);
        };
        return placement.looksAlike(other.placement) && same(pixels, other.pixels) && isGroup == other.isGroup
            && content == other.content && same(cube, other.cube) && mask == other.mask && maskExtent == other.maskExtent
            && roundedRect == other.roundedRect && radius == other.radius;
    }
};

std::vector<LayerRecipe> recipeOf(const Picture& picture)
{
    std::vector<LayerRecipe> recipe;
    recipe.reserve(picture.layers().size());
    for (const Layer& layer : picture.layers()) {
        LayerRecipe& entry = recipe.emplace_back();
        entry.placement = layer;
        entry.placement.bitmap = nullptr;
        entry.placement.group = nullptr;
        // A video frame is wrapped anew by each picture that shows it.
        if (layer.bitmap && layer.bitmap->frame())
            entry.pixels = layer.bitmap->frame();
        else
            entry.pixels = layer.bitmap;
        if (const Group* group = layer.group.get()) {
            entry.isGroup = true;
            entry.content = recipeOf(group->content);
            entry.cube = group->cube;
            entry.mask = recipeOf(group->mask);
            entry.maskExtent = group->mask.extent();
            entry.roundedRect = group->roundedRect;
            entry.radius = group->radius;
        }
    }
    return recipe;
}

/// The frame that the steps show as it is, all over the output: one opaque video frame laid pixel for pixel on top.
Frame shownAsItIs(const std::vector<Step>& steps, const QRect& bounds)
{
    if (steps.empty())
        return nullptr;
    const Step& top = steps.back();
    const bool coversAll = top.area == bounds && top.solid && top.sampler;
    return coversAll ? top.sampler->copiedWhole() : nullptr;
}

std::shared_ptr<VideoFrame> rasterise(std::vector<Step> steps, QSize size)
{
    const std::shared_ptr<VideoFrame> frame = VideoFrame::make(size.width(), size.height());
    if (!frame)
        return nullptr;
    const QRect bounds(QPoint(), size);
    frame->opaque = covers(steps, bounds);
    skipFadesOverTheirLikes(steps);
    shareWork(steps);

    const int bandHeight = std::max(1, pixelsPerBand / size.width());
    inParallel((size.height() + bandHeight - 1) / bandHeight, [&](int band) {
        for (int y = band * bandHeight; y < std::min((band + 1) * bandHeight, size.height()); ++y)
            flatten(steps, y, {0, size.width()}, reinterpret_cast<uint32_t*>(frame->row(y)));
    });
    return frame;
}

} // namespace

struct RecentFrames::Rendering {
    QSize size;
    std::vector<LayerRecipe> recipe;
    Frame frame;
    std::int64_t tick = 0; ///< When it was last asked for.
};

RecentFrames::RecentFrames() = default;
RecentFrames::~RecentFrames() = default;

std::shared_ptr<VideoFrame> RecentFrames::render(const Picture& picture, QSize size, std::int64_t tick)
{
    std::vector<LayerRecipe> recipe = recipeOf(picture);
    {
        const std::lock_guard guard(m_lock);
        if (tick != m_tick)
            m_lastTick = std::exchange(m_tick, tick);
        const auto known = std::ranges::find_if(
            m_renderings, [&](const Rendering& rendering) { return rendering.size == size && rendering.recipe == recipe; });
        if (known != m_renderings.end()) {
            known->tick = tick;
            std::rotate(m_renderings.begin(), known, std::next(known));
            return m_renderings.front().frame->withSamePixels();
        }
    }
    if (size.isEmpty())
        return nullptr;
    std::vector<Step> steps = plan(picture, {}, QRect(QPoint(), size));
    // A camera that fills the program is passed on rather than copied.
    if (const Frame shown = shownAsItIs(steps, QRect(QPoint(), size)))
        return shown->withSamePixels();
    const std::shared_ptr<VideoFrame> frame = rasterise(std::move(steps), size);
    if (!frame)
        return nullptr;
    // A frame of its own, since the caller may still set the time of the one that it is given.
    Rendering rendering{size, std::move(recipe), frame->withSamePixels(), tick};
    const std::lock_guard guard(m_lock);
    forgetOlderThanLastTick();
    m_renderings.insert(m_renderings.begin(), std::move(rendering));
    if (m_renderings.size() > keptRenderings)
        m_renderings.pop_back();
    return frame;
}

// Whatever is still on show was asked for at one of the two: the pictures of a tick come in any order.
void RecentFrames::forgetOlderThanLastTick()
{
    std::erase_if(
        m_renderings, [this](const Rendering& rendering) { return rendering.tick != m_tick && rendering.tick != m_lastTick; });
}

Frame halved(const Frame& frame)
{
    return Bitmap(frame).half()->frame();
}

std::shared_ptr<VideoFrame> fitted(const Frame& frame, QSize size)
{
    if (!frame || size.isEmpty())
        return nullptr;
    QSize area = frame->size().scaled(size, Qt::KeepAspectRatio);
    constexpr int rounding = 3;
    if (size.width() - area.width() <= rounding && size.height() - area.height() <= rounding)
        area = size;
    const QPoint corner((size.width() - area.width()) / 2, (size.height() - area.height()) / 2);
    Picture picture(Qt::black, QRectF(QPointF(), size));
    picture.add(Picture(frame).stretchedTo(QRectF(corner, area)));
    return render(picture, size);
}

std::shared_ptr<VideoFrame> render(const Picture& picture, QSize size)
{
    if (size.isEmpty())
        return nullptr;
    return rasterise(plan(picture, {}, QRect(QPoint(), size)), size);
}

} // namespace vellmore::gfx

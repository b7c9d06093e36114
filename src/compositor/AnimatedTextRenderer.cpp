#include "compositor/AnimatedTextRenderer.h"

#include "base/Text.h"
#include "compositor/TextBlock.h"
#include "compositor/TextRenderer.h"
#include "model/ColorHex.h"
#include "platform/gfx/Effects.h"

#include <QPainter>

#include <cmath>

namespace vellmore {
namespace {

using Glyphs = AnimatedTextRenderer::Glyphs;
using Letter = AnimatedTextRenderer::Letter;

constexpr double smallestPointSize = 8;
/// Letters beyond either limit are far off the canvas, and are left out.
constexpr size_t mostLetters = 500;
constexpr double mostLetterPixels = 16 << 20;

QColor colorOf(const TextItem& item)
{
    return colorFromHex(item.colorHex).value_or(Qt::white);
}

QImage tint(QImage image, double red, double green, double blue)
{
    for (int y = 0; y < image.height(); ++y) {
        for (QRgb& pixel : std::span(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width()))
            pixel = qRgba(qRound(qRed(pixel) * red), qRound(qGreen(pixel) * green), qRound(qBlue(pixel) * blue), qAlpha(pixel));
    }
    return image;
}

/// The letter over its own halo, blurred once more.
gfx::Picture glowOf(const QImage& image, double pointSize)
{
    const gfx::Picture room(Qt::transparent, QRectF(image.rect()) + QMarginsF(0.25, 0.25, 0.25, 0.25) * pointSize);
    const gfx::Picture letter = gfx::Picture(image).over(room);
    return gfx::blurred(letter.over(gfx::blurred(letter, 0.225 * pointSize)), 0.12 * pointSize);
}

/// Letters are cut out of the whole line, so that they keep their joined forms and their order in any script.
Glyphs layOut(const TextItem& item, double canvasHeight)
{
    const double pointSize = std::max(item.size * canvasHeight, smallestPointSize);
    if (!isUsablePointSize(pointSize))
        return {};
    const QString text = firstGraphemes(item.text, mostLetters).replace('\n', ' ');
    const TextBlock line({text, programFont(pointSize, item.bold ? QFont::ExtraBold : QFont::Medium)});
    const double padding = std::ceil(0.5 * pointSize);
    const auto atOrigin = [&](const gfx::Picture& picture) { return picture.translated({-padding, -padding}).unsnapped(); };

    Glyphs glyphs{{}, line.width(), line.height()};
    double pixels = 0;
    for (const TextBlock::Character& character : line.characters()) {
        Letter letter{character.text, std::round(character.left)};
        const QSizeF size(std::max(std::ceil(character.width), 1.0) + 2 * padding, line.height() + 2 * padding);
        const QImage image = TextRenderer::draw(size, [&](QPainter& painter) {
            painter.setPen(colorOf(item));
            for (const QGlyphRun& run : character.glyphs)
                painter.drawGlyphRun({padding - letter.x, padding}, run);
        });
        pixels += size.width() * size.height();
        if (image.isNull() || pixels > mostLetterPixels)
            break;

        letter.image = atOrigin(gfx::Picture(image));
        if (item.animation == TextAnimation::neon) {
            letter.glow = atOrigin(glowOf(image, pointSize));
        } else if (item.animation == TextAnimation::glitch) {
            letter.red = atOrigin(gfx::Picture(tint(image, 1, 0, 0.2)));
            letter.cyan = atOrigin(gfx::Picture(tint(image, 0, 0.9, 1)));
        }
        glyphs.letters.push_back(std::move(letter));
    }
    return glyphs;
}

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

double easeOut(double value)
{
    return 1 - std::pow(1 - clamp01(value), 3);
}

/// One moment of an animation. Each style loops with its own period.
class Animation {
public:
    Animation(const Glyphs& glyphs, double time)
        : m_glyphs(glyphs)
        , m_height(glyphs.height)
        , m_time(time)
    {
    }

    gfx::Picture draw(const TextItem& item)
    {
        switch (item.animation) {
        case TextAnimation::none: still(count()); break;
        case TextAnimation::reveal: reveal(cycle(7)); break;
        case TextAnimation::typewriter: typewriter(cycle(8), colorOf(item)); break;
        case TextAnimation::wave: wave(); break;
        case TextAnimation::neon: neon(cycle(5.3)); break;
        case TextAnimation::glitch: glitch(cycle(2.6)); break;
        case TextAnimation::cinema: cinema(cycle(9)); break;
        case TextAnimation::punch: punch(cycle(7)); break;
        }
        return m_picture;
    }

private:
    struct Pose {
        double x = 0;
        double rise = 0;
        double scale = 1;
        double alpha = 1;
    };

    int count() const { return static_cast<int>(m_glyphs.letters.size()); }
    const Letter& letter(int index) const { return m_glyphs.letters[index]; }
    double cycle(double period) const { return std::fmod(m_time, period); }
    qint64 tick(double rate) const { return static_cast<qint64>(std::floor(m_time * rate)); }

    void place(const gfx::Picture& image, const Pose& pose)
    {
        if (pose.alpha > 0.01)
            m_picture.add(
                image.scaledAbout(image.extent().center(), pose.scale).translated({pose.x, -pose.rise}).faded(pose.alpha));
    }

    void still(int letters)
    {
        for (int i = 0; i < letters; ++i)
            place(letter(i).image, {letter(i).x});
    }

    void reveal(double t)
    {
        for (int i = 0; i < count(); ++i) {
            const double in = easeOut((t - 0.045 * i) / 0.55);
            const double out = easeOut(2 * (t - 5.6 - 0.02 * i));
            place(letter(i).image, {.x = letter(i).x, .rise = m_height * (0.7 * out - 0.9 * (1 - in)), .alpha = in * (1 - out)});
        }
    }

    void typewriter(double t, const QColor& color)
    {
        const int typed = std::clamp(static_cast<int>(t / 0.09), 0, count());
        const int shown = std::max(typed - (t > 6.8 ? static_cast<int>((t - 6.8) / 0.03) : 0), 0);
        still(shown);
        if (tick(2.2) % 2 != 0 && shown == typed)
            return;
        const double caret = shown < count() ? letter(shown).x : m_glyphs.width;
        m_picture.add({color, {caret + 0.04 * m_height, 0.08 * m_height, std::max(0.07 * m_height, 2.0), 0.84 * m_height}});
    }

    void wave()
    {
        for (int i = 0; i < count(); ++i) {
            const double swing = std::sin(3.2 * m_time - 0.45 * i);
            place(letter(i).image, {.x = letter(i).x, .rise = 0.16 * m_height * swing, .scale = 1 + 0.06 * std::max(swing, 0.0)});
        }
    }

    void neon(double t)
    {
        const bool flickers = t > 4.9 && tick(30) % 3 == 0;
        const double glow = flickers ? 0.15 : 0.6 + 0.4 * std::sin(2.4 * m_time);
        for (int i = 0; i < count(); ++i) {
            place(letter(i).glow, {.x = letter(i).x, .alpha = glow});
            place(letter(i).image, {.x = letter(i).x, .alpha = flickers && i % 4 == 1 ? 0.35 : 1});
        }
    }

    void glitch(double t)
    {
        if (t >= 0.35) {
            still(count());
            return;
        }
        const double reach = 0.08 * m_height;
        // The same all through a twenty-fourth of a second, whatever the frame rate.
        const auto jitter = [&](qint64 seed) {
            return (static_cast<double>(((seed * 19349663) ^ (tick(24) * 73856093)) % 1000) / 1000 - 0.5) * reach;
        };
        for (int i = 0; i < count(); ++i) {
            const double x = letter(i).x;
            place(letter(i).red, {.x = x + jitter(i + 7) - reach, .rise = jitter(i), .alpha = 0.75});
            place(letter(i).cyan, {.x = x + reach, .rise = jitter(i + 3), .alpha = 0.75});
            place(letter(i).image, {.x = x + 0.6 * jitter(i + 11)});
        }
    }

    void cinema(double t)
    {
        const double in = easeOut(t / 1.6);
        const double alpha = in * (1 - easeOut((t - 8.3) / 0.6));
        const double spread = 1 + 0.006 * t + 0.35 * (1 - in);
        const double middle = m_glyphs.width / 2;
        for (const Letter& each : m_glyphs.letters)
            place(each.image, {.x = middle + (each.x - middle) * spread, .scale = 1.25 - 0.25 * in + 0.008 * t, .alpha = alpha});
    }

    void punch(double t)
    {
        constexpr double overshoot = 1.70158;
        const double remaining = std::pow(1 - clamp01(2 * (t - 6.2)), 3);
        double sinceWord = t;
        for (const Letter& each : m_glyphs.letters) {
            if (each.character == " ") {
                sinceWord -= 0.28;
                continue;
            }
            const double v = clamp01(sinceWord / 0.35) - 1;
            const double pop = 1 + (overshoot + 1) * v * v * v + overshoot * v * v;
            place(each.image, {.x = each.x, .scale = 0.2 + 0.8 * pop, .alpha = clamp01(sinceWord / 0.12) * remaining});
        }
    }

    const Glyphs& m_glyphs;
    const double m_height;
    const double m_time;
    gfx::Picture m_picture;
};

} // namespace

AnimatedTextRenderer::Line AnimatedTextRenderer::image(const TextItem& item, double canvasHeight, double time)
{
    const QString key = cacheKey(item.text, item.size, item.bold, item.colorHex, rawValue(item.animation), canvasHeight);
    const Glyphs& glyphs = m_cache.get(key, [&] { return layOut(item, canvasHeight); });
    if (glyphs.letters.empty())
        return {};

    const QRectF box(0, 0, glyphs.width, glyphs.height);
    const auto grown = [&](double across, double down) { return box + QMarginsF(across, down, across, down) * box.height(); };
    gfx::Picture picture = Animation(glyphs, time).draw(item).cropped(grown(0.6, 0.6));
    if (item.background)
        picture = picture.over({QColor::fromRgbF(0, 0, 0, 0.55F), grown(0.35, 0.2)});
    return {picture, box.size()};
}

} // namespace vellmore

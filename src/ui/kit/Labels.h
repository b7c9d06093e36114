// Views that only show something. Main thread only.
#pragma once

#include "ui/kit/View.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace vellmore::ui {

/// Plain text, wrapping when it must.
View Text(Value<QString> text);
/// Small muted text: a heading inside a panel, or an explanation.
View Caption(Value<QString> text);
/// Text that can be selected and copied.
View SelectableText(Value<QString> text);

struct TextSpan {
    QString text;
    std::optional<Color> color = {};
    Weight weight = Weight::regular;
    bool operator==(const TextSpan&) const = default;
};
/// Selectable text in several styles. The spans are plain text.
View StyledText(Value<std::vector<TextSpan>> spans);

/// An icon of resources/symbols.tsv, in the size and colour of the text around it.
View Symbol(Value<QString> name);
/// A symbol followed by a text.
View Label(Value<QString> symbol, Value<QString> text);
View Dot(Value<Color> color, int diameter = 8);
/// A count or a short word on a capsule.
View Badge(Value<QString> text, Value<Color> fill, Value<Color> lettering = Theme::white);
/// A plain surface that stretches both ways unless it is given a size.
View Rectangle(Value<Color> color, double radius = 0);
/// A picture scaled into the size that the view is given, clipped to its `radius`.
View Image(Value<QImage> image, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
/// A thin bar filled from the left to a fraction of 0…1: a level or a progress. See `tint`.
View ProgressBar(Value<double> fraction);
/// Work of unknown length.
View Spinner();

using Painting = std::function<void(QPainter&, const QRectF&)>;
/// Free drawing; repainted when any state that `paint` read changes. Stretches unless it is given a size.
View Canvas(Painting paint);

} // namespace vellmore::ui

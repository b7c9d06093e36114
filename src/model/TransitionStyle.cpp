#include "model/TransitionStyle.h"

#include "base/Text.h"

namespace vellmore {

QString label(TransitionStyle style)
{
    return L(entryOf(style, std::array{"Coupe", "Fondu", "Fondu au noir", "Glissement", "Balayage", "Zoom", "Vidéo (stinger)"}));
}

QString symbol(TransitionStyle style)
{
    return entryOf(style,
        std::array{"scissors", "circle.lefthalf.filled", "moon.fill", "arrow.left.square", "rectangle.righthalf.inset.filled",
            "plus.magnifyingglass", "film.stack"});
}

} // namespace vellmore

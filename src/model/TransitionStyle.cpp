#include "model/TransitionStyle.h"

#include "base/Text.h"

namespace vellmore {

QString label(TransitionStyle style)
{
    return L(factsOf(style).label);
}

QString symbol(TransitionStyle style)
{
    return factsOf(style).symbol;
}

} // namespace vellmore

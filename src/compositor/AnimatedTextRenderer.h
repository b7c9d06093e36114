// Animated scene texts. A text is cut into letter pictures once; each picture of the animation only moves, scales and
// fades them, and depends on nothing but the item and the time. Render thread.
#pragma once

#include "compositor/Cache.h"
#include "model/SceneElements.h"

namespace vellmore {

class AnimatedTextRenderer {
public:
    struct Line {
        /// The line's box starts at the origin; moving letters and the plate reach up to 0.6 heights beyond it.
        gfx::Picture picture;
        QSizeF size;
    };

    struct Letter {
        QString character;
        double x = 0;
        // Each of these has the corner of the letter's box at the origin.
        gfx::Picture image;
        gfx::Picture glow; ///< For the neon style only.
        gfx::Picture red; ///< For the glitch style only,
        gfx::Picture cyan; ///< like this one.
    };
    struct Glyphs {
        std::vector<Letter> letters;
        double width = 0;
        double height = 0;
    };

    Line image(const TextItem& item, double canvasHeight, double time);

private:
    Cache<Glyphs> m_cache{41};
};

} // namespace vellmore

// The colour changes of a camera look (exposure, contrast, saturation, table and key), folded into one cube.
// A value: any thread.
#pragma once

#include "compositor/CubeLUT.h"
#include "model/CameraLook.h"

#include <memory>

namespace vellmore {

struct Grade {
    struct Key {
        bool blue = false;
        /// Whole percents, so that a trembling slider does not make a new cube at every picture.
        int percent = 0;

        /// How much of a colour is left: 0 for the backdrop.
        float alpha(const gfx::Rgba& color) const;
        bool operator==(const Key&) const = default;
    };

    float exposure = 0;
    float contrast = 1;
    float saturation = 1;
    std::shared_ptr<const CubeLUT> lut{};
    float lutStrength = 0;
    std::optional<Key> key{};

    /// `lut` is the look's table, if it has been read.
    static Grade of(const CameraLook& look, std::shared_ptr<const CubeLUT> lut);
    /// Takes a few milliseconds. Null when no colour changes.
    std::shared_ptr<const gfx::ColorCube> cube() const;

    bool operator==(const Grade&) const = default;
};

} // namespace vellmore

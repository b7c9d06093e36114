// The image settings of one camera, and the colour tables it can use. Plain values: any thread.
#pragma once

#include "model/Enums.h"

#include <vector>

namespace vellmore {

enum class CameraBackground { none, blur, remove };
constexpr auto caseNames(CameraBackground)
{
    return std::array{"none", "blur", "remove"};
}

QString frenchLabel(CameraBackground background);
QString label(CameraBackground background);

struct CameraLook {
    double exposure = 0;
    double contrast = 1;
    double saturation = 1;
    bool mirror = false;
    bool keyEnabled = false;
    bool keyBlue = false; // The backdrop is blue rather than green.
    double keyStrength = 0.5;
    CameraBackground background = CameraBackground::none;
    std::optional<QString> lutFile{}; // The `file` of a LUTEntry.
    std::optional<QString> lutName{};
    double lutStrength = 1;
    double smoothing = 0;

    bool isTransparent() const { return keyEnabled || background == CameraBackground::remove; }
    bool operator==(const CameraLook&) const = default;
};

struct LUTEntry {
    // `builtinPrefix` and a file of the "LUTs" resource folder, or a file of the user's LUT folder.
    QString file{};
    QString name{};

    static constexpr QLatin1String builtinPrefix{"builtin:"};

    // The tables shipped with the application, listed once.
    static const std::vector<LUTEntry>& builtins();
    static std::vector<LUTEntry> builtinsIn(const QString& folder);
    // Built-in tables once had accents in their file names: gives the name they have now.
    static QString currentFile(const QString& file);

    bool operator==(const LUTEntry&) const = default;
};

} // namespace vellmore

// A tool of the build: writes the built-in ".cube" tables into the folder it is given. A look is a few numbers.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iomanip>

namespace {

using Color = std::array<double, 3>;

struct Look {
    const char* name;
    double saturation;
    double curve; // How far the tones follow an S-curve; negative flattens them.
    Color shadowTint;
    Color highlightTint;
};

constexpr int tableSize = 33;
constexpr Look looks[] = {
    {"Chaud", 1.08, 0.15, {0.02, 0, -0.02}, {0.06, 0.01, -0.08}},
    {"Froid", 0.92, 0.2, {-0.02, 0.005, 0.05}, {-0.06, 0, 0.05}},
    {"Neon", 1.35, 0.45, {0, -0.04, 0.2}, {0.1, -0.06, 0.08}},
    {"Noir Cinema", 0, 0.75, {-0.005, 0, 0.012}, {0.01, 0.005, -0.01}},
    {"Vintage", 0.68, -0.1, {0.09, 0.07, 0.06}, {0, -0.04, -0.13}},
};

Color graded(const Look& look, Color color)
{
    const double luma = 0.2126 * color[0] + 0.7152 * color[1] + 0.0722 * color[2];
    for (size_t c = 0; c < color.size(); ++c) {
        double value = std::clamp(luma + (color[c] - luma) * look.saturation, 0.0, 1.0);
        value += (value * value * (3 - 2 * value) - value) * look.curve;
        color[c] = std::clamp(value + look.shadowTint[c] * (1 - luma) + look.highlightTint[c] * luma, 0.0, 1.0);
    }
    return color;
}

bool write(const Look& look, const std::filesystem::path& folder)
{
    std::ofstream file(folder / (std::string(look.name) + ".cube"));
    file << "TITLE \"" << look.name << "\"\nLUT_3D_SIZE " << tableSize << '\n' << std::fixed << std::setprecision(4);
    const auto level = [](int index) { return index % tableSize / (tableSize - 1.0); };
    for (int entry = 0; entry < tableSize * tableSize * tableSize; ++entry) {
        const Color color = graded(look, {level(entry), level(entry / tableSize), level(entry / tableSize / tableSize)});
        file << color[0] << ' ' << color[1] << ' ' << color[2] << '\n';
    }
    return file.flush().good();
}

} // namespace

int main(int count, char** arguments)
{
    if (count != 2)
        return 2;
    std::filesystem::create_directories(arguments[1]);
    return std::ranges::all_of(looks, [&](const Look& look) { return write(look, arguments[1]); }) ? 0 : 1;
}

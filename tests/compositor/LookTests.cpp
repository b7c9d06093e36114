// Colour tables and the colour changes of a camera look.
#include "CompositorFixture.h"
#include "base/Files.h"
#include "compositor/Grade.h"

namespace vellmore::test {
namespace {

const QString invertingRows = "1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

TEST(CubeLUT, ReadsWhatGradersWriteAndRefusesTheRest)
{
    // With the red of the first entry, when the table is accepted.
    const std::pair<QString, std::optional<float>> cases[] = {
        {"LUT_3D_SIZE 2\n" + invertingRows, 1},
        {"# note\r\n\r\nTITLE \"1 2 3\"\r\n  lut_3d_size\t2 \r\n1 2 3 4\r\n" + QString(invertingRows).replace("\n", "\r\n"), 1},
        {"LUT_3D_SIZE 9\u2028" + invertingRows + "LUT_3D_SIZE 2", 1},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN -2 0 0\nDOMAIN_MAX 2 2 2\n" + invertingRows, 0.75},
        {"LUT_3D_SIZE 2\nDOMAIN_MAX 2 2\n" + invertingRows + "DOMAIN_MAX 2 2 2", 1},
        {"LUT_3D_SIZE 2\nDOMAIN_MAX 0 0 0\n" + invertingRows, 10000},
        {"LUT_3D_SIZE 2 # two\n" + invertingRows, {}},
        {"LUT_3D_SIZE 2\n" + invertingRows.chopped(6), {}},
        {"LUT_3D_SIZE 2\n-inf 0 0\n" + invertingRows.chopped(6), {}},
        {"LUT_3D_SIZE 1\n0 0 0", {}},
        {"LUT_3D_SIZE 4194304\n", {}},
        {"LUT_3D_SIZE 1073741826\n" + invertingRows, {}},
        {"LUT_3D_SIZE", {}},
    };
    for (const auto& [text, firstRed] : cases) {
        const auto table = CubeLUT::parse(text);
        ASSERT_EQ(table.has_value(), firstRed.has_value()) << text;
        if (table) {
            EXPECT_FLOAT_EQ(table->entries.front().red, *firstRed) << text;
        }
    }
}

TEST(CubeLUT, EveryBuiltInTableLoadsAlsoByItsFormerName)
{
    QStringList names;
    for (const LUTEntry& entry : LUTEntry::builtins()) {
        EXPECT_TRUE(CubeLUT::read(CubeLUT::locate(entry.file))) << entry.file;
        names << entry.name;
    }
    EXPECT_TRUE(names.contains("Néon"));
    const gfx::Rgba grey = CubeLUT::read(CubeLUT::locate("builtin:Noir Cinéma.cube")).value().lookUp({0.2F, 0.8F, 0.1F});
    EXPECT_NEAR(grey.red, grey.green, 0.02);
}

TEST(Key, RemovesTheBackdropHueAndSparesDarkOrGreyColours)
{
    const std::tuple<Grade::Key, int, int, int, double> cases[] = {{{false, 50}, 0, 63, 0, 0}, {{false, 50}, 30, 63, 30, 0},
        {{false, 50}, 0, 63, 40, 0.62}, {{false, 50}, 9, 10, 9, 1}, {{false, 50}, 0, 9, 0, 1}, {{false, 50}, 0, 0, 63, 1},
        {{true, 0}, 0, 0, 63, 0}, {{true, 0}, 6, 0, 63, 0.57}, {{true, 0}, 12, 0, 63, 1}};
    for (const auto& [key, r, g, b, alpha] : cases)
        EXPECT_NEAR(key.alpha({r / 63.0F, g / 63.0F, b / 63.0F}), alpha, 0.01) << r << ' ' << g << ' ' << b;
    EXPECT_EQ(Grade::of({.keyEnabled = true, .keyStrength = 0.504}, {}), Grade::of({.keyEnabled = true}, {}));
}

class Look : public CompositorFixture {
protected:
    Frame seen(QRgb color, const CameraLook& look)
    {
        scene.showCamera = true;
        inputs.camera = plain(color);
        compositor.setLooks(look, {}, {});
        return drawn();
    }
};

TEST_F(Look, ChangesColoursInOrderWithTheKeyLast)
{
    const std::tuple<CameraLook, QRgb, QRgb> cases[] = {
        {{.exposure = 1}, qRgb(100, 0, 255), qRgb(138, 0, 255)},
        {{.contrast = 2}, qRgb(96, 128, 160), qRgb(64, 128, 192)},
        {{.saturation = 0}, green, qRgb(182, 182, 182)},
        {{.keyEnabled = true}, qRgb(40, 200, 60), background},
        {{.keyEnabled = true}, qRgb(224, 172, 140), qRgb(224, 172, 140)},
        {{.keyEnabled = true, .keyBlue = true}, qRgb(20, 70, 220), background},
        {{.saturation = 0, .keyEnabled = true}, green, qRgb(182, 182, 182)},
        {{.lutFile = "missing.cube"}, red, red},
    };
    for (const auto& [look, camera, expected] : cases)
        EXPECT_TRUE(shows(seen(camera, look), 900, 500, expected, 2));
}

TEST_F(Look, ATableIsPickedUpWhenItsFileBecomesValidAndMixedByItsStrength)
{
    const QString path = safeFile(AppPaths::luts(), "mine.cube");
    const auto graded = [&](double strength) {
        return seen(qRgb(255, 55, 0), {.lutFile = "../mine.cube", .lutStrength = strength});
    };
    ASSERT_FALSE(writeFileAtomically(path, "# \xFF\nLUT_3D_SIZE 2\n" + invertingRows.toUtf8()));
    EXPECT_FALSE(CubeLUT::read(path)) << "not UTF-8";
    EXPECT_TRUE(shows(graded(1), 0, 0, qRgb(255, 55, 0), 0));

    ASSERT_FALSE(writeFileAtomically(path, "LUT_3D_SIZE 2\n" + invertingRows.toUtf8()));
    ASSERT_TRUE(waitUntil([&] { return bool(shows(graded(1.5), 0, 0, qRgb(0, 200, 255), 1)); }));
    EXPECT_TRUE(shows(graded(0.25), 0, 0, qRgb(191, 91, 64), 1));
    EXPECT_TRUE(shows(graded(0), 0, 0, qRgb(255, 55, 0), 0));
}

} // namespace
} // namespace vellmore::test

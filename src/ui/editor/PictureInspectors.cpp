// The inspectors of the live pictures: what part of a source is shown, and how a camera looks. Main thread only.
#include "ui/editor/EditedFormat.h"
#include "ui/editor/ElementViews.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {

namespace {

/// An extent from which a crop counts as whole.
constexpr double nearlyWhole = 0.999;
constexpr double largestZoom = 4;

View group(const Views& controls)
{
    return WrapStack(14, 8, controls).font(11);
}

View groupTitle(const char* symbol, Value<QString> title)
{
    return Label(symbol, std::move(title)).font(12).lines(1);
}

View slider(const char* title, const Binding<double>& value, double minimum, double maximum, int width = 80)
{
    return Row(6, {Text(title).color(Theme::muted), Slider(value, minimum, maximum).mini().width(width).name(title)});
}

View showAllButton(const Binding<FrameBox>& crop, Value<bool> isCropped)
{
    return Button("Tout afficher", [=] { crop.set(FrameBox::full()); }).small().enabled(std::move(isCropped));
}

/// The two margins of one axis. Moving one leaves the other where it is.
View marginSliders(
    const char* leading, const char* trailing, const Binding<FrameBox>& crop, double FrameBox::*origin, double FrameBox::*extent)
{
    constexpr double widestMargin = 0.45;
    const auto trailingMargin = [=] { return 1 - crop().*origin - crop().*extent; };
    const auto setMargins = [=](double before, double after) {
        constexpr double smallestExtent = 0.1;
        FrameBox box = crop();
        box.*origin = before;
        box.*extent = std::max(1 - before - after, smallestExtent);
        crop.set(box);
    };
    return Group({
        slider(leading, {crop.field(origin), [=](double margin) { setMargins(margin, trailingMargin()); }}, 0, widestMargin),
        slider(trailing, {trailingMargin, [=](double margin) { setMargins(crop().*origin, margin); }}, 0, widestMargin),
    });
}

struct Framing {
    double zoom = 1;
    double across = 0.5;
    double down = 0.5;
};

Framing framingOf(const FrameBox& crop)
{
    const auto position = [](double origin, double extent) { return extent < nearlyWhole ? origin / (1 - extent) : 0.5; };
    return {1 / std::max(crop.width, 1 / largestZoom), position(crop.x, crop.width), position(crop.y, crop.height)};
}

FrameBox framed(const FrameBox& crop, const Framing& framing)
{
    const double aspect = crop.width > 0 ? crop.height / crop.width : 1;
    const double width = 1 / std::clamp(framing.zoom, 1.0, largestZoom);
    const double height = std::min(aspect * width, 1.0);
    return {(1 - width) * std::clamp(framing.across, 0.0, 1.0), (1 - height) * std::clamp(framing.down, 0.0, 1.0), width, height};
}

View imageGroup(const Binding<CameraLook>& look)
{
    const auto reset = [=] {
        CameraLook neutral = look();
        neutral.exposure = 0;
        neutral.contrast = 1;
        neutral.saturation = 1;
        look.set(neutral);
    };
    View smoothing = Row(6,
        {
            slider("Lissage visage", asPercent(look.field(&CameraLook::smoothing)), 0, 100, 110),
            Text([=] { return formatText("%d %%", percent(look().smoothing)); }).monospaced().width(38).align(Qt::AlignRight),
        });
    return group({
        groupTitle("camera.filters", "Image (toutes les scènes)"),
        slider("Lumière", look.field(&CameraLook::exposure), -1.5, 2.5),
        slider("Contraste", look.field(&CameraLook::contrast), 0.6, 1.6),
        slider("Couleurs", look.field(&CameraLook::saturation), 0, 2),
        smoothing.help("Adoucit la peau du visage, sans flouter les yeux, la barbe ni le décor"),
        Checkbox("Miroir", look.field(&CameraLook::mirror)),
        Button("Réinitialiser", reset).small(),
    });
}

View lutControls(const Binding<CameraLook>& look)
{
    const auto remove = [=] {
        CameraLook plain = look();
        plain.lutFile.reset();
        plain.lutName.reset();
        look.set(plain);
    };
    return Group({
        Text([=] { return look().lutName.value_or(QString()); }).lines(1).maxWidth(140),
        slider("Intensité", look.field(&CameraLook::lutStrength), 0, 1),
        Button("Retirer", remove).small(),
    });
}

View backgroundGroup(const Binding<CameraLook>& look, const Action& importLUT)
{
    const auto backgrounds = choicesOf(allCases<CameraBackground>(), [](CameraBackground kind) { return label(kind); });
    return group({
        groupTitle("person.crop.rectangle", "Fond"),
        Segmented(look.field(&CameraLook::background), backgrounds)
            .width(220)
            .help("Supprimé : tu es découpé sans fond vert (détection de silhouette). Flou : arrière-plan flouté."),
        Divider(),
        groupTitle("camera.filters", "LUT"),
        When([=] { return look().lutName.has_value(); }, [=] { return lutControls(look); },
            [=] { return Button("Importer un fichier .cube…", importLUT).small(); }),
    });
}

View chromaKeyGroup(const Binding<CameraLook>& look)
{
    const Binding<bool> keyEnabled = look.field(&CameraLook::keyEnabled);
    return group({
        Checkbox("Fond vert / bleu", keyEnabled),
        When(keyEnabled,
            [=] {
                return Group({
                    Segmented(look.field(&CameraLook::keyBlue), Choices<bool>{{false, L("Vert")}, {true, L("Bleu")}}).width(110),
                    slider("Force", look.field(&CameraLook::keyStrength), 0, 1),
                    Text("Augmente la force si des restes de couleur apparaissent autour de toi.").color(Theme::faint),
                });
            }),
    });
}

} // namespace

View CropControls(Value<QString> title, const Binding<FrameBox>& crop)
{
    return group({
        groupTitle("crop", std::move(title)),
        marginSliders("Gauche", "Droite", crop, &FrameBox::x, &FrameBox::width),
        marginSliders("Haut", "Bas", crop, &FrameBox::y, &FrameBox::height),
        showAllButton(crop, [=] { return crop() != FrameBox::full(); }),
    });
}

View FramingControls(Value<QString> title, const Binding<FrameBox>& crop)
{
    constexpr int width = 90;
    const Binding<Framing> framing{
        [=] { return framingOf(crop()); }, [=](const Framing& wanted) { crop.set(framed(crop(), wanted)); }};
    const auto isNarrowed = [=] { return crop().width < nearlyWhole; };
    const auto isLowered = [=] { return crop().height < nearlyWhole; };
    return group({
        groupTitle("viewfinder", std::move(title)),
        slider("Zoom", framing.field(&Framing::zoom), 1, largestZoom, width),
        slider("Gauche ↔ droite", framing.field(&Framing::across), 0, 1, width).enabled(isNarrowed),
        slider("Haut ↕ bas", framing.field(&Framing::down), 0, 1, width).enabled(isLowered),
        showAllButton(crop, [=] { return isNarrowed() || isLowered(); }),
    });
}

View CameraControls(StudioEngine& engine, int slot)
{
    struct Camera {
        const char* title;
        FrameBox SceneFormat::*crop;
        CameraLook AppSettings::*look;
    };
    static constexpr Camera cameras[] = {
        {"Caméra", &SceneFormat::cameraCrop, &AppSettings::cameraLook},
        {"Caméra 2", &SceneFormat::camera2Crop, &AppSettings::camera2Look},
        {"Caméra 3", &SceneFormat::camera3Crop, &AppSettings::camera3Look},
    };
    const Camera& camera = cameras[slot];
    const Binding<CameraLook> look = setting(engine, camera.look);
    return Column(8,
        {
            CropControls(L("Recadrer %@", L(camera.title).toLower()), edited(engine, camera.crop)),
            imageGroup(look),
            backgroundGroup(look, [=, &engine] { engine.importLUT(slot); }),
            chromaKeyGroup(look),
        });
}

} // namespace vellmore::ui

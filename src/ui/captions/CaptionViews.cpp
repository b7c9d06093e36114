#include "ui/captions/CaptionViews.h"

#include "captions/CaptionTranslator.h"
#include "engine/StudioEngine.h"
#include "model/ColorHex.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr double smallestSize = 0.03;
constexpr double largestSize = 0.1;

struct NamedColor {
    const char* hex;
    const char* name;
};
constexpr NamedColor colors[] = {
    {"#FFD60A", "Jaune"}, {"#5AC8FA", "Bleu"}, {"#FFFFFF", "Blanc"}, {"#5DCAA5", "Vert"}, {"#FF6B9A", "Rose"}};

Choices<QString> spokenLanguages()
{
    return {{"fr-FR", L("Français")}, {"fr-BE", L("Français (Belgique)")}, {"en-US", L("English")}};
}

Choices<QString> translationTargets()
{
    return {{"", L("Pas de traduction")}, {"en", L("English")}, {"es", L("Español")}, {"de", L("Deutsch")}, {"it", L("Italiano")},
        {"pt", L("Português")}, {"nl", L("Nederlands")}, {"fr", L("Français")}, {"ar", L("العربية")}};
}

template <class Field>
Binding<Field> captionSetting(StudioEngine& engine, Field CaptionSettings::*member)
{
    return setting(engine, &AppSettings::captions).field(member);
}

Binding<bool> trackSwitch(StudioEngine& engine, int track)
{
    return captionSetting(engine, track == 1 ? &CaptionSettings::track1 : &CaptionSettings::track2);
}

Color colorOf(const QString& hex)
{
    return Color::from(colorFromHex(hex).value_or(Qt::yellow));
}

Color trackColor(const StudioEngine& engine, int track)
{
    return colorOf(engine.settings().captions.color(track));
}

bool capturesMusicProgram(const StudioEngine& engine)
{
    return engine.settings().audioSource == logicAudioSource;
}

View Note(Value<QString> text, Color color = Theme::faint)
{
    return Text(std::move(text)).font(11).color(color);
}

View LabelledPicker(const char* title, const Binding<QString>& selection, const Choices<QString>& choices)
{
    return Row(8, {Text(title).fixedWidth(), Picker(selection, choices).name(title).fillWidth()});
}

View LanguagePicker(StudioEngine& engine)
{
    return LabelledPicker("Langue", captionSetting(engine, &CaptionSettings::language), spokenLanguages());
}

View SizeSlider(StudioEngine& engine)
{
    return Slider(captionSetting(engine, &CaptionSettings::size), smallestSize, largestSize).name("Taille");
}

// The ring is part of each swatch, so the room for it comes out of the spacing.
View Swatches(StudioEngine& engine, int track, int diameter, int ringGap, int spacing)
{
    constexpr int ringWidth = 2;
    const int side = diameter + 2 * ringGap + ringWidth;
    const auto colorHex = captionSetting(engine, track == 1 ? &CaptionSettings::track1Color : &CaptionSettings::track2Color);
    const auto swatch = [=](const NamedColor& color) {
        const auto ring = [=] { return colorHex() == color.hex ? Theme::text : Theme::clear; };
        return PlainButton(Dot(colorOf(color.hex), diameter), [=] { colorHex.set(color.hex); })
            .size(side, side)
            .radius(side / 2.0)
            .border(ring, ringWidth)
            .help(color.name);
    };
    return Row(diameter + spacing - side, {Each(colors, swatch)});
}

View ModelDownload(StudioEngine& engine)
{
    const auto fraction = [&engine] { return engine.speechModelProgress().value_or(0); };
    return When([&engine] { return engine.speechModelProgress().has_value(); },
        [=] {
            return Column(4,
                {Caption([=] {
                     return L("Téléchargement de la reconnaissance vocale : %@ %%", percent(fraction()));
                 }).steadyDigits(),
                    ProgressBar(fraction)});
        });
}

View LiveLine(StudioEngine& engine, int track)
{
    const auto heard = [&engine, track] { return track == 1 ? engine.captionText1() : engine.captionText2(); };
    const auto line = [=, &engine] {
        if (!heard().isEmpty())
            return heard();
        return engine.settings().captions.enabled(track) ? L("Parle, les mots s'affichent ici et sur l'image…") : L("—");
    };
    return Text(line).font(12, Weight::semibold).color([=, &engine] {
        return heard().isEmpty() ? Theme::faint : trackColor(engine, track);
    });
}

View SourceNote(StudioEngine& engine, int track)
{
    return Group({
        When([=, &engine] { return track == 2 && !engine.settings().micSource; },
            [] { return Note("Choisis d'abord un micro sur cette piste.", Theme::warn); }),
        When([=, &engine] { return track == 1 && capturesMusicProgram(engine); },
            [] {
                return Note(L("Piste %@ : avec la prod derrière, la voix est moins bien reconnue qu'avec un micro en direct.",
                    AudioCapture::dawName()));
            }),
    });
}

View TrackPanel(StudioEngine& engine, int track)
{
    const QString title = L("Sous-titres de la piste %@", track);
    return Column(12,
        {
            Row(8, {Text(title).font(13, Weight::medium), Spacer(), Switch(trackSwitch(engine, track)).name(title)}),
            Row(4, {Caption("Couleur"), Swatches(engine, track, 18, 3, 8)}),
            When([&engine] { return !engine.speechModelProgress(); }, [=, &engine] { return LiveLine(engine, track); }),
            ModelDownload(engine),
            SourceNote(engine, track),
            Divider(),
            Caption("Pour tous les sous-titres").weight(Weight::medium),
            LanguagePicker(engine),
            CaptionCorrectionSettings(engine),
            Column(4, {Caption("Taille"), SizeSlider(engine)}),
            Note("Avec les deux pistes activées, les deux sous-titres s'empilent : piste 1 au-dessus, piste 2 en dessous. "
                 "Pour les placer, glisse le cadre « Sous-titres » dans l'aperçu."),
        })
        .padding(16)
        .width(320);
}

View TrackRow(StudioEngine& engine, int track, Value<QString> name)
{
    return Row(6, {Checkbox(std::move(name), trackSwitch(engine, track)), Swatches(engine, track, 14, 2, 6)});
}

// Edits a copy, stored on Return and on leaving the screen. A copy that was not edited follows the settings and is never
// written back, since the same words may have been changed in another block meanwhile.
View VocabularyField(StudioEngine& engine)
{
    const Binding<QString> stored = captionSetting(engine, &CaptionSettings::vocabulary);
    const State<std::optional<QString>> edited;
    const Binding<QString> words{[=] { return edited().value_or(stored()); }, [=](const QString& text) { edited.set(text); }};
    const auto store = [=] {
        stored.set(words());
        edited.set(std::nullopt);
    };
    return TextField("Vellmore, frérot, …", words).name("Tes mots").onSubmit(store).onDisappear([=] {
        if (edited() && *edited() != stored())
            store();
        edited.set(std::nullopt);
    });
}

} // namespace

View TrackCaptionButton(StudioEngine& engine, int track)
{
    const State<bool> open(false);
    const Binding<bool> on = trackSwitch(engine, track);
    return PlainButton(
        Label([=] { return QString(on() ? "captions.bubble.fill" : "captions.bubble"); }, "Sous-titres"), [=] { open.toggle(); })
        .font(11)
        .color([=, &engine] { return on() ? trackColor(engine, track) : Theme::muted; })
        .help("Sous-titres en direct de ce qui est dit sur cette piste")
        .popover(open, [=, &engine] { return TrackPanel(engine, track); });
}

View CaptionInspector(StudioEngine& engine)
{
    const auto firstName = [&engine] {
        return capturesMusicProgram(engine) ? L("Piste 1 · %@", AudioCapture::dawName()) : L("Piste 1");
    };
    const View tracks = Column(8,
        {
            Text("Sous-titres en direct").font(12, Weight::medium),
            TrackRow(engine, 1, firstName),
            TrackRow(engine, 2, "Piste 2 · Micro"),
            ModelDownload(engine),
        })
                            .fixedWidth();
    const View shared = Column(8,
        {
            Row(8, {Caption("Taille"), SizeSlider(engine).width(140)}),
            LanguagePicker(engine).width(220),
            CaptionCorrectionSettings(engine).width(300),
            Note("Glisse le cadre « Sous-titres » dans l'aperçu pour le monter ou le descendre."),
        });
    return WrapStack(18, 8, {tracks, shared}).align(Qt::AlignTop).font(12);
}

View CaptionCorrectionSettings(StudioEngine& engine)
{
    const bool isSupported = CaptionTranslator::isSupported();
    const Binding<QString> target = captionSetting(engine, &CaptionSettings::translateTo);
    const auto problem = [&engine] { return engine.translationProblem().value_or(""); };
    return Column(6,
        {
            LabelledPicker("Traduire en direct", target, translationTargets())
                .enabled(isSupported)
                .help(isSupported ? "Chaque phrase est traduite sur ton Mac (Apple) avant d'être affichée. La première fois, "
                                    "macOS propose de télécharger la langue."
                                  : "La traduction en direct demande macOS 15 ou plus récent."),
            When([=] { return !target().isEmpty(); },
                [&engine] {
                    return Checkbox(
                        "Afficher aussi la phrase d'origine", captionSetting(engine, &CaptionSettings::translateBoth));
                }),
            isSupported ? When([=] { return !problem().isEmpty(); }, [=] { return Note(problem, Theme::warn); })
                        : Note("Traduction en direct : disponible avec macOS 15 ou plus récent."),
            Checkbox("Corriger chaque phrase à la fin", captionSetting(engine, &CaptionSettings::correct))
                .help("Les mots s'écrivent en direct ; quand tu marques une pause, la phrase est corrigée (orthographe, "
                      "grammaire, tes mots) et reste affichée."),
            Caption("Tes mots (séparés par des virgules)"),
            VocabularyField(engine),
            Note("Noms, pseudos, argot : mieux reconnus, et corrigés s'ils sont mal entendus."),
        });
}

} // namespace vellmore::ui

// The inspectors of what the studio draws itself: texts, the scoreboard and the finger drawing. Main thread only.
#include "compositor/TextRenderer.h"
#include "model/ColorHex.h"
#include "ui/editor/EditedFormat.h"
#include "ui/editor/ElementViews.h"
#include "ui/kit/Kit.h"

#include <QWidget>

namespace vellmore::ui {

namespace {

// ---- Texts ----

View alignmentPicker(const Binding<TextItem>& item)
{
    const Binding<TextAlign> align{item.field(&TextItem::align), [=](TextAlign chosen) {
                                       TextItem text = item();
                                       text.align = chosen;
                                       text.x = column(chosen);
                                       item.set(text);
                                   }};
    const auto choice = [](TextAlign value, const char* name) { return Choice<TextAlign>{value, L(name), symbol(value)}; };
    return Segmented(align,
        Choices<TextAlign>{
            choice(TextAlign::left, "À gauche"), choice(TextAlign::center, "Au centre"), choice(TextAlign::right, "À droite")})
        .width(96)
        .help("À gauche, au centre ou à droite de l'écran ; le texte grandit à partir de là");
}

TextItem resizedAboutItsMiddle(TextItem text, double size, double canvasHeight)
{
    const double oldHeight = TextRenderer::measure(text, canvasHeight).height();
    text.size = size;
    const double growth = TextRenderer::measure(text, canvasHeight).height() - oldHeight;
    text.y = std::max(text.y - growth / (2 * canvasHeight), 0.0);
    return text;
}

View sizeSlider(StudioEngine& engine, const Binding<TextItem>& item)
{
    const Binding<double> size{
        item.field(&TextItem::size), [=, &engine](double chosen) {
            item.set(resizedAboutItsMiddle(item(), chosen, canvasSize(engine.settings().previewFormat).height()));
        }};
    const auto setDragging = [&engine, isDragging = std::make_shared<bool>(false)](bool dragging) {
        if (std::exchange(*isDragging, dragging) != dragging)
            dragging ? engine.beginDrag() : engine.endDrag();
    };
    // A hot key may close the inspector while the knob is held.
    return Slider(size, 0.015, 0.2).mini().width(90).name("Taille").help("Taille").onEditing(setDragging).onDisappear([=] {
        setDragging(false);
    });
}

template <class T>
View titledPicker(const char* title, const Binding<T>& selection, const Choices<T>& choices, int width)
{
    return Row(8, {Text(title).fixedWidth(), Picker(selection, choices).small().fillWidth().name(title)}).width(width);
}

View textControls(StudioEngine& engine, const Binding<TextItem>& item)
{
    const Binding<QColor> color{[=] { return colorFromHex(item().colorHex).value_or(Qt::white); },
        [hex = item.field(&TextItem::colorHex)](const QColor& chosen) { hex.set(hexString(chosen)); }};
    const auto animations = choicesOf(allCases<TextAnimation>(), [](TextAnimation animation) { return label(animation); });
    return Column(6,
        {
            TextField("Texte", item.field(&TextItem::text)),
            WrapStack(10, 8,
                {
                    ColorWell(color),
                    Checkbox("Gras", item.field(&TextItem::bold)),
                    Checkbox("Fond", item.field(&TextItem::background)),
                    alignmentPicker(item),
                    sizeSlider(engine, item),
                    titledPicker("Animation", item.field(&TextItem::animation), animations, 220)
                        .help("Animation des lettres, en boucle tant que la scène est à l'écran"),
                })
                .font(11),
        })
        .maxWidth(600);
}

// ---- The scoreboard ----

constexpr const char* teamColors[] = {
    "#2F6BFF", "#E5243B", "#FFFFFF", "#111111", "#FFD60A", "#12B76A", "#7C3AED", "#FF7A00", "#00C2FF", "#E91E8C"};

View teamColorMenu(const Binding<QString>& color)
{
    const auto shown = [=] { return Color::from(colorFromHex(color()).value_or(QColor(10, 132, 255))); };
    View swatch = Rectangle(shown, 3).border(Theme::white.opacity(0.15)).size(14, 14);
    return MenuButton(swatch,
        [=](Menu& menu) {
            menu.picker(color, choicesOf(QStringList(std::begin(teamColors), std::end(teamColors)), std::identity()));
        })
        .size(22, 22)
        .help("Couleur de l'équipe");
}

View player(StudioEngine& engine, const Binding<MatchSettings>& match, bool home)
{
    const Value<int> score = match.field(home ? &MatchSettings::homeScore : &MatchSettings::awayScore);
    const auto step = [=, &engine](const char* symbol, const char* name, int change) {
        return Button(symbol, QString(), [=, &engine] { engine.changeScore(home, change); }).name(name);
    };
    return Row(6,
        {
            teamColorMenu(match.field(home ? &MatchSettings::homeColor : &MatchSettings::awayColor)),
            TextField(home ? "Joueur 1" : "Joueur 2", match.field(home ? &MatchSettings::home : &MatchSettings::away)).width(150),
            step("minus", "Retirer un point", -1).enabled([=] { return score() != 0; }),
            Text([=] { return QString::number(score()); })
                .font(15, Weight::bold)
                .steadyDigits()
                .lines(1)
                .minWidth(28)
                .align(Qt::AlignHCenter),
            step("plus", "Ajouter un point", 1),
        })
        .small();
}

View matchCommands(const Binding<MatchSettings>& match)
{
    const auto resetScore = [=] {
        MatchSettings level = match();
        level.homeScore = level.awayScore = 0;
        match.set(level);
    };
    const auto swapSides = [=] {
        MatchSettings swapped = match();
        std::swap(swapped.home, swapped.away);
        std::swap(swapped.homeScore, swapped.awayScore);
        std::swap(swapped.homeColor, swapped.awayColor);
        match.set(swapped);
    };
    return Row(6, {Button("Score à 0 – 0", resetScore), Button("Inverser", swapSides)}).small();
}

// ---- The finger drawing ----

struct PenColor {
    const char* hex;
    const char* name;
};
constexpr PenColor penColors[] = {{"#00E5FF", "Néon bleu"}, {"#FF2D95", "Néon rose"}, {"#FFD60A", "Jaune"},
    {"#39FF14", "Néon vert"}, {"#FFFFFF", "Blanc"}, {"#FF3B30", "Rouge"}};

View penSwatch(const Binding<QString>& color, const PenColor& pen)
{
    const QString hex = pen.hex;
    return PlainButton(Dot(Color::from(colorFromHex(hex).value_or(Qt::cyan)), 14), [=] { color.set(hex); })
        .size(20, 20)
        .radius(10)
        .border([=] { return color() == hex ? Theme::text : Theme::clear; }, 2)
        .help(pen.name);
}

/// The pointing finger also exists as a dim text glyph, which would otherwise be picked.
void preferColourEmoji(QWidget* text)
{
    QFont font = text->font();
    font.setFamilies({font.family(), "Noto Color Emoji"});
    text->setFont(font);
}

View twoColumns(const char* title, int leftWidth, const Views& left, const Views& right)
{
    return WrapStack(18, 8, {Column(8, {Text(title).weight(Weight::medium), Group(left)}).width(leftWidth), Column(8, right)})
        .align(Qt::AlignTop)
        .font(12);
}

} // namespace

View TextInspector(StudioEngine& engine, Uuid id)
{
    return When([=, &engine] { return std::ranges::count(engine.editedFormat().texts, id, &TextItem::id) > 0; },
        [=, &engine] { return textControls(engine, editedItem(engine, &SceneFormat::texts, id)); });
}

View MatchInspector(StudioEngine& engine)
{
    const Binding<MatchSettings> match = setting(engine, &AppSettings::match);
    return twoColumns("Match", 330, {player(engine, match, true), player(engine, match, false)},
        {
            Checkbox("Afficher le score (sinon « VS »)", match.field(&MatchSettings::showScore)),
            Row(6,
                {
                    Text("Jeu").color(Theme::muted),
                    TextField("FC 27 (vide = rien)", match.field(&MatchSettings::label)).small().width(130).name("FC 27"),
                }),
            matchCommands(match),
            Text("Glisse le bandeau dans l'aperçu pour le placer, tire le coin pour l'agrandir. Les noms et le score sont les "
                 "mêmes dans toutes les scènes.")
                .font(11)
                .color(Theme::faint)
                .width(280),
        });
}

View DrawingInspector(StudioEngine& engine)
{
    const Binding<DrawingSettings> pen = setting(engine, &AppSettings::drawing);
    const auto swatch = [color = pen.field(&DrawingSettings::colorHex)](
                            const PenColor& choice) { return penSwatch(color, choice); };
    const Choices<double> fades{{0, L("Jamais")}, {2, L("Après 2 s")}, {5, L("Après 5 s")}, {10, L("Après 10 s")}};
    return twoColumns("Dessin au doigt", 280,
        {
            Caption("☝️ Index levé (les autres doigts pliés) : tu dessines.\n✋ Main ouverte une seconde : tout s'efface.")
                .with(preferColourEmoji),
            Button("Effacer le dessin", [&engine] { engine.clearDrawing(); }).small(),
        },
        {
            Row(6, {Caption("Couleur"), Row(1, {Each(penColors, swatch)})}),
            Row(8, {Caption("Épaisseur"), Slider(pen.field(&DrawingSettings::width), 0.004, 0.03).width(140).name("Épaisseur")}),
            titledPicker("Le trait disparaît", pen.field(&DrawingSettings::fade), fades, 240),
        });
}

} // namespace vellmore::ui

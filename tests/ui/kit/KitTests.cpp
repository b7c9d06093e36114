#include "base/DisplayLayer.h"
#include "base/Published.h"
#include "model/Destination.h"
#include "support/ui/Ui.h"
#include "ui/kit/Kit.h"
#include "ui/kit/SVGShape.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/VideoView.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>

namespace vellmore::ui {
namespace {

using namespace test;

View block(const QString& name, int width, int height)
{
    return Rectangle(Theme::ok).size(width, height).name(name);
}

QRect frameOf(const QString& name)
{
    const QWidget* widget = find(name);
    return widget ? QRect(widget->mapTo(widget->window(), QPoint()), widget->size()) : QRect();
}

TEST(Texts, ElapsedTimeAndShortcuts)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'000'000);
    const std::pair<qint64, const char*> times[] = {{-5000, "00:00"}, {900, "00:00"}, {59'990, "00:59"}, {3'599'000, "59:59"},
        {3'600'000, "1:00:00"}, {360'000'000, "100:00:00"}};
    for (const auto& [milliseconds, text] : times)
        EXPECT_EQ(formatElapsed(start, start.addMSecs(milliseconds)), text);
    EXPECT_EQ(formatElapsed(std::nullopt, start), "00:00");

    EXPECT_EQ(L("Son (⌘⇧M), réglages (⌘,), fondu (⌘↩)"), "Son (Ctrl+Maj+M), réglages (Ctrl+,), fondu (Ctrl+Entrée)");
    EXPECT_EQ(L("Écoute (⌘⇧⌥%@) avec ⌃ ou ⌥", 2), "Écoute (Ctrl+Alt+Maj+2) avec Super ou Alt");
}

TEST(Layout, RowsStretchSqueezeAndCloseGaps)
{
    const State<bool> extra(false);
    const State<QString> text;
    ViewWindow window(
        [=] {
            return Row(10,
                {block("a", 20, 10), When(extra, [] { return block("b", 30, 10); }),
                    Column(0, {When(extra, [] { return block("c", 5, 5); })}), TextField("field", text), Spacer(),
                    block("z", 20, 30)});
        },
        {400, 30});
    EXPECT_EQ(frameOf("a"), QRect(0, 10, 20, 10));
    EXPECT_EQ(frameOf("field").left(), 30);
    EXPECT_EQ(frameOf("field").width(), 330);
    extra.set(true);
    EXPECT_EQ(frameOf("field").left(), 85);
    window.resize(200, 30);
    EXPECT_EQ(frameOf("z"), QRect(180, 0, 20, 30));
}

TEST(Layout, WrapStackBreaksOnlyPastTheEdge)
{
    ViewWindow window(
        [] {
            return WrapStack(10, 8, {block("a", 40, 20), Group({block("b", 50, 30)}), block("c", 10, 10)});
        },
        {100, 100});
    EXPECT_EQ(frameOf("a"), QRect(0, 5, 40, 20));
    EXPECT_EQ(frameOf("b"), QRect(50, 0, 50, 30));
    EXPECT_EQ(frameOf("c"), QRect(0, 38, 10, 10));
    window.resize(99, 100);
    EXPECT_EQ(frameOf("b"), QRect(0, 28, 50, 30));
}

TEST(Layout, TabGridBalancesItsRows)
{
    ViewWindow window(
        [] {
            return TabGrid(
                2, 3, {Each(QString("1234567"), [](QChar name) { return Rectangle(Theme::ok).height(24).name(QString(name)); })});
        },
        {94, 100});
    EXPECT_EQ(frameOf("3"), QRect(64, 0, 30, 24));
    EXPECT_EQ(frameOf("5"), QRect(48, 26, 46, 24));
    EXPECT_EQ(frameOf("6"), QRect(0, 52, 46, 24));
}

TEST(Layout, FirstThatFitsFollowsHiddenVariantsToo)
{
    const State<int> width(100);
    ViewWindow window(
        [=] {
            return FirstThatFits({Row(0, {Row(0, {block("wide", 1, 10).width(width)})}), block("narrow", 50, 10)});
        },
        {100, 10});
    EXPECT_TRUE(isShown("wide"));
    window.resize(99, 10);
    EXPECT_TRUE(isShown("narrow") && !isShown("wide"));
    width.set(99);
    EXPECT_TRUE(isShown("wide") && !isShown("narrow"));
}

TEST(State, ListsKeepTheirRowsAndARowMayRemoveItself)
{
    using Item = std::pair<QString, QString>;
    Published<std::vector<Item>> items = std::vector<Item>{{"1", "un"}, {"2", "deux"}};
    ViewWindow window(
        [&] {
            return Column(0,
                {ForEach([&] { return items(); }, [](const Item& item) { return item.first; },
                    [&](Value<Item> item) {
                        return Button([=] { return item().second; },
                            [&items, item] { items.update([&](auto& all) { std::erase(all, item()); }); });
                    })});
        },
        {200, 200});
    QWidget* first = find("un");
    items = std::vector<Item>{{"2", "deux"}, {"1", "one"}};
    EXPECT_EQ(find("one"), first);
    EXPECT_GT(frameOf("one").top(), frameOf("deux").top());
    click("deux");
    EXPECT_EQ(shownNames(), QStringList{"one"});
}

TEST(Controls, WriteOnlyWhenTheUserActsAndShowWhatIsStored)
{
    Published<double> gain = 2.7;
    const State<QString> name("a");
    const State<int> rate(6000);
    const State<int> side(0);
    QString sent;
    ViewWindow window(
        [&] {
            const Binding<QString> trimmed(name, [=](const QString& text) { name.set(text.trimmed()); });
            return Column(8,
                {Slider(gain, -24, 24, 1).name("gain"), Checkbox("refusé", {[] { return false; }, [](bool) {}}),
                    NumberField("débit", rate), TextField("nom", trimmed).onSubmit([&] {
                        sent = name();
                        name.set({});
                    }),
                    Segmented<int>(side, Choices<int>{{0, "Vert"}, {1, "Bleu"}}),
                    Picker<int>(side, Choices<int>{{0, "R&B"}, {1, "Rock"}})});
        },
        {300, 300});
    click(find("refusé"));
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(find("refusé"))->isChecked());
    EXPECT_EQ(gain(), 2.7);
    slide("gain", 0.25);
    EXPECT_EQ(gain(), -12);

    type("débit", "4 500");
    EXPECT_EQ(rate(), 6000);
    type("nom", "deux mots ");
    EXPECT_EQ(rate(), 4500);
    press("Return");
    EXPECT_EQ(sent, "deux mots");
    EXPECT_EQ(qobject_cast<QLineEdit*>(find("nom"))->text(), "");

    click("Bleu");
    click("Rock");
    EXPECT_EQ(menuTitles(), QStringList({"R&B", "✓ Rock"}));
    choose("R&B");
    EXPECT_EQ(side(), 0);
}

TEST(Presentations, FollowTheirStateAndWriteItBack)
{
    const State<bool> popover(false);
    const State<bool> sheet(false);
    int presses = 0;
    int disappearances = 0;
    ViewWindow window(
        [&] {
            return Column(8, {Button("ouvrir", [=] { popover.toggle(); }).popover(popover, [&] {
                return Button("dedans", [&] { ++presses; }).margin(16, 16, 16, 16);
            })}).sheet(sheet, [&] {
                return Button("valider", [&] { ++presses; }).defaultAction().onDisappear([&] { ++disappearances; });
            });
        },
        {400, 300});
    click("ouvrir");
    click("dedans");
    EXPECT_TRUE(popover());
    click("ouvrir");
    EXPECT_FALSE(popover() || isShown("dedans"));

    sheet.set(true);
    press("Return");
    press("Esc");
    EXPECT_FALSE(sheet() || isShown("valider"));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(disappearances, 1);

    QString answer;
    askText({.title = "Renommer", .placeholder = "Nom", .text = "avant"}, [&](const QString& text) { answer = text; });
    type("Nom", "après");
    screenshot(frontWindow(), "kit-alert");
    press("Return");
    EXPECT_EQ(answer, "après");
}

TEST(Presentations, FileDialogIsFrenchAndAnswers)
{
    ViewWindow window([] { return Text("x"); }, {200, 100});
    const QString folder = scratchFolder();
    QStringList answer;
    const QString message =
        "Tes scènes et tes réglages visuels. Tes clés, tes comptes et tes adresses de serveur ne sont pas dedans.";
    QWidget* dialog = askFiles({.kind = FileQuestion::Kind::save,
                                   .title = "Vellmore Live",
                                   .message = message,
                                   .extensions = {"zip"},
                                   .folder = folder,
                                   .fileName = "pack"},
        [&](const QStringList& paths) { answer = paths; });
    screenshot(dialog, "kit-files");
    EXPECT_TRUE(qobject_cast<QFileDialog*>(dialog)->labelText(QFileDialog::Reject).contains("Annuler"));
    // A long message would be cut short in the title bar: it is shown whole, inside.
    const auto* shown = dialog->findChild<QLabel*>("message");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), message);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Vellmore Live");
    press("Return");
    EXPECT_EQ(answer, QStringList{folder + "/pack.zip"});
}

TEST(Shapes, PathDataIsReadAsSvgReadsIt)
{
    const auto points = [](const QString& data) {
        QStringList all;
        const QPainterPath path = SVGShape::parse(data);
        for (int index = 0; index < path.elementCount(); ++index)
            all << QString("%1,%2").arg(path.elementAt(index).x).arg(path.elementAt(index).y);
        return all.join(' ');
    };
    EXPECT_EQ(points("m1 2 3 4"), "1,2 4,6");
    EXPECT_EQ(points("M12.525.02l1.31-.02"), "12.525,0.02 13.835,0");
    EXPECT_EQ(points("M1 1h2v2zm1 0V5e-1"), "1,1 3,1 3,3 1,1 2,1 2,0.5");
    EXPECT_EQ(points("M1 1Q1 2 3 4L5 6+"), "1,1 5,0");
    EXPECT_TRUE(SVGShape::parse("").isEmpty());
}

TEST(Video, ShowsTheWholePictureOnBlack)
{
    DisplayLayer layer;
    ViewWindow window([&] { return PreviewLayerView(layer).radius(8); }, {160, 90});
    const auto frame = VideoFrame::make(1080, 1920);
    std::fill_n(frame->data(), frame->stride() * frame->height(), 0xff);
    layer.enqueue(frame);
    const QImage picture = screenshot(&window, "kit-video").scaled(160, 90);
    EXPECT_GT(picture.pixelColor(80, 1).value(), 250);
    EXPECT_GT(picture.pixelColor(80, 88).value(), 250);
    EXPECT_EQ(picture.pixelColor(50, 45), Qt::black);
}

std::shared_ptr<VideoFrame> filled(QSize size, uint8_t level)
{
    const auto frame = VideoFrame::make(size.width(), size.height());
    std::fill_n(frame->data(), frame->stride() * frame->height(), level);
    return frame;
}

TEST(Video, TellsItsSizeAndPaintsThePictureMadeAtIt)
{
    DisplayLayer layer;
    {
        ViewWindow window([&] { return PreviewLayerView(layer); }, {160, 90});
        const QSize pixels = (QSizeF(160, 90) * window.devicePixelRatioF()).toSize();
        EXPECT_EQ(layer.viewSize(), pixels);
        const auto white = filled({320, 180}, 0xff);
        layer.enqueue(white, filled(pixels, 0x80));
        EXPECT_EQ(screenshot(&window, "kit-video-fitted").pixelColor(80, 45).value(), 0x80);
        // Made for the size before a resize: the view scales the frame itself until the right one comes.
        layer.enqueue(white, filled(pixels / 2, 0x80));
        EXPECT_GT(screenshot(&window, "kit-video-fitted").pixelColor(80, 45).value(), 250);
    }
    EXPECT_TRUE(layer.viewSize().isEmpty()) << "a view that is gone costs the renderer nothing";
}

// Counts the paint events of a window's widgets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& window)
    {
        for (QWidget* widget : window.findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    int count = 0;

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

TEST(Video, RepaintsOnlyForNewPixels)
{
    DisplayLayer layer;
    ViewWindow window([&] { return PreviewLayerView(layer); }, {160, 90});
    const auto frame = VideoFrame::make(320, 180);
    std::fill_n(frame->data(), frame->stride() * frame->height(), 0xff);
    layer.enqueue(frame);
    settleViews();
    const PaintCounter paints(window);
    for (int tick = 0; tick < 3; ++tick) {
        // What a still scene sends at each tick: a frame of its own, with the pixels of the one before.
        layer.enqueue(frame->withSamePixels());
        runFor(0.05);
    }
    EXPECT_EQ(paints.count, 0);
    layer.enqueue(VideoFrame::make(320, 180));
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }));
}

TEST(Symbols, EveryNameInTheSourcesHasADrawing)
{
    const QStringList known = symbolNames();
    const QRegularExpression use(R"re((?:Symbol|symbol|Label|IconButton)\(\s*"([a-z0-9]+(?:\.[a-z0-9]+)+)")re");
    for (QDirIterator files(sourcePath("src"), {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QRegularExpressionMatch& match : use.globalMatch(QString::fromUtf8(file.readAll())))
            EXPECT_TRUE(known.contains(match.captured(1))) << match.captured(1) << " in " << file.fileName();
    }
}

// Mostly to be looked at; it also proves that every control can be built and painted.
TEST(Gallery, PaintsEveryControl)
{
    const State<bool> on(true);
    const State<double> amount(0.4);
    const State<int> number(1);
    const State<QString> text("Du texte");
    const Choices<int> choices{{0, "Aucun"}, {1, "Flou"}, {2, "Supprimé"}};
    const auto controls = [=] {
        return WrapStack(10, 8,
            {Button("Annuler", {}), Button("Terminé", {}).defaultAction(), Button("Lancer", {}).tint(Theme::live),
                Button("plus", "Ajouter", {}).enabled(false), Checkbox("Miroir", on), Switch(on), Slider(amount, 0, 1).width(90),
                TextField("Nom", text), Picker<int>(number, choices), Segmented<int>(number, choices), Stepper(number, 1, 5),
                ColorWell(State<QColor>(Qt::cyan)), Spinner(), ProgressBar(amount), Badge("12", Theme::live),
                LinkButton("Un lien", {})});
    };
    ViewWindow window(
        [=] {
            return Form({Panel(12, {controls(), controls().small().font(11)}),
                Section("Sortie",
                    {FormToggle("Enregistrer pendant le live", on), FormRow("Fond", Picker<int>(number, choices)),
                        FormRow("Clé", SecureField("", text).width(200)),
                        StyledText(std::vector<TextSpan>{{"<b>léa</b>", {}, Weight::medium}, {"  bonjour", Theme::muted}}),
                        TextEditor(text).height(50)},
                    Text("Une note sous la section.")),
                Row(10,
                    {VellmoreLogo(64), VellmoreLogo(),
                        Each(allCases<Platform>(), [](Platform platform) { return PlatformLogo(platform, 32); }),
                        Chip(MenuButton(Label("camera.filters", "LUT"),
                                 [=](Menu& menu) {
                                     menu.section("Vellmore");
                                     menu.picker<int>(number, choices);
                                     menu.separator();
                                     menu.submenu("Autres", [](Menu&) {}).symbol("star");
                                     menu.item("Supprimer", {}).destructive().shortcutHint("Ctrl+0");
                                 }),
                            on)
                            .popover(
                                on,
                                [] {
                                    return Text("Une bulle, avec un texte assez long pour passer à la ligne.")
                                        .padding(16)
                                        .width(220);
                                },
                                Edge::trailing)}),
                WrapStack(8, 8, {Each(symbolNames(), [](const QString& name) { return Symbol(name).font(16); })})});
        },
        {760, 800});
    screenshot(&window, "kit-gallery");
    EXPECT_TRUE(isShown("<b>léa</b>  bonjour"));
    on.set(false);
    click("LUT");
    ASSERT_EQ(menuTitles().size(), 7);
    screenshot(QApplication::activePopupWidget(), "kit-menu");
    closeMenus();
}

} // namespace
} // namespace vellmore::ui

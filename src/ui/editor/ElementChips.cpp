// The tiles that stand for the elements of the edited scene. Main thread; thumbnails are read on a queue of their own.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "engine/StudioEngine.h"
#include "platform/gfx/ImageFile.h"
#include "ui/editor/EditHandle.h"
#include "ui/editor/ElementMenus.h"
#include "ui/editor/ElementViews.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {

namespace {

constexpr QSize tileSize(84, 52);
constexpr int tileRadius = 8;
constexpr int tilePadding = 4;
constexpr double selectedBorder = 1.5;

Value<bool> isSelected(const StudioEngine& engine, EditorSelection element)
{
    return [=, &engine] { return engine.selection() == element; };
}

View tile(StudioEngine& engine, EditorSelection element, View face, Action action)
{
    return PlainButton(face, std::move(action))
        .size(tileSize.width(), tileSize.height())
        .radius(tileRadius)
        .contextMenu([=, &engine](Menu& menu) { fillChipMenu(menu, engine, element); });
}

View outline(Value<bool> isShown, Color color, double width)
{
    return Rectangle(Theme::clear, tileRadius).border([=] { return isShown() ? color : Theme::clear; }, width).passesClicks();
}

View chip(StudioEngine& engine, EditorSelection element, const char* icon, Value<QString> title, Value<bool> visible = true)
{
    return tile(engine, element, Column(4, {Symbol(icon).font(14), Text(title).font(10).lines(1)}).align(Qt::AlignCenter),
        [=, &engine] { engine.toggleSelection(element); })
        .padding(tilePadding, 0)
        .fill(Theme::control)
        .border([selected = isSelected(engine, element)] { return selected() ? Theme::text : Theme::clear; }, selectedBorder)
        .opacity([=] { return visible() ? 1 : 0.4; });
}

/// A picture of many megapixels takes too long to decode for the window to wait, and is not worth keeping whole.
View thumbnailImage(const QString& file)
{
    constexpr int finestScale = 3;
    static SerialQueue queue("korvi.thumbnails");
    const State<QImage> image;
    const auto lifetime = std::make_shared<Lifetime>();
    queue.post(
        [path = safeFile(AppPaths::overlays(), file), show = lifetime->onMain([image](const QImage& read) { image.set(read); })] {
            if (const QImage whole = gfx::readImage(path); !whole.isNull())
                show(whole.scaled(tileSize * finestScale, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    return Image(image).size(tileSize.width() - 2 * tilePadding, tileSize.height() - 2 * tilePadding).keep(lifetime);
}

View Thumbnail(const Value<OverlayItem>& item, const Value<bool>& selected)
{
    const auto content = [](const QString& file) {
        if (!OverlayItem::isVideoFile(file))
            return thumbnailImage(file);
        return Group({Symbol("film").color(Theme::muted),
            Symbol("play.fill").font(9).padding(tilePadding).anchor(Qt::AlignBottom | Qt::AlignRight)});
    };
    return Layers({
        Layers({Rectangle(Theme::control, tileRadius), Rebuild([=] { return item().file; }, content)}).opacity([=] {
            return item().visible ? 1 : 0.35;
        }),
        outline([=] { return item().visible && !selected(); }, Theme::lineStrong, 0.5),
        outline(selected, Theme::text, selectedBorder),
    });
}

View mediaThumb(StudioEngine& engine, const Value<OverlayItem>& item)
{
    const auto element = EditorSelection::overlay(item().id);
    const Value<bool> selected = isSelected(engine, element);
    return tile(engine, element, Thumbnail(item, selected), [=, &engine] {
        selected() ? visibility(engine, element).toggle() : engine.toggleSelection(element);
    }).name([=] {
          return L(item().isVideo() ? "Vidéo" : "Image");
      }).help("Clic : sélectionner · clic à nouveau : masquer/afficher");
}

View textChip(StudioEngine& engine, const Value<TextItem>& item)
{
    return chip(
        engine, EditorSelection::text(item().id), "textformat", [=] { return item().text.isEmpty() ? L("Texte") : item().text; },
        [=] { return item().visible; });
}

View browserChip(StudioEngine& engine, const Value<BrowserItem>& item)
{
    return chip(engine, EditorSelection::browser(item().id), "bell.badge", "Alertes", [=] { return item().visible; });
}

View nestedChip(StudioEngine& engine, const Value<NestedScene>& item)
{
    return chip(
        engine, EditorSelection::nested(item().id), "rectangle.on.rectangle",
        [=, &engine] { return nestedSceneName(engine.settings(), item().sceneID); }, [=] { return item().visible; })
        .help("Une autre scène affichée dans celle-ci · glisse et redimensionne son cadre dans l'aperçu");
}

View captionsChip(StudioEngine& engine)
{
    const auto isOn = [&engine] { return engine.settings().captions.anyEnabled(); };
    return chip(engine, EditorSelection::captions(), "captions.bubble", "Sous-titres", isOn).help([=] {
        return L(isOn() ? "Sous-titres en direct · glisse le cadre dans l'aperçu pour les placer"
                        : "Sous-titres en direct : active-les sur une piste audio");
    });
}

View drawingChip(StudioEngine& engine)
{
    return chip(engine, EditorSelection::drawing(), "hand.point.up.left.fill", "Dessin au doigt")
        .help("Lève l'index pour dessiner · main ouverte pour effacer");
}

View matchChip(StudioEngine& engine)
{
    return chip(engine, EditorSelection::match(), "sportscourt", "Match").help([&engine] {
        const MatchSettings& match = engine.settings().match;
        return L("« %@ vs %@ » · glisse et redimensionne le bandeau dans l'aperçu", match.home, match.away);
    });
}

View guestChip(StudioEngine& engine)
{
    return chip(engine, EditorSelection::guest(), "video.bubble", [&engine] {
        return QString(L("Invité") + " · " + engine.guestAppName());
    }).help("Ton pote en appel vidéo : glisse et redimensionne son cadre dans l'aperçu, recadre pour ne garder que son visage");
}

template <class Item>
View listChips(StudioEngine& engine, std::vector<Item> SceneFormat::*list, View (*build)(StudioEngine&, const Value<Item>&))
{
    return ForEach([=, &engine] { return engine.editedFormat().*list; }, [](const Item& item) { return item.id.toString(); },
        [=, &engine](const Value<Item>& item) { return build(engine, item); });
}

bool hasNoElement(const SceneFormat& content)
{
    return content.overlays.empty() && content.texts.empty() && content.browsers.empty() && content.nested.empty()
        && !content.showCaptions && !content.showDrawing && !content.showGuest && !content.showMatch;
}

View emptyHint()
{
    return Text(
        "Ajoute ta bannière, un titre ou tes alertes avec « Ajouter ». Chaque scène et chaque format a ses propres éléments.")
        .font(12)
        .color(Theme::faint);
}

} // namespace

View ElementChips(StudioEngine& engine)
{
    const auto singleChip = [&engine](bool SceneFormat::*isShown, View (*build)(StudioEngine&)) {
        return When([=, &engine] { return engine.editedFormat().*isShown; }, [=, &engine] { return build(engine); });
    };
    return Row(8,
        {
            listChips(engine, &SceneFormat::overlays, mediaThumb),
            listChips(engine, &SceneFormat::texts, textChip),
            listChips(engine, &SceneFormat::browsers, browserChip),
            singleChip(&SceneFormat::showCaptions, captionsChip),
            singleChip(&SceneFormat::showDrawing, drawingChip),
            singleChip(&SceneFormat::showMatch, matchChip),
            listChips(engine, &SceneFormat::nested, nestedChip),
            When([&engine] { return engine.editedFormat().showGuest && engine.settings().guestApp; },
                [&engine] { return guestChip(engine); }),
            When([&engine] { return hasNoElement(engine.editedFormat()); }, emptyHint),
        })
        .height(tileSize.height());
}

} // namespace vellmore::ui

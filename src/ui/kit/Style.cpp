#include "ui/kit/Style.h"

#include "ui/kit/Logos.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/detail/Surface.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolTip>
#include <QTranslator>

namespace vellmore::ui {

namespace {

constexpr int menuRowHeight = 26;
constexpr int menuMarkWidth = 22;
constexpr int menuSidePadding = 8;
constexpr int menuSymbolSide = 15;

QPalette darkPalette()
{
    QPalette palette{QColor(Theme::line), QColor(Theme::background)};
    const std::pair<QPalette::ColorRole, Color> colors[] = {{QPalette::WindowText, Theme::text}, {QPalette::Text, Theme::text},
        {QPalette::ButtonText, Theme::text}, {QPalette::Base, Theme::panel}, {QPalette::AlternateBase, Theme::control},
        {QPalette::PlaceholderText, Theme::faint}, {QPalette::Highlight, Color::rgb(0.17, 0.36, 0.3)},
        {QPalette::HighlightedText, Theme::white}, {QPalette::Link, Theme::ok}, {QPalette::ToolTipBase, Theme::raised},
        {QPalette::ToolTipText, Theme::text}, {QPalette::Light, Theme::line}, {QPalette::Mid, Theme::line},
        {QPalette::Dark, Theme::line}};
    for (const auto& [role, color] : colors)
        palette.setColor(role, color);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Theme::faint);
    return palette;
}

QFont interfaceFont(int size)
{
    QFont font("Inter");
    font.setStyleHint(QFont::SansSerif, QFont::NoSubpixelAntialias);
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QIcon symbolIcon(const QString& name)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, pixmap.rect(), Theme::text.opacity(0.75));
    painter.end();
    return pixmap;
}

/// The style is told the text of a menu item, but not which action it is.
QString actionProperty(const QStyleOptionMenuItem& item, const QWidget* widget, const char* name)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const QAction* action = menu ? menu->actionAt(item.rect.center()) : nullptr;
    return action ? action->property(name).toString() : QString();
}

bool menuHasSymbols(const QWidget* menu)
{
    return menu && std::ranges::any_of(menu->actions(), [](const QAction* action) {
        return !action->property(menuSymbolProperty).toString().isEmpty();
    });
}

/// Where the titles of a menu start.
int menuIndent(const QStyleOptionMenuItem& item, const QWidget* menu)
{
    return menuSidePadding + (item.menuHasCheckableItems ? menuMarkWidth - 2 : 0) + (menuHasSymbols(menu) ? menuMarkWidth : 0);
}

void paintMenuItem(QPainter& painter, const QStyleOptionMenuItem& item, const QWidget* menu)
{
    const QRect row = item.rect;
    if (item.menuItemType == QStyleOptionMenuItem::Separator)
        return painter.fillRect(row.left() + menuSidePadding, row.center().y(), row.width() - 2 * menuSidePadding, 1,
            QColor(Theme::lineStrong.opacity(0.7)));

    const QString role = actionProperty(item, menu, menuRoleProperty);
    const bool isEnabled = item.state & QStyle::State_Enabled;
    if (isEnabled && item.state & QStyle::State_Selected)
        paintRounded(painter, row, 5, Theme::lineStrong);
    const Color ink = !isEnabled ? Theme::muted : role == "destructive" ? Theme::softRed : Theme::text;
    const auto mark = [&](const QString& symbol, int x) {
        paintSymbol(painter, symbol, QRectF(x, row.top(), menuSymbolSide, row.height()), ink);
    };
    const QRect text = row.adjusted(role == "section" ? menuSidePadding : menuIndent(item, menu), 0, -menuSidePadding, 0);
    if (item.checked)
        mark("checkmark", row.left() + menuSidePadding - 2);
    if (const QString symbol = actionProperty(item, menu, menuSymbolProperty); !symbol.isEmpty())
        mark(symbol, text.left() - menuMarkWidth);
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu)
        mark("chevron.right", text.right() - menuSymbolSide + 4);

    QFont font = interfaceFont(role == "section" ? 11 : Theme::fontSize);
    font.setWeight(role == "section" ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor(ink));
    constexpr int flags = int(Qt::AlignVCenter) | Qt::TextHideMnemonic | Qt::TextSingleLine;
    painter.drawText(text, flags, item.text.section('\t', 0, 0));
    painter.setPen(QColor(Theme::muted));
    painter.drawText(text, flags | int(Qt::AlignRight), item.text.section('\t', 1));
}

class DarkStyle final : public QProxyStyle {
public:
    DarkStyle()
        : QProxyStyle("Fusion")
    {
    }

    QPalette standardPalette() const override { return darkPalette(); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        switch (hint) {
        case SH_ScrollBar_Transient:
        case SH_Menu_Scrollable: return true;
        case SH_DialogButtonBox_ButtonsHaveIcons:
        case SH_UnderlineShortcut:
        case SH_EtchDisabledText:
        case SH_ComboBox_Popup:
        case SH_ItemView_ActivateItemOnSingleClick: return false;
        case SH_LineEdit_PasswordCharacter: return u'•';
        default: return QProxyStyle::styleHint(hint, option, widget, data);
        }
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
        case PM_ScrollView_ScrollBarOverlap: return 8;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_ToolTipLabelFrameWidth: return 5;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option); item && type == CT_MenuItem) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return {1, 9};
            return {menuIndent(*item, widget) + size.width() + menuMarkWidth + menuSidePadding, menuRowHeight};
        }
        const QSize stock = QProxyStyle::sizeFromContents(type, option, size, widget);
        return type == CT_PushButton || type == CT_LineEdit || type == CT_ComboBox ? stock.expandedTo({0, 26}) : stock;
    }

    QRect subControlRect(
        ComplexControl control, const QStyleOptionComplex* option, SubControl part, const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        return bar && control == CC_ScrollBar ? scrollBarPart(*bar, part)
                                              : QProxyStyle::subControlRect(control, option, part, widget);
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const bool isLit = option->state & State_Enabled && option->state & (State_MouseOver | State_On | State_Sunken);
        painter->save();
        switch (element) {
        case PE_PanelMenu:
        case PE_PanelTipLabel: paintRounded(*painter, option->rect, 0, Theme::raised, Theme::lineStrong); break;
        case PE_PanelButtonCommand:
        case PE_PanelButtonTool: paintRounded(*painter, option->rect, 6, isLit ? Theme::lineStrong : Theme::line); break;
        case PE_Frame:
        case PE_FrameLineEdit:
            paintRounded(*painter, option->rect, 2, Theme::clear,
                element != PE_Frame && option->state & State_HasFocus ? Theme::ok.opacity(0.7) : Theme::line);
            break;
        case PE_FrameMenu:
        case PE_FrameFocusRect:
        case PE_PanelScrollAreaCorner: break;
        default: QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        painter->save();
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option); item && element == CE_MenuItem)
            paintMenuItem(*painter, *item, widget);
        else if (element == CE_HeaderSection)
            paintRounded(*painter, option->rect, 0, Theme::control);
        else if (element != CE_MenuEmptyArea && element != CE_Splitter)
            QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }

    void drawComplexControl(
        ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const override
    {
        painter->save();
        if (control == CC_ScrollBar) {
            const QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
            const bool isLit = option->state & (State_MouseOver | State_Sunken);
            paintRounded(*painter, handle.adjusted(2, 2, -2, -2), capsuleRadius, Theme::text.opacity(isLit ? 0.5 : 0.22));
        } else if (control == CC_ComboBox) {
            paintRounded(*painter, option->rect, 6, Theme::line);
            const QRectF arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
            paintSymbol(*painter, "chevron.down", QRectF(arrow.center() - QPointF(7, 7), QSizeF(14, 14)), Theme::muted);
        } else {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
        }
        painter->restore();
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        static const QHash<int, QString> symbols = {{SP_ArrowBack, "chevron.left"}, {SP_ArrowForward, "chevron.right"},
            {SP_FileDialogToParent, "arrow.up"}, {SP_FileDialogNewFolder, "folder-plus"}, {SP_FileDialogListView, "layout-grid"},
            {SP_FileDialogDetailedView, "list"}, {SP_DirIcon, "folder"}, {SP_DirLinkIcon, "folder"}, {SP_DirHomeIcon, "house"},
            {SP_FileIcon, "file"}, {SP_FileLinkIcon, "file"}, {SP_ComputerIcon, "display"}, {SP_DriveHDIcon, "hard-drive"},
            {SP_MessageBoxWarning, "exclamationmark.triangle.fill"}, {SP_MessageBoxQuestion, "questionmark.circle"}};
        return symbols.contains(icon) ? symbolIcon(symbols[icon]) : QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    /// A scroll bar without arrows: the handle travels its whole length.
    static QRect scrollBarPart(const QStyleOptionSlider& bar, SubControl part)
    {
        constexpr int shortestHandle = 28;
        const bool isVertical = bar.orientation == Qt::Vertical;
        const int length = isVertical ? bar.rect.height() : bar.rect.width();
        const qint64 whole = std::max<qint64>(qint64(bar.maximum) - bar.minimum + bar.pageStep, 1);
        const int handle = std::min(length, std::max(shortestHandle, int(length * qint64(bar.pageStep) / whole)));
        const int start = sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - handle, bar.upsideDown);
        const auto span = [&](int from, int size) {
            return isVertical ? QRect(0, from, bar.rect.width(), size) : QRect(from, 0, size, bar.rect.height());
        };
        switch (part) {
        case SC_ScrollBarGroove: return span(0, length);
        case SC_ScrollBarSlider: return span(start, handle);
        case SC_ScrollBarSubPage: return span(0, start);
        case SC_ScrollBarAddPage: return span(start + handle, length - start - handle);
        default: return {};
        }
    }
};

/// Tooltips quote names that users chose, so they are escaped; as rich text, long ones wrap too.
bool showToolTip(QWidget& widget, QEvent* event)
{
    constexpr int longestLine = 60;
    if (event->type() != QEvent::ToolTip || widget.toolTip().isEmpty())
        return false;
    const QString wrapping = widget.toolTip().size() > longestLine ? "pre-wrap" : "pre";
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
        "<p style='white-space:" + wrapping + "'>" + widget.toolTip().toHtmlEscaped() + "</p>", &widget);
    return true;
}

} // namespace

void setContent(QWidget& window, View content)
{
    filled(&window, layersLayout(true), {content});
}

void installTheme()
{
    static bool isInstalled = false;
    if (std::exchange(isInstalled, true))
        return;
    QApplication::setStyle(new DarkStyle);
    QApplication::setPalette(darkPalette());
    QApplication::setFont(interfaceFont(Theme::fontSize));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    QToolTip::setPalette(darkPalette());
    QToolTip::setFont(interfaceFont(12));
    filterApplicationEvents(qApp, showToolTip);

    auto* french = new QTranslator(qApp);
    if (french->load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(french);
}

} // namespace vellmore::ui

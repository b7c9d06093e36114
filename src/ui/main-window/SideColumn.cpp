// The right-hand column. The tools get the height of their content when they can; the chat keeps a share of
// the column, or folds into a bar that counts what arrives meanwhile. Main thread only.
#include "accounts/ChatHub.h"
#include "base/UserDefaults.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"
#include "ui/side-panels/ChatPanel.h"
#include "ui/side-panels/SoundPanels.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace vellmore::ui {

namespace {

using Messages = std::vector<ChatMessage>;

/// A flag that survives restarts.
Binding<bool> remembered(const QString& key)
{
    const State<bool> flag(UserDefaults::value(key).toBool());
    return {flag, [=](bool value) {
                UserDefaults::setValue(key, value);
                flag.set(value);
            }};
}

int leastChatHeight(int columnHeight, bool isLarge)
{
    if (!isLarge && columnHeight < 340)
        return 80;
    return std::max(qRound(columnHeight * (isLarge ? 0.64 : 0.32)), 110);
}

/// With no message, an identifier that none will have.
Uuid newestID(const Messages& messages)
{
    return messages.empty() ? Uuid::create() : messages.back().id;
}

int unreadCount(const Messages& messages, const std::optional<Uuid>& lastSeen)
{
    return int(std::find_if(messages.rbegin(), messages.rend(), [&](const ChatMessage& message) {
        return message.id == lastSeen;
    }) - messages.rbegin());
}

View foldedBar(const ChatHub& chat, const State<std::optional<Uuid>>& lastSeenID, Action unfold)
{
    if (!lastSeenID())
        lastSeenID.set(newestID(chat.messages()));
    const auto unread = [=, &chat] { return unreadCount(chat.messages(), lastSeenID()); };
    const auto newest = [&chat] {
        return chat.messages().empty() ? QString() : chat.messages().back().user + " : " + chat.messages().back().text;
    };
    View label = Row(8,
        {
            Text("Chat").fixedWidth(),
            When([=] { return unread() > 0; },
                [=] {
                    return Group({Badge([=] { return QString::number(unread()); }, Theme::live).steadyDigits(),
                        Text(newest).lines(1).color(Theme::text)});
                }),
            Spacer(),
            Symbol("chevron.down"),
        });
    return PlainButton(label, std::move(unfold))
        .font(11)
        .color(Theme::muted)
        .padding(14, 0)
        .height(34)
        .fill(Theme::panel, 12)
        .help("Afficher le chat");
}

View moreBelowHint(QWidget* scroll, bool isCompact)
{
    View fade = Canvas([](QPainter& painter, const QRectF& bounds) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setStops({{0, Theme::background.opacity(0)}, {1, Theme::background}});
        painter.fillRect(bounds, gradient);
    });
    View button = PlainButton(
        isCompact ? Symbol("chevron.down") : Label("chevron.down", "Suite : Discord, Musique"), [=] { scrollToEnd(scroll); })
                      .name("Suite : Discord, Musique")
                      .font(11, Weight::medium)
                      .padding(10, 4)
                      .capsule(Theme::control);
    return Group({fade.height(isCompact ? 22 : 44).passesClicks().anchor(Qt::AlignBottom),
        button.margin(0, 0, isCompact ? 14 : 0, 4).anchor(Qt::AlignBottom | (isCompact ? Qt::AlignRight : Qt::AlignHCenter))});
}

View toolsArea(View tools)
{
    constexpr int negligibleOverflow = 8;
    constexpr int nearTheEnd = 6;
    constexpr int heightForFullHint = 160;
    const State<bool> hasMoreBelow(false);
    const State<bool> isLow(false);
    View scroll = Scroll(tools).hugHeight().onResize([=](QSize size) { isLow.set(size.height() < heightForFullHint); });
    // The bar's range follows both the content's height and the visible one.
    QScrollBar* bar = static_cast<QScrollArea*>(scroll.widget())->verticalScrollBar();
    const auto measure = [=] {
        hasMoreBelow.set(bar->maximum() > negligibleOverflow && bar->maximum() - bar->value() > nearTheEnd);
    };
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, measure);
    QObject::connect(bar, &QScrollBar::valueChanged, bar, measure);
    View hint = When(hasMoreBelow,
        [=, widget = scroll.widget()] { return Rebuild(isLow, [=](bool compact) { return moreBelowHint(widget, compact); }); });
    return Layers({scroll, hint}).priority(1);
}

} // namespace

View SideColumn(StudioEngine& engine)
{
    const ChatHub& chat = engine.chat();
    const Binding<bool> chatFolded = remembered("chatFolded");
    const Binding<bool> chatLarge = remembered("chatLarge");
    const State<std::optional<Uuid>> lastSeenID;
    const State<int> columnHeight(600);

    const Action fold = [=, &chat] {
        chatFolded.set(true);
        lastSeenID.set(newestID(chat.messages()));
    };
    const Builder chatPanel = [=, &engine] {
        return ChatPanel(engine, fold, chatLarge).fillHeight().minHeight([=] {
            return leastChatHeight(columnHeight(), chatLarge());
        });
    };
    return Column(12,
        {
            When(
                chatFolded, [=, &chat] { return foldedBar(chat, lastSeenID, [=] { chatFolded.set(false); }); }, chatPanel),
            toolsArea(Column(12, {AudioPanel(engine), AlbumPanel(engine)})),
        })
        .fillHeight()
        .minHeight(200)
        .onResize([=](QSize size) { columnHeight.set(size.height()); });
}

} // namespace vellmore::ui

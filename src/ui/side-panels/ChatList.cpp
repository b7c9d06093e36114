#include "ui/side-panels/ChatList.h"

#include "accounts/ChatHub.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVariantAnimation>

namespace vellmore::ui {
namespace {

constexpr int fontSize = 12;
constexpr double lineGap = 6;
constexpr double dotDiameter = 7;
constexpr double dotGap = 8;
constexpr QSizeF highlightPadding{6, 4};
constexpr int glideMilliseconds = 150;
// However fast lines arrive, the list takes them in batches at most this often.
constexpr int batchMilliseconds = 100;

QSizeF paddingOf(const ChatMessage& message)
{
    return message.highlight ? highlightPadding : QSizeF(0, 0);
}

QTextCharFormat lettering(Color color, QFont::Weight weight)
{
    QTextCharFormat format;
    format.setForeground(QColor(color));
    format.setFontWeight(weight);
    return format;
}

// A message must stay one block of the document, whatever separators it holds.
QString asOneBlock(QString text)
{
    for (const char16_t separator : {u'\r', u'\n', u'\u2029', u'\uFDD0', u'\uFDD1'})
        text.replace(separator, ' ');
    return text;
}

class ChatLog : public QTextEdit {
public:
    explicit ChatLog(const ChatHub& chat)
        : m_chat(chat)
    {
        dress();
        m_glide.setDuration(glideMilliseconds);
        m_glide.setEasingCurve(QEasingCurve::OutQuad);
        connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
            const int end = verticalScrollBar()->maximum();
            verticalScrollBar()->setValue(m_glideStart + qRound(progress.toDouble() * (end - m_glideStart)));
        });
        m_batch.setSingleShot(true);
        m_batch.setInterval(batchMilliseconds);
        m_batch.callOnTimeout(this, [this] { follow(); });
        takeNewLines();
        observe(
            this, [this] { (void)m_chat.messages(); }, [this] { follow(); });
    }

    QSize minimumSizeHint() const override { return {0, 0}; }
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintMarks();
        QTextEdit::paintEvent(event);
    }

private:
    void dress()
    {
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setFrameShape(NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        QFont lineFont = font();
        lineFont.setPixelSize(fontSize);
        setFont(lineFont);
        QTextFrameFormat margins;
        margins.setTopMargin(highlightPadding.height());
        margins.setBottomMargin(highlightPadding.height());
        document()->rootFrame()->setFrameFormat(margins);
    }

    void follow()
    {
        if (m_batch.isActive() || !takeNewLines())
            return;
        m_batch.start();
        m_glide.stop();
        m_glideStart = verticalScrollBar()->value();
        m_glide.setKeyValues({{0.0, 0.0}, {1.0, 1.0}});
        m_glide.start();
    }

    // The hub only ever appends lines and drops the oldest.
    bool takeNewLines()
    {
        const std::vector<ChatMessage>& messages = m_chat.messages();
        if (messages.empty() || (!m_shown.empty() && m_shown.back().id == messages.back().id))
            return false;
        dropOldest(int(std::ranges::find(m_shown, messages.front().id, &ChatMessage::id) - m_shown.begin()));
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        for (std::size_t index = m_shown.size(); index < messages.size(); ++index)
            append(cursor, messages[index]);
        cursor.endEditBlock();
        return true;
    }

    void dropOldest(int count)
    {
        if (count == 0)
            return;
        m_shown.erase(m_shown.begin(), m_shown.begin() + count);
        const QTextBlock firstKept = document()->findBlockByNumber(count);
        const int scrolled = verticalScrollBar()->value();
        const int removedHeight = m_shown.empty() ? 0 : qRound(boundsOf(firstKept).top() - highlightPadding.height());
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(m_shown.empty() ? document()->characterCount() - 1 : firstKept.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (!m_shown.empty())
            cursor.setBlockFormat(blockFormat(0));
        cursor.endEditBlock();
        verticalScrollBar()->setValue(scrolled - removedHeight);
    }

    void append(QTextCursor& cursor, const ChatMessage& message)
    {
        if (!m_shown.empty())
            cursor.insertBlock();
        m_shown.push_back(message);
        cursor.setBlockFormat(blockFormat(m_shown.size() - 1));
        cursor.insertText(asOneBlock(message.user), lettering(Theme::text, QFont::Medium));
        cursor.insertText("  " + asOneBlock(message.text), lettering(Theme::muted, QFont::Normal));
    }

    QTextBlockFormat blockFormat(std::size_t index) const
    {
        const QSizeF padding = paddingOf(m_shown[index]);
        QTextBlockFormat format;
        format.setLayoutDirection(Qt::LeftToRight);
        format.setLeftMargin(padding.width() + dotDiameter + dotGap);
        format.setRightMargin(padding.width());
        format.setTopMargin(index == 0 ? 0 : paddingOf(m_shown[index - 1]).height() + lineGap + padding.height());
        return format;
    }

    QRectF boundsOf(const QTextBlock& block) const { return document()->documentLayout()->blockBoundingRect(block); }

    // The platform's dot beside each line in view, and the warm ground of a highlighted one.
    void paintMarks()
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QTextBlock block = cursorForPosition({0, -int(lineGap)}).block();
        for (; block.isValid() && block.blockNumber() < std::ssize(m_shown); block = block.next()) {
            const ChatMessage& message = m_shown[std::size_t(block.blockNumber())];
            const QRectF text = boundsOf(block).translated(0, -verticalScrollBar()->value());
            const QSizeF padding = paddingOf(message);
            if (text.top() - padding.height() > viewport()->height())
                break;
            if (message.highlight) {
                painter.setBrush(QColor(Theme::warn.opacity(0.15)));
                painter.drawRoundedRect(
                    QRectF(0, text.top() - padding.height(), viewport()->width(), text.height() + 2 * padding.height()), 4, 4);
            }
            const double baseline = text.top() + block.layout()->lineAt(0).ascent();
            painter.setBrush(QColor(Theme::color(message.platform)));
            painter.drawEllipse(QRectF(padding.width(), std::round(baseline) - dotDiameter - 1, dotDiameter, dotDiameter));
        }
    }

    const ChatHub& m_chat;
    std::deque<ChatMessage> m_shown; // one per block of the document
    QTimer m_batch;
    QVariantAnimation m_glide;
    int m_glideStart = 0;
};

} // namespace

View ChatList(const ChatHub& chat)
{
    return View(new ChatLog(chat)).name("Messages du chat").fillWidth().fillHeight();
}

} // namespace vellmore::ui

/*
 * Measures and paints wrapped plain text through a QTextLayout of its own instead of QLabel's text
 * drawing. The size methods and the painting share layOut and the same margins, so the height
 * asked for matches the lines drawn at that width. The layout is rebuilt on each call and nothing
 * is cached; the line limit is the only state added to the label. When the window gives less
 * height than was asked for, painting lays the text out again with fewer lines.
 */
#include "wrapping_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace tardel::platform {

namespace {
// Room for a few characters: the least the label asks for.
constexpr int kLeastCharacters = 4;
// A short line's worth: the most width the label asks for by itself.
constexpr int kPreferredCharacters = 40;
} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins WrappingLabel::textMargins() const {
    // A contents margin of 1 and a margin() of 2 give 3 on each side. paintEvent takes off the
    // same two amounts and must stay in step with this.
    return contentsMargins() + QMargins(margin(), margin(), margin(), margin());
}

void WrappingLabel::setLineLimit(int lines) {
    // A negative limit becomes 0, which means no limit. The new limit can change the height, hence
    // updateGeometry; update repaints even if the size stays the same.
    m_lineLimit = std::max(0, lines);
    updateGeometry();
    update();
}

qreal WrappingLabel::layOut(QTextLayout& layout, qreal width, int lineLimit) const {
    // Margins can exceed a very narrow width: 3 less 4 would be -1.
    width = std::max<qreal>(1, width);
    // In a right-to-left label, left alignment becomes right unless it is absolute. The mask drops
    // the vertical part, which paintEvent applies itself.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setFont(font());
    layout.setTextOption(option);
    const auto layLines = [&](const QString& shown) {
        layout.setText(shown);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    };
    QString shown = text();
    // QTextLayout breaks lines at the line separator, not at a newline character.
    shown.replace(u'\n', QChar::LineSeparator);
    // The first pass has no limit, as the number of lines is known only after wrapping.
    const qreal height = layLines(shown);
    if (lineLimit == 0 || layout.lineCount() <= lineLimit)
        return height;
    // The lines before the last one allowed as they are; the rest of the
    // text on that last one, cut to its width.
    const int lastStart = layout.lineAt(lineLimit - 1).textStart();
    // With a limit of 2 and lines starting at 0, 12 and 25, lastStart is 12: the first 12
    // characters stay, and all the text after them is cut to one line.
    QString rest = shown.mid(lastStart);
    // A separator left in the rest would force another line beyond the limit.
    rest.replace(QChar::LineSeparator, u' ');
    return layLines(shown.left(lastStart) +
                    QFontMetrics(font()).elidedText(rest, Qt::ElideRight, int(width)));
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins m = textMargins();
    QTextLayout layout;
    const qreal textHeight =
        text().isEmpty() ? fontMetrics().height() : layOut(layout, width - m.left() - m.right(), m_lineLimit);
    return int(std::ceil(textHeight)) + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const {
    const QMargins m = textMargins();
    const QFontMetrics metrics = fontMetrics();
    // Only the text before the first newline sets the natural width. With an average character of
    // 7, it is capped at 280 plus margins.
    const int natural = metrics.horizontalAdvance(text().section(u'\n', 0, 0));
    const int width =
        std::min(natural, kPreferredCharacters * metrics.averageCharWidth()) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins m = textMargins();
    const int width = kLeastCharacters * fontMetrics().averageCharWidth() + m.left() + m.right();
    return {width, fontMetrics().height() + m.top() + m.bottom()};
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    // QLabel's own paintEvent is passed over, as it would draw the text a second time.
    QFrame::paintEvent(event); // the frame; a style sheet's background is the widget's own
    const QRect room = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout;
    qreal height = layOut(layout, room.width(), m_lineLimit);
    if (height > room.height() && layout.lineCount() > 1) {
        // Squeezed by the window: the lines that fit whole, the last of
        // them cut, rather than lines cut through.
        int fitting = 0;
        while (fitting < layout.lineCount() &&
               layout.lineAt(fitting).y() + layout.lineAt(fitting).height() <= room.height())
            ++fitting;
        // At least 1, because 0 would lift the limit. The new height is kept for the vertical
        // alignment below.
        height = layOut(layout, room.width(), std::max(1, fitting));
    }
    qreal top = room.top();
    if (alignment() & Qt::AlignVCenter)
        top += (room.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += room.height() - height;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(room.left(), top));
}

} // namespace tardel::platform

#pragma once

#include <QLabel>

class QTextLayout;

namespace tardel::platform {

// A label for text that comes from the data or may be long (a name, a
// school, a message naming a number): always plain text, so a name holding
// markup shows as typed and nothing in it is acted on; wrapped at word
// boundaries, and inside a word too long for a line anywhere. It asks for
// no more width than a few characters, so no text makes its window wider:
// the layout gives it its width, and it takes the height the text needs
// there, or as much of it as its line limit allows.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr) : WrappingLabel(QString(), parent) {}
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }

    // At most that many lines, the last one cut with "…" when the text is
    // longer (0: as many as the text needs).
    void setLineLimit(int lines);
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out in lines of that width, no more than lineLimit of
    // them (0: no limit), the last one cut with "…" when text is left over;
    // the height they take.
    qreal layOut(QTextLayout& layout, qreal width, int lineLimit) const;
    // The room inside the frame and the margin.
    QMargins textMargins() const;

    int m_lineLimit = 0;
};

} // namespace tardel::platform

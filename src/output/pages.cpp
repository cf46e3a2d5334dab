#include "pages.h"

#include "atomic_file.h"
#include "dates/hijri_calendar.h"
#include "pdf_join.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextLayout>
#include <QThread>
#include <QtMath>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>

namespace tardel::output {

QFont pageFont(double points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

namespace {

// The table's header row stands on this green.
const QColor kHeaderRowFill(225, 235, 226);

// One thing placed on a page: a line of text or a row of the table. Every
// text is drawn by Qt's text engine (shaping, right to left, wrapping).
struct Item {
    enum Kind { Title, Line, BoldLine, CentredLine, Paragraph, HeaderRow, Row, Signatures } kind;
    int row = -1; // the sheet row of a Row
    QString text;
    double height = 0;
};

// Draws a text in a rectangle exactly as QPainter::drawText(rect, flags,
// text) places it (the same lines, the same positions, the same clip when
// the text overflows), from a layout kept per font, line width and text:
// a run of letters draws the same headings, types, dates and durations on
// every page, and shaping them again each time was most of a page's cost.
// Flags other than alignment and word wrap go to drawText itself.
class TextPainter {
public:
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
        constexpr int handled = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextWordWrap;
        if (text.isEmpty() || (flags & ~handled) || text.contains(QChar(0x9c))) {
            painter.drawText(rect, flags, text);
            return;
        }
        const QFont& font = painter.font(); // as the painter resolved it for its device
        const bool wrap = flags & Qt::TextWordWrap;
        const double lineWidth = wrap ? std::max<qreal>(0, rect.width()) : qreal(0x01000000);
        const Laid& laid = laidOut(font, lineWidth, text, painter.layoutDirection());
        // The lines drawText would make: it stops at the first line that
        // reaches the rectangle's foot.
        int lines = 0;
        double height = 0, width = 0;
        for (const LineExtent& line : laid.lines) {
            ++lines;
            height = line.bottom;
            width = std::max(width, line.width);
            if (height >= rect.height())
                break;
        }
        int align = flags;
        if (!(align & Qt::AlignAbsolute) && painter.layoutDirection() == Qt::RightToLeft) {
            if (align & Qt::AlignLeft)
                align = (align & ~Qt::AlignLeft) | Qt::AlignRight;
            else if (align & Qt::AlignRight)
                align = (align & ~Qt::AlignRight) | Qt::AlignLeft;
        }
        qreal yoff = 0, xoff = 0;
        if (align & Qt::AlignBottom)
            yoff = rect.height() - height;
        else if (align & Qt::AlignVCenter)
            yoff = (rect.height() - height) / 2;
        if (align & Qt::AlignRight)
            xoff = rect.width() - width;
        else if (align & Qt::AlignHCenter)
            xoff = (rect.width() - width) / 2;
        const QRectF bounds(rect.x() + xoff, rect.y() + yoff, width, height);
        const bool clip = !rect.contains(bounds);
        if (clip) {
            painter.save();
            painter.setClipRect(rect, Qt::IntersectClip);
        }
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = laid.layout->lineAt(i);
            const qreal advance = line.horizontalAdvance();
            xoff = 0;
            if (align & Qt::AlignRight)
                xoff = rect.width() - advance - laid.lines[static_cast<size_t>(i)].trailingSpaces;
            else if (align & Qt::AlignHCenter)
                xoff = (rect.width() - advance) / 2;
            line.draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
        }
        if (clip)
            painter.restore();
    }

private:
    struct LineExtent {
        double bottom = 0; // the height of the text down to this line's foot
        double width = 0;  // the line's natural width
        // Right to left, the blanks a wrapped line ends with stand at its
        // left: a right-aligned line is moved left by them.
        double trailingSpaces = 0;
    };
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        std::vector<LineExtent> lines;
    };

    const Laid& laidOut(const QFont& font, double lineWidth, const QString& text,
                        Qt::LayoutDirection direction) {
        QString key = font.key();
        key += QString::number(lineWidth, 'g', 17);
        key += direction == Qt::RightToLeft ? u'r' : u'l';
        key += text;
        auto found = m_laid.find(key);
        if (found != m_laid.end())
            return found->second;
        // A long run of letters shrunk each to its own size brings new
        // widths letter after letter: what was kept is let go now and then.
        if (m_laid.size() > 20000)
            m_laid.clear();
        QString shown = text;
        for (QChar& c : shown) {
            if (c == u'\r' || c == u'\t')
                c = u' ';
            else if (c == u'\n')
                c = QChar::LineSeparator;
        }
        Laid laid;
        laid.layout = std::make_unique<QTextLayout>(shown, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft); // placed line by line when drawn
        laid.layout->setTextOption(option);
        laid.layout->setCacheEnabled(true);
        const qreal leading = QFontMetricsF(font).leading();
        qreal height = -leading;
        laid.layout->beginLayout();
        for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
            line.setLineWidth(lineWidth);
            height += leading;
            height = qCeil(height); // lines on whole units, as drawText puts them
            line.setPosition(QPointF(0., height));
            height += line.ascent() + line.descent();
            double trailing = 0;
            if (direction == Qt::RightToLeft) {
                qsizetype blanks = 0;
                for (qsizetype at = line.textStart() + line.textLength() - 1;
                     at >= line.textStart() && shown.at(at) == u' '; --at)
                    ++blanks;
                if (blanks > 0)
                    trailing = QFontMetricsF(font).horizontalAdvance(QString(blanks, u' '));
            }
            laid.lines.push_back({height, line.naturalTextWidth(), trailing});
        }
        laid.layout->endLayout();
        return m_laid.emplace(key, std::move(laid)).first->second;
    }

    std::unordered_map<QString, Laid> m_laid;
};

// A text as a cell or a line prints it.
struct TextBlock {
    QString text; // cut and marked when it was too long
    double height = 0;
    // Laid out line by line here rather than by drawText: a word wider
    // than the cell is broken inside, or the text was cut.
    bool ownLines = false;
    bool breaksWords = false;
};

// How many measurements a run keeps of each kind before it lets them go.
constexpr qsizetype kMostKept = 50000;

// What a run of sheets measures on one device: the fonts and their metrics,
// and every text measured so far. A run of letters measures the same
// headings, level texts, types, dates and durations letter after letter; a
// measurement depends on nothing but the text, the font and the width, so
// each is taken once per run.
class Measures {
public:
    explicit Measures(QPaintDevice& device)
        : title(pageFont(14, true)), text(pageFont(8)), bold(pageFont(8, true)), paragraph(pageFont(11)),
          titleMetrics(title, &device), textMetrics(text, &device), boldMetrics(bold, &device),
          paragraphMetrics(paragraph, &device), device(&device) {}

    const QFont title, text, bold, paragraph;
    const QFontMetricsF titleMetrics, textMetrics, boldMetrics, paragraphMetrics;
    QPaintDevice* const device;

    // The widest word of a text in the table's text or bold font.
    double widestWord(const QString& words, bool inBold) {
        const QString key = (inBold ? u'b' : u'|') + words;
        auto known = m_widest.constFind(key);
        if (known == m_widest.constEnd()) {
            if (m_widest.size() > kMostKept)
                m_widest.clear();
            known = m_widest.insert(key, widestWordOf(inBold ? boldMetrics : textMetrics, words));
        }
        return *known;
    }

    static double widestWordOf(const QFontMetricsF& metrics, const QString& text) {
        double widest = 0;
        for (const QString& word : text.simplified().split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        return widest;
    }

    // A measurement of text at a width, made by make when it is new.
    template <typename T, typename Make>
    const T& remembered(QHash<QString, T>& known, QChar kind, double width, const QString& text,
                        const Make& make) {
        QString key = QString::number(width, 'g', 17);
        key += kind;
        key += text;
        auto found = known.constFind(key);
        if (found == known.constEnd()) {
            // Letters shrunk each to its own size bring new widths letter
            // after letter: what was kept is let go now and then (a
            // measurement is used at once, never held across another).
            if (known.size() > kMostKept)
                known.clear();
            found = known.insert(key, make());
        }
        return *found;
    }

    template <typename Make> double paragraphHeight(double width, const QString& text, const Make& make) {
        return remembered(m_paragraphHeights, u'p', width, text, make);
    }

    QHash<QString, TextBlock> blocks; // by font, width and text
    TextPainter texts;

private:
    QHash<QString, double> m_widest;
    QHash<QString, double> m_paragraphHeights;
};

class PageLayout {
public:
    PageLayout(const Sheet& sheet, Measures& measures, double width)
        : m_sheet(sheet), m_width(width), m_measures(&measures), m_title(measures.title),
          m_text(measures.text), m_bold(measures.bold), m_paragraph(measures.paragraph),
          m_titleMetrics(measures.titleMetrics), m_textMetrics(measures.textMetrics),
          m_boldMetrics(measures.boldMetrics), m_paragraphMetrics(measures.paragraphMetrics),
          m_device(measures.device) {
        m_padding = 0.25 * m_textMetrics.height();
        // The cells' texts, made once: the columns, the pagination and the
        // painting all read them.
        m_rowTexts.reserve(sheet.rows.size());
        for (const auto& cells : sheet.rows) {
            QStringList texts;
            texts.reserve(static_cast<qsizetype>(sheet.columns.size()));
            for (size_t c = 0; c < sheet.columns.size(); ++c)
                texts << cellText(sheet.columns[c], c < cells.size() ? cells[c] : QVariant());
            m_rowTexts.push_back(std::move(texts));
        }
        layOutColumns();
    }

    // Right to left: the first column at the right edge. Each column takes
    // its share of the width, but never less than its widest word (up to an
    // even split of the page), so no date or number is broken: a column
    // that needs more gets it from the others.
    void layOutColumns() {
        const size_t n = m_sheet.columns.size();
        std::vector<double> least(n, 0), widths(n, 0);
        for (size_t c = 0; c < n; ++c) {
            least[c] = m_measures->widestWord(m_sheet.columns[c].title, true);
            QSet<QString> seen;
            for (const QStringList& texts : m_rowTexts) {
                const QString& text = texts[static_cast<qsizetype>(c)];
                if (!seen.contains(text)) {
                    seen.insert(text);
                    least[c] = std::max(least[c], m_measures->widestWord(text, false));
                }
            }
            least[c] += 2 * m_padding + 1;
        }
        // A word may widen its column past its share only up to an even
        // split of the page: a longer one (a reason typed without a blank)
        // is broken inside its cell rather than push the other columns off
        // the page. Where even that leaves too little room, the widest
        // claims come down to one level until every column fits.
        const double shares = std::accumulate(m_sheet.columns.begin(), m_sheet.columns.end(), 0.0,
                                              [](double sum, const Column& c) { return sum + c.width; });
        for (size_t c = 0; c < n; ++c) {
            const double share = shares > 0 ? m_width * m_sheet.columns[c].width / shares : 0;
            least[c] = std::min(least[c], std::max(share, m_width / static_cast<double>(n)));
        }
        if (std::accumulate(least.begin(), least.end(), 0.0) > m_width) {
            std::vector<double> sorted = least;
            std::sort(sorted.begin(), sorted.end());
            double below = 0; // the claims under the level
            for (size_t i = 0; i < n; ++i) {
                const double level = (m_width - below) / static_cast<double>(n - i);
                if (level <= sorted[i]) {
                    for (double& w : least)
                        w = std::min(w, level);
                    break;
                }
                below += sorted[i];
            }
        }
        // Columns that their share would cut are fixed at their least
        // width; the rest share what is left, until none is cut.
        std::vector<bool> fixed(n, false);
        for (bool changed = true; changed;) {
            changed = false;
            double room = m_width, shares = 0;
            for (size_t c = 0; c < n; ++c) {
                if (fixed[c])
                    room -= least[c];
                else
                    shares += m_sheet.columns[c].width;
            }
            for (size_t c = 0; c < n; ++c) {
                widths[c] = fixed[c]     ? least[c]
                            : shares > 0 ? std::max(0.0, room) * m_sheet.columns[c].width / shares
                                         : 0;
                if (!fixed[c] && widths[c] < least[c] && room > 0) {
                    fixed[c] = true;
                    changed = true;
                }
            }
        }
        // What rounding leaves over: every column gives in alike.
        const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
        if (total > m_width)
            for (double& w : widths)
                w *= m_width / total;
        double right = m_width;
        for (size_t c = 0; c < n; ++c) {
            m_columns.push_back(QRectF(right - widths[c], 0, widths[c], 0));
            right -= widths[c];
        }
    }

    std::vector<double> columnWidths() const {
        std::vector<double> widths;
        for (const QRectF& c : m_columns)
            widths.push_back(c.width());
        return widths;
    }

    double lineHeight(const QFontMetricsF& m) const { return 1.15 * m.height(); }

    double rowHeight(const QStringList& texts, const QFont& font, const QFontMetricsF& metrics) const {
        double tallest = metrics.height();
        for (int c = 0; c < texts.size() && c < static_cast<int>(m_columns.size()); ++c) {
            if (!texts[c].isEmpty())
                tallest = std::max(tallest, cellBlock(c, texts[c], font).height);
        }
        return tallest + 2 * m_padding;
    }

    // A cell's text as it is printed: wrapped at blanks, and inside a word
    // wider than the cell, so that every column of a row shows whatever the
    // data holds; at a third of the page's height it is cut with a visible
    // "…", so that the row, the table's header row and the totals share a
    // page. The same texts come back row after row and letter after letter
    // (types, dates, excuses): each is laid out once per width.
    const TextBlock& cellBlock(int column, const QString& text, const QFont& font) const {
        const double width = std::max(1.0, m_columns[column].width() - 2 * m_padding);
        return m_measures->remembered(m_measures->blocks, font.bold() ? u'b' : u'|', width, text,
                                      [&] { return textBlock(text, font, width); });
    }

    // A line that says what the list is (the selection, a student's grade):
    // wrapped on the page's width as a cell is on its column's.
    const TextBlock& lineBlock(const QString& text) const {
        return m_measures->remembered(m_measures->blocks, u'|', m_width, text,
                                      [&] { return textBlock(text, m_text, m_width); });
    }

    // Lays text out in lines of width, one under the other (at most
    // mostLines of them); returns the number of lines, and their height in
    // *height.
    static int layOut(QTextLayout& layout, double width, Qt::Alignment align, bool breakWords, double* height,
                      int mostLines = std::numeric_limits<int>::max()) {
        QTextOption option(align);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        int lines = 0;
        while (lines < mostLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++lines;
        }
        layout.endLayout();
        *height = y;
        return lines;
    }

    // Line breaks of the cell as the text engine takes them.
    static QString withLineSeparators(QString text) { return text.replace(u'\n', QChar::LineSeparator); }

    TextBlock textBlock(const QString& text, const QFont& font, double width) const {
        const QFontMetricsF metrics(font, m_device);
        const Qt::Alignment align = Qt::AlignAbsolute | Qt::AlignRight;
        const double tallest = m_device->height() / 3.0;
        // Most texts wrap at blanks within the cell, as drawText lays them.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), align | Qt::TextWordWrap, text);
        const bool breakWords = bounds.width() > width + m_padding; // a word would run out of the cell
        if (!breakWords && bounds.height() <= tallest)
            return {text, bounds.height(), false, false};
        const int mostLines = std::max(1, static_cast<int>(tallest / metrics.height()));
        QTextLayout layout(withLineSeparators(text), font, m_device);
        double height = 0;
        if (layOut(layout, width, align, breakWords, &height, mostLines + 1) <= mostLines)
            return {text, height, true, breakWords};
        // Too long for a page: the lines that fit, the last one ending in
        // "…" (shortened until the mark fits on it).
        const QTextLine last = layout.lineAt(mostLines - 1);
        for (qsizetype end = last.textStart() + last.textLength(); end > 0; --end) {
            QString cut = text.left(end).trimmed() + QChar(0x2026);
            QTextLayout attempt(withLineSeparators(cut), font, m_device);
            if (layOut(attempt, width, align, breakWords, &height, mostLines + 1) <= mostLines)
                return {cut, height, true, breakWords};
        }
        return {QString(QChar(0x2026)), metrics.height(), true, false};
    }

    // Paints a block in rect, its lines centred on the rect's height.
    void paintBlock(QPainter& painter, const QRectF& rect, const TextBlock& block, const QFont& font,
                    Qt::Alignment align) const {
        if (!block.ownLines) {
            painter.setFont(font);
            m_measures->texts.draw(painter, rect, align | Qt::AlignVCenter | Qt::TextWordWrap, block.text);
            return;
        }
        QTextLayout layout(withLineSeparators(block.text), font, m_device);
        double height = 0;
        layOut(layout, rect.width(), align, block.breaksWords, &height);
        layout.draw(&painter, QPointF(rect.left(), rect.top() + std::max(0.0, (rect.height() - height) / 2)));
    }

    const QStringList& rowTexts(int row) const { return m_rowTexts[static_cast<size_t>(row)]; }

    QStringList headerTexts() const {
        QStringList texts;
        for (const Column& c : m_sheet.columns)
            texts << c.title;
        return texts;
    }

    // Places every item on pages of the given body height.
    std::vector<std::vector<Item>> paginate(double bodyHeight) const {
        std::vector<std::vector<Item>> pages(1);
        double y = 0;
        const double headerRow = rowHeight(headerTexts(), m_bold, m_boldMetrics);
        // keep: the height of what must stand on the same page after it
        auto place = [&](Item item, bool table, double keep = 0) {
            if (y + item.height + keep > bodyHeight && !pages.back().empty()) {
                pages.emplace_back();
                y = 0;
                // The table's header row opens every page the table runs on.
                if (table)
                    pages.back().push_back({Item::HeaderRow, -1, {}, headerRow}), y += headerRow;
            }
            pages.back().push_back(item);
            y += item.height;
        };
        place({Item::Title, -1, m_sheet.title, 1.6 * m_titleMetrics.height()}, false);
        for (const QString& line : m_sheet.headerLines)
            place({Item::Line, -1, line, std::max(lineHeight(m_textMetrics), lineBlock(line).height)}, false);
        for (const QString& text : m_sheet.paragraphs) {
            const double height = paragraphHeight(text);
            if (height <= bodyHeight) {
                place({Item::Paragraph, -1, text, height}, false);
                continue;
            }
            // Taller than a page: it runs on to the next page line by line,
            // never over the foot.
            const QStringList lines = paragraphLines(text);
            for (int i = 0; i < lines.size(); ++i) {
                const double extra = i + 1 == lines.size() ? 0.5 * lineHeight(m_paragraphMetrics) : 0;
                place({Item::Paragraph, -1, lines[i], m_paragraphMetrics.lineSpacing() + extra}, false);
            }
        }
        place({Item::Line, -1, QString(), 0.6 * lineHeight(m_textMetrics)}, false);
        // The totals stay with the table: its last row goes with them onto
        // the next page rather than leave them alone there.
        double totals = 0;
        if (!m_sheet.footer.empty())
            totals = 0.6 * lineHeight(m_textMetrics) + m_sheet.footer.size() * lineHeight(m_boldMetrics);
        if (totals > bodyHeight / 2)
            totals = 0;
        if (m_sheet.rows.empty()) {
            place({Item::CentredLine, -1, m_sheet.emptyText, 2 * lineHeight(m_boldMetrics)}, false, totals);
        } else {
            place({Item::HeaderRow, -1, {}, headerRow}, false);
            const int last = static_cast<int>(m_sheet.rows.size()) - 1;
            for (int r = 0; r <= last; ++r)
                place({Item::Row, r, {}, rowHeight(rowTexts(r), m_text, m_textMetrics)}, true,
                      r == last ? totals : 0);
        }
        if (!m_sheet.footer.empty())
            place({Item::Line, -1, QString(), 0.6 * lineHeight(m_textMetrics)}, false);
        for (const FooterItem& f : m_sheet.footer)
            place({Item::BoldLine, -1, footerText(f), lineHeight(m_boldMetrics)}, false);
        if (!m_sheet.signatures.isEmpty())
            place({Item::Signatures, -1, {}, 3.4 * lineHeight(m_paragraphMetrics)}, false);
        return pages;
    }

    // Running text: the paragraph font, wrapped to the page's width, with
    // half a line after it.
    double paragraphHeight(const QString& text) const {
        return m_measures->paragraphHeight(m_width, text, [&] {
            const QRectF room(0, 0, m_width, 1e6);
            return m_paragraphMetrics
                       .boundingRect(room, Qt::AlignAbsolute | Qt::AlignRight | Qt::TextWordWrap, text)
                       .height() +
                   0.5 * lineHeight(m_paragraphMetrics);
        });
    }

    // The lines of a paragraph as it wraps on the page's width.
    QStringList paragraphLines(const QString& text) const {
        QStringList lines;
        QTextOption option(Qt::AlignAbsolute | Qt::AlignRight);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WordWrap);
        for (const QString& piece : text.split(u'\n')) {
            const qsizetype before = lines.size();
            QTextLayout layout(piece, m_paragraph, m_device);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(m_width);
                lines << piece.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
            if (lines.size() == before)
                lines << QString();
        }
        return lines;
    }

    // The signature places side by side, right to left: the title, then a
    // dotted line to sign on.
    void paintSignatures(QPainter& painter, double y) const {
        painter.setFont(m_paragraph);
        const int n = static_cast<int>(m_sheet.signatures.size());
        const double w = m_width / n;
        const double line = lineHeight(m_paragraphMetrics);
        for (int i = 0; i < n; ++i) {
            const QRectF place(m_width - (i + 1) * w, y + 0.8 * line, w, line);
            m_measures->texts.draw(painter, place, Qt::AlignHCenter | Qt::AlignVCenter,
                                   m_sheet.signatures[i]);
            m_measures->texts.draw(painter, place.translated(0, 1.4 * line),
                                   Qt::AlignHCenter | Qt::AlignVCenter,
                                   QStringLiteral("التوقيع: ....................."));
        }
    }

    void paintRow(QPainter& painter, double y, double height, const QStringList& texts, bool header) const {
        painter.setFont(header ? m_bold : m_text);
        for (int c = 0; c < texts.size() && c < static_cast<int>(m_columns.size()); ++c) {
            const QRectF cell(m_columns[c].left(), y, m_columns[c].width(), height);
            if (header)
                painter.fillRect(cell, kHeaderRowFill);
            painter.drawRect(cell);
            const Qt::Alignment align = header || m_sheet.columns[c].kind != CellKind::Text
                                            ? Qt::AlignHCenter
                                            : Qt::AlignAbsolute | Qt::AlignRight;
            if (!texts[c].isEmpty())
                paintBlock(painter, cell.adjusted(m_padding, m_padding, -m_padding, -m_padding),
                           cellBlock(c, texts[c], header ? m_bold : m_text), header ? m_bold : m_text, align);
        }
    }

    void paint(QPainter& painter, const std::vector<Item>& items, double top) const {
        double y = top;
        for (const Item& item : items) {
            const QRectF line(0, y, m_width, item.height);
            switch (item.kind) {
            case Item::Title:
                painter.setFont(m_title);
                m_measures->texts.draw(painter, line, Qt::AlignHCenter | Qt::AlignVCenter, item.text);
                break;
            case Item::Line:
                if (!item.text.isEmpty())
                    paintBlock(painter, line, lineBlock(item.text), m_text,
                               Qt::AlignAbsolute | Qt::AlignRight);
                break;
            case Item::BoldLine:
                painter.setFont(m_bold);
                m_measures->texts.draw(painter, line, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter,
                                       item.text);
                break;
            case Item::CentredLine:
                painter.setFont(m_bold);
                m_measures->texts.draw(painter, line, Qt::AlignHCenter | Qt::AlignVCenter, item.text);
                break;
            case Item::Paragraph:
                painter.setFont(m_paragraph);
                m_measures->texts.draw(painter, line,
                                       Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
                                       item.text);
                break;
            case Item::Signatures:
                paintSignatures(painter, y);
                break;
            case Item::HeaderRow:
                paintRow(painter, y, item.height, headerTexts(), true);
                break;
            case Item::Row:
                paintRow(painter, y, item.height, rowTexts(item.row), false);
                break;
            }
            y += item.height;
        }
    }

private:
    const Sheet& m_sheet;
    double m_width;
    Measures* m_measures;
    const QFont &m_title, &m_text, &m_bold, &m_paragraph;
    const QFontMetricsF &m_titleMetrics, &m_textMetrics, &m_boldMetrics, &m_paragraphMetrics;
    QPaintDevice* m_device;
    double m_padding = 0;
    std::vector<QRectF> m_columns;
    std::vector<QStringList> m_rowTexts;
};

} // namespace

PrintStamp stampFor(const QDate& today) {
    return {dates::HijriCalendar::labelText(dates::HijriCalendar::fromDate(today)),
            today.toString(QStringLiteral("yyyy/MM/dd"))};
}

std::vector<double> columnWidths(const Sheet& sheet, QPaintDevice& device, double width) {
    Measures measures(device);
    return PageLayout(sheet, measures, width).columnWidths();
}

int paintPages(const Sheet& sheet, QPagedPaintDevice& device, const PrintStamp& stamp) {
    return paintPages(std::vector<Sheet>{sheet}, device, stamp);
}

namespace {
SheetRun runOf(const std::vector<Sheet>& sheets) {
    // One orientation for the document: landscape when a wide table is in it.
    const bool landscape =
        std::any_of(sheets.begin(), sheets.end(), [](const Sheet& s) { return s.landscape; });
    return {static_cast<int>(sheets.size()),
            [&sheets](int i) { return sheets[static_cast<size_t>(i)]; },
            {},
            landscape};
}
} // namespace

int paintPages(const std::vector<Sheet>& sheets, QPagedPaintDevice& device, const PrintStamp& stamp) {
    return paintPages(runOf(sheets), device, stamp);
}

namespace {

// Paints sheets one after another on a device, each numbered on its own,
// with what a run measures kept from one sheet to the next. It neither makes
// the sheets nor reports progress.
class SheetPainter {
public:
    SheetPainter(QPagedPaintDevice& device, bool landscape, const PrintStamp& stamp)
        : m_device(device), m_stamp(stamp), m_headerFont(pageFont(8)), m_measures(device) {
        device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
        if (!m_painter.begin(&device))
            throw OutputError(QStringLiteral("cannot paint on the page"));
        m_painter.setLayoutDirection(Qt::RightToLeft);
        m_page = QRectF(0, 0, device.width(), device.height());
        m_line = QFontMetricsF(m_headerFont, &device).height();
        m_pen = QPen(Qt::black);
        m_pen.setWidthF(std::max(1.0, device.logicalDpiX() / 300.0));
    }

    void paint(const Sheet& sheet) {
        const double headerHeight = 2.2 * m_line;
        const double footerHeight = 1.8 * m_line;
        const double body = m_page.height() - headerHeight - footerHeight;
        double scale = 1;
        if (sheet.onePage) {
            const auto all = PageLayout(sheet, m_measures, m_page.width()).paginate(1e12).front();
            double height = 0;
            for (const Item& item : all)
                height += item.height;
            if (height > body)
                scale = std::max(0.5, body / height);
        }
        // Laid out wider and taller by 1/scale, painted scaled down.
        const PageLayout layout(sheet, m_measures, m_page.width() / scale);
        const auto pages = layout.paginate(body / scale);
        const int count = static_cast<int>(pages.size());
        for (int i = 0; i < count; ++i) {
            if (m_printed++ > 0)
                m_device.newPage();
            m_painter.setPen(m_pen);
            m_painter.setFont(m_headerFont);
            const QRectF headerLine(0, 0, m_page.width(), m_line);
            m_measures.texts.draw(m_painter, headerLine,
                                  Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter, sheet.schoolName);
            m_measures.texts.draw(
                m_painter, headerLine, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("تاريخ الطباعة: %1 هـ — %2 م").arg(m_stamp.hijri, m_stamp.gregorian));
            m_painter.drawLine(QPointF(0, 1.4 * m_line), QPointF(m_page.width(), 1.4 * m_line));
            m_painter.save();
            m_painter.translate(0, headerHeight);
            m_painter.scale(scale, scale);
            layout.paint(m_painter, pages[i], 0);
            m_painter.restore();
            m_painter.setFont(m_headerFont);
            m_measures.texts.draw(m_painter, QRectF(0, m_page.height() - m_line, m_page.width(), m_line),
                                  Qt::AlignHCenter | Qt::AlignVCenter,
                                  QStringLiteral("صفحة %1 من %2").arg(i + 1).arg(count));
        }
    }

    // Leaves the document's first page blank: the sheets start on its
    // second, in the state the pages of earlier sheets leave the writer in
    // (a table's header row fills its cells, and Qt's writer states the pen
    // again after a fill: after the first one it draws lines otherwise).
    void startAfterABlankPage(bool tableBefore) {
        if (m_printed > 0)
            return;
        if (tableBefore) {
            // The painter starts with Qt's default pen, which every thread
            // shares: each copy of it (and there are several for every
            // text drawn) counts on one place of memory that all the
            // painting threads fight over. Here, where the fill states the
            // pen again anyway, the painter takes a pen of this thread's
            // own, the same on paper: only its miter limit differs, which
            // a bevel join (the pen's) never uses and the writer does not
            // write. A piece before any table keeps the default pen, as a
            // pen stated earlier would change how its lines are written.
            if (m_pen.joinStyle() == Qt::BevelJoin)
                m_pen.setMiterLimit(m_pen.miterLimit() + 1);
            m_painter.setPen(m_pen);
            // A header cell, as paintRow draws it: the fill, then the frame
            // that puts the pen and the empty brush back in the writer.
            const QRectF cell(0, 0, 1, 1);
            m_painter.fillRect(cell, kHeaderRowFill);
            m_painter.drawRect(cell);
        }
        m_printed = 1;
    }

    // Ends the document; the pages painted (a blank first page included).
    int finish() {
        if (!m_painter.end())
            throw OutputError(QStringLiteral("the pages could not be finished"));
        return m_printed;
    }

private:
    QPagedPaintDevice& m_device;
    const PrintStamp m_stamp;
    const QFont m_headerFont;
    Measures m_measures;
    QPainter m_painter;
    QRectF m_page;
    double m_line = 0;
    QPen m_pen;
    int m_printed = 0;
};

} // namespace

int paintPages(const SheetRun& run, QPagedPaintDevice& device, const PrintStamp& stamp) {
    SheetPainter painter(device, run.landscape, stamp);
    for (int sheetIndex = 0; sheetIndex < run.count; ++sheetIndex) {
        if (sheetIndex > 0 && run.progress && !run.progress(sheetIndex))
            throw OutputError::cancelled();
        painter.paint(run.sheetAt(sheetIndex));
    }
    if (run.progress && !run.progress(run.count))
        throw OutputError::cancelled();
    return painter.finish();
}

int writePdf(const Sheet& sheet, const QString& path, const PrintStamp& stamp) {
    return writePdf(std::vector<Sheet>{sheet}, path, stamp);
}

int writePdf(const std::vector<Sheet>& sheets, const QString& path, const PrintStamp& stamp) {
    return writePdf(runOf(sheets), path, stamp);
}

int writePdf(const SheetRun& run, const QString& path, const PrintStamp& stamp) {
    return writePdf(run, path, stamp, PdfThreads{});
}

namespace {

void prepareWriter(QPdfWriter& writer, const QString& title) {
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Tardel"));
    writer.setTitle(title);
}

// The whole run on one writer, on this thread.
int writeOnePdf(const SheetRun& run, QIODevice& file, const PrintStamp& stamp) {
    QPdfWriter writer(&file);
    // The document's title is the first sheet's, and goes into the file
    // before any page: that sheet is made first.
    std::optional<Sheet> first;
    if (run.count > 0)
        first = run.sheetAt(0);
    prepareWriter(writer, first ? first->title : QString());
    SheetRun titled = run;
    titled.sheetAt = [&run, &first](int i) {
        if (i == 0 && first) {
            Sheet sheet = std::move(*first);
            first.reset();
            return sheet;
        }
        return run.sheetAt(i);
    };
    return paintPages(titled, writer, stamp);
}

// A piece of a run: the sheets made already, then those its thread makes.
// The sheets and what the others are made from stay the caller's, and are
// let go on its thread: memory is given back where it was taken, rather
// than every thread waiting on the caller's heap.
struct Piece {
    std::vector<Sheet> made;
    std::vector<std::function<Sheet()>> toMake;
    int size() const { return static_cast<int>(made.size() + toMake.size()); }
};

enum class PieceStart { First, AfterSheets, AfterATable };

// A piece painted on a thread of its own into a PDF in memory; stop ends it
// early (OutputError::cancelled()).
QByteArray paintPiece(const Piece& piece, bool landscape, const QString& title, const PrintStamp& stamp,
                      PieceStart start, const std::atomic<bool>& stop) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        prepareWriter(writer, title);
        SheetPainter painter(writer, landscape, stamp);
        // Qt's writer states a page's pen according to what the pages
        // before it drew, so a document's first page is written otherwise
        // than the pages that follow. A piece after the first starts on a
        // second page, as the pages before it would have left the writer,
        // and its blank first page is left out of the joined file: every
        // page is written as one writer writes it.
        if (start != PieceStart::First)
            painter.startAfterABlankPage(start == PieceStart::AfterATable);
        for (const Sheet& sheet : piece.made) {
            if (stop)
                throw OutputError::cancelled();
            painter.paint(sheet);
        }
        for (const auto& make : piece.toMake) {
            if (stop)
                throw OutputError::cancelled();
            painter.paint(make());
        }
        painter.finish();
    }
    return buffer.buffer();
}

// The threads that paint the pieces of one run, each piece after another:
// a thread's fonts are set up once for the run rather than once a piece.
// Its end waits for the pieces given it.
class PaintingThreads {
public:
    explicit PaintingThreads(int count) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~PaintingThreads() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    PaintingThreads(const PaintingThreads&) = delete;
    PaintingThreads& operator=(const PaintingThreads&) = delete;

    std::future<QByteArray> paint(std::function<QByteArray()> piece) {
        std::packaged_task<QByteArray()> task(std::move(piece));
        std::future<QByteArray> painted = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_pieces.push_back(std::move(task));
        }
        m_wake.notify_one();
        return painted;
    }

private:
    void work() {
        for (;;) {
            std::packaged_task<QByteArray()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closed || !m_pieces.empty(); });
                if (m_pieces.empty())
                    return;
                task = std::move(m_pieces.front());
                m_pieces.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<QByteArray()>> m_pieces;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};

// The run shared among threads: this thread makes the sheets in order (they
// may read the school's file, whose connection belongs to it) and joins the
// pieces in order as they are done. At most two pieces per thread are being
// painted or wait, so memory holds a few pieces whatever the run's length,
// and the threads still have work while this one reads the next batch of
// rows.
int writeJoinedPdf(const SheetRun& run, QIODevice& file, const PrintStamp& stamp, int threads, int perPiece) {
    std::atomic<bool> stop = false;
    std::deque<std::unique_ptr<Piece>> paintingSheets; // each piece's, until it is joined
    std::deque<std::future<QByteArray>> painting;
    // Ends (waiting for the pieces given it) before the pieces are let go,
    // and after the stop below.
    PaintingThreads painters(threads);
    // However this ends, the pieces still painting are told to stop first;
    // the painting threads then finish them early.
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stopOnExit{stop};
    PdfJoin join(file);
    int joined = 0, joinedPieces = 0;
    PieceStart start = PieceStart::First;
    bool tableSoFar = false;
    const auto ready = [](const std::future<QByteArray>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const auto joinFirst = [&] {
        join.append(painting.front().get(), joinedPieces++ == 0 ? 0 : 1); // see paintPiece
        painting.pop_front();
        joined += paintingSheets.front()->size();
        paintingSheets.pop_front();
    };
    const auto waitForFirst = [&] {
        while (painting.front().wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (run.progress && !run.progress(joined))
                throw OutputError::cancelled();
        }
        joinFirst();
    };
    QString title;
    Piece piece;
    for (int i = 0; i < run.count; ++i) {
        if (i > 0 && run.progress && !run.progress(joined))
            throw OutputError::cancelled();
        if (i == 0 || !run.makeableAt) {
            piece.made.push_back(run.sheetAt(i));
            tableSoFar = tableSoFar || !piece.made.back().rows.empty(); // its header row is filled
            if (i == 0)
                title = piece.made.front().title; // the document's title is the first sheet's
        } else {
            SheetRun::Makeable makeable = run.makeableAt(i);
            piece.toMake.push_back(std::move(makeable.make));
            tableSoFar = tableSoFar || makeable.hasRows;
        }
        if (piece.size() == perPiece || i + 1 == run.count) {
            while (static_cast<int>(painting.size()) >= 2 * threads)
                waitForFirst();
            paintingSheets.push_back(std::make_unique<Piece>(std::move(piece)));
            const Piece& painted = *paintingSheets.back();
            painting.push_back(
                painters.paint([&painted, landscape = run.landscape, title, &stamp, start, &stop] {
                    return paintPiece(painted, landscape, title, stamp, start, stop);
                }));
            start = tableSoFar ? PieceStart::AfterATable : PieceStart::AfterSheets;
            piece = {};
        }
        while (!painting.empty() && ready(painting.front()))
            joinFirst();
    }
    while (!painting.empty())
        waitForFirst();
    if (run.progress && !run.progress(run.count))
        throw OutputError::cancelled();
    join.finish();
    return join.pageCount();
}

} // namespace

int writePdf(const SheetRun& run, const QString& path, const PrintStamp& stamp, const PdfThreads& threads) {
    const int workers = threads.threads > 0 ? threads.threads : std::clamp(QThread::idealThreadCount(), 1, 8);
    // Pieces small enough that every thread has several, so that the last
    // ones finish close together; large enough that a piece's own fonts and
    // kept layouts are a small part of it.
    const int perPiece =
        threads.sheetsPerPiece > 0 ? threads.sheetsPerPiece : std::clamp(run.count / (4 * workers), 8, 20);
    int pages = 0;
    // The page writer drops the errors of its device; the device given here
    // keeps them, and writeAtomically reports them (a full disk).
    writeAtomically(path, [&](QIODevice& file) {
        if (workers <= 1 || run.count < 2 * perPiece)
            pages = writeOnePdf(run, file, stamp);
        else
            pages = writeJoinedPdf(run, file, stamp, workers, perPiece);
    });
    return pages;
}

} // namespace tardel::output

#include "student_cards.h"

#include "lateness/direction_text.h"
#include "output/pages.h"

#include "output/atomic_file.h"
#include "output/sheet.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <memory>
#include <zint.h>

namespace tardel::documents {

namespace {

constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

// Millimetres on the page as the device's units.
class Page {
public:
    explicit Page(const QPagedPaintDevice& device) : m_perMm(device.logicalDpiX() / 25.4) {}
    double px(double mm) const { return mm * m_perMm; }
    QRectF rect(double x, double y, double w, double h) const { return {px(x), px(y), px(w), px(h)}; }

private:
    double m_perMm;
};

using Symbol = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// The barcode as zint's vector shapes: the bars or modules as rectangles in
// the symbol's own units. Vector shapes stay sharp at any printer's
// resolution and keep the PDF small, where a picture would have to be
// drawn at the printer's resolution to keep its edges.
Symbol encode(int symbology, const QString& number) {
    Symbol symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        throw output::OutputError(QStringLiteral("تعذّر رسم الرمز الشريطي"));
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray data = number.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()), 0);
    if (status >= ZINT_ERROR || !symbol->vector)
        throw output::OutputError(QStringLiteral("لا يمكن كتابة الرقم %1 رمزاً شريطياً: %2")
                                      .arg(number, QString::fromUtf8(symbol->errtxt)));
    return symbol;
}

// Draws the symbol's dark shapes into target, stretched to fill it.
void drawSymbol(QPainter& painter, const zint_symbol& symbol, const QRectF& target) {
    const zint_vector& vector = *symbol.vector;
    const double sx = target.width() / vector.width;
    const double sy = target.height() / vector.height;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
        if (r->colour != -1 && r->colour != 7) // foreground or black only; white is the card
            continue;
        painter.fillRect(
            QRectF(target.x() + r->x * sx, target.y() + r->y * sy, r->width * sx, r->height * sy), Qt::black);
    }
}

// A line of text inside a box, right to left, shrunk until it fits.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, double points, bool bold,
              Qt::Alignment alignment = Qt::AlignRight) {
    QFont font = output::pageFont(points, bold);
    painter.setFont(font);
    while (points > 5 && painter.fontMetrics().horizontalAdvance(text) > box.width()) {
        points -= 0.5;
        font.setPointSizeF(points);
        painter.setFont(font);
    }
    QTextOption option(alignment | Qt::AlignVCenter);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(box, text, option);
}

void drawCard(QPainter& painter, const Page& page, double x, double y, const QString& schoolName,
              const lateness::Student& student) {
    const Symbol qr = encode(BARCODE_QRCODE, student.number);
    const Symbol code128 = encode(BARCODE_CODE128, student.number);
    const double w = kCardWidthMm;
    drawLine(painter, page.rect(x + 4, y + 2.5, w - 8, 6), schoolName, 9, true, Qt::AlignHCenter);
    painter.setPen(QPen(Qt::darkGray, page.px(0.2)));
    painter.drawLine(QPointF(page.px(x + 4), page.px(y + 9.5)),
                     QPointF(page.px(x + w - 4), page.px(y + 9.5)));
    painter.setPen(Qt::black);
    // The QR code on the left, the texts to its right (read from the right).
    drawSymbol(painter, *qr, page.rect(x + 4, y + 12, 22, 22));
    drawLine(painter, page.rect(x + 29, y + 12, w - 33, 8), student.name.trimmed(), 12, true);
    drawLine(painter, page.rect(x + 29, y + 20.5, w - 33, 6),
             QStringLiteral("الصف: %1 — الفصل: %2")
                 .arg(lateness::withoutDirectionControls(student.grade),
                      lateness::withoutDirectionControls(student.section)),
             9, false);
    drawLine(painter, page.rect(x + 29, y + 27.5, w - 33, 6.5),
             QStringLiteral("رقم الطالب: %1").arg(lateness::withoutDirectionControls(student.number)), 11,
             true);
    // Code 128 across the foot, with a quiet zone on either side.
    drawSymbol(painter, *code128, page.rect(x + 10, y + 37.5, w - 20, 12));
}

// Short lines in the margins along every cutting line of the grid.
void drawCutMarks(QPainter& painter, const Page& page, double left, double top) {
    painter.setPen(QPen(Qt::black, page.px(0.15)));
    const double right = left + kCardsAcross * kCardWidthMm;
    const double bottom = top + kCardsDown * kCardHeightMm;
    const double gap = 1.5, length = 6;
    for (int i = 0; i <= kCardsAcross; ++i) {
        const double x = page.px(left + i * kCardWidthMm);
        painter.drawLine(QPointF(x, page.px(top - gap - length)), QPointF(x, page.px(top - gap)));
        painter.drawLine(QPointF(x, page.px(bottom + gap)), QPointF(x, page.px(bottom + gap + length)));
    }
    for (int j = 0; j <= kCardsDown; ++j) {
        const double y = page.px(top + j * kCardHeightMm);
        painter.drawLine(QPointF(page.px(left - gap - length), y), QPointF(page.px(left - gap), y));
        painter.drawLine(QPointF(page.px(right + gap), y), QPointF(page.px(right + gap + length), y));
    }
}

} // namespace

int paintCards(QPagedPaintDevice& device, const QString& schoolName,
               const std::vector<lateness::Student>& students) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const Page page(device);
    const double left = (kA4WidthMm - kCardsAcross * kCardWidthMm) / 2;
    const double top = (kA4HeightMm - kCardsDown * kCardHeightMm) / 2;
    QPainter painter(&device);
    painter.setLayoutDirection(Qt::RightToLeft);
    int pages = 0;
    for (size_t first = 0; first < students.size() || pages == 0; first += kCardsPerPage) {
        if (pages > 0)
            device.newPage();
        ++pages;
        drawCutMarks(painter, page, left, top);
        for (size_t k = first; k < students.size() && k < first + kCardsPerPage; ++k) {
            const int slot = int(k - first);
            // Right to left: the first card of a row at the right.
            const int column = kCardsAcross - 1 - slot % kCardsAcross;
            const int row = slot / kCardsAcross;
            drawCard(painter, page, left + column * kCardWidthMm, top + row * kCardHeightMm, schoolName,
                     students[k]);
        }
        if (students.empty())
            break;
    }
    painter.end();
    return pages;
}

int writeCardsPdf(const QString& path, const QString& schoolName,
                  const std::vector<lateness::Student>& students) {
    int pages = 0;
    output::writeAtomically(path, [&](QIODevice& file) {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("بطاقات الطلاب"));
        writer.setCreator(QStringLiteral("Tardel"));
        pages = paintCards(writer, schoolName, students);
    });
    return pages;
}

} // namespace tardel::documents

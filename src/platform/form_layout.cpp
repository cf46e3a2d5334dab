#include "form_layout.h"

#include "sorted_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace tardel::platform {

namespace {

// The named font when it is installed, otherwise a font that has Arabic
// glyphs, so no caption shows empty boxes.
QFont arabicFont(const QString& family, double points, bool bold) {
    QFont font;
    static const QStringList families = QFontDatabase::families(); // asked once: the list is costly
    if (families.contains(family)) {
        font.setFamily(family);
    } else {
        // The Arabic fallback fonts run wider than the named ones; a smaller
        // size keeps every caption inside its box.
        font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic"),
                          QStringLiteral("DejaVu Sans")});
        points *= 0.8;
    }
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString rgb(const int (&c)[3]) { return QStringLiteral("rgb(%1,%2,%3)").arg(c[0]).arg(c[1]).arg(c[2]); }

void applyStyle(QWidget* w, ControlStyle style) {
    switch (style) {
    case ControlStyle::Plain:
        break;
    case ControlStyle::Caption:
    case ControlStyle::CaptionBordered:
        w->setFont(arabicFont(QStringLiteral("Arial"), 12, true));
        w->setStyleSheet(QStringLiteral("color: white; background-color: %1;%2")
                             .arg(rgb(kCaptionRgb),
                                  style == ControlStyle::CaptionBordered ? QStringLiteral(" border: 1px solid black;")
                                                                         : QString()));
        break;
    case ControlStyle::ListHeading:
        w->setFont(arabicFont(QStringLiteral("Tahoma"), 14.25, false));
        w->setStyleSheet(QStringLiteral("color: white; background-color: %1;").arg(rgb(kCaptionRgb)));
        break;
    case ControlStyle::CheckCaption:
        w->setFont(arabicFont(QStringLiteral("Arial"), 12, true));
        w->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(kCaptionRgb)));
        break;
    case ControlStyle::Display:
        w->setFont(arabicFont(QStringLiteral("MS Sans Serif"), 9.75, false));
        w->setStyleSheet(QStringLiteral("color: palette(window-text); background-color: white; border: 1px solid black;"));
        break;
    case ControlStyle::Grey: {
        // A palette, not a style sheet: a style sheet would reach the cells
        // inside the box too.
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(192, 192, 192));
        w->setPalette(pal);
        w->setAutoFillBackground(true);
        break;
    }
    }
}

} // namespace

QWidget* buildControl(QWidget* parent, const ControlSpec& row) {
    QWidget* w = nullptr;
    switch (row.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(row.caption, parent);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        w = label;
        break;
    }
    case ControlKind::TextBox: {
        auto* edit = new QLineEdit(row.caption, parent);
        edit->setAlignment(Qt::AlignCenter);
        if (row.maxLength > 0)
            edit->setMaxLength(row.maxLength);
        w = edit;
        break;
    }
    case ControlKind::DropDownList:
    case ControlKind::EditableCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(row.kind == ControlKind::EditableCombo);
        combo->addItems(row.items);
        combo->setCurrentIndex(-1); // a new list box has no current item
        w = combo;
        break;
    }
    case ControlKind::SortedList:
    case ControlKind::CheckList:
        w = new SortedList(row.kind == ControlKind::CheckList, parent);
        static_cast<SortedList*>(w)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    case ControlKind::CheckBox:
        w = new QCheckBox(row.caption, parent);
        break;
    case ControlKind::Button:
        w = new QPushButton(row.caption, parent);
        break;
    case ControlKind::Shape: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(2);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = frame;
        break;
    }
    case ControlKind::Picture: {
        auto* frame = new QFrame(parent);
        frame->setAutoFillBackground(true);
        w = frame;
        break;
    }
    case ControlKind::VScrollBar: {
        auto* bar = new QScrollBar(Qt::Vertical, parent);
        bar->setLayoutDirection(Qt::LeftToRight);
        w = bar;
        break;
    }
    }
    w->setObjectName(QString::fromLatin1(row.name));
    w->setGeometry(twipsToPixels(row.left), twipsToPixels(row.top), twipsToPixels(row.width),
                   twipsToPixels(row.height));
    applyStyle(w, row.style);
    if (!row.accessibleName.isEmpty())
        w->setAccessibleName(row.accessibleName);
    return w;
}

void buildControls(QWidget* parent, const std::vector<ControlSpec>& table) {
    for (const auto& row : table)
        buildControl(parent, row);
}

void setUpWindow(QWidget* window, const QString& caption, int widthTwips, int heightTwips) {
    window->setWindowTitle(caption);
    window->setLayoutDirection(Qt::RightToLeft);
    window->setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(kWindowRgb[0], kWindowRgb[1], kWindowRgb[2]));
    window->setPalette(pal);
    const QWidget* owner = window->parentWidget();
    const QRect area = owner ? owner->window()->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                 : QRect());
    if (area.isValid())
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace tardel::platform

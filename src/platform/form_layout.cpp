#include "form_layout.h"

#include "sorted_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// Enter on a focused button presses it, as Space does.
class EnterPressesButton final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the key press here, so it does not travel on to the dialog and press its
    // default button as well. A disabled button lets the key through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A display that shows a value under a caption (a counter, a total): screen
// readers hear the caption as its name and the shown number as its value.
class ValueDisplayAccessible final : public QAccessibleWidget {
public:
    explicit ValueDisplayAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        // The cast holds because valueDisplayFactory makes this object for a ValueLabel and for
        // nothing else.
        auto* label = static_cast<QLabel*>(widget());
        switch (t) {
        case QAccessible::Name:
            return label->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return label->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// Qt asks the installed factories for an interface by class name. Returning null for other classes
// leaves them to the next factory or to Qt's own.
QAccessibleInterface* valueDisplayFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(ValueLabel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ValueDisplayAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QString rgb(const int (&c)[3]) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c[0]).arg(c[1]).arg(c[2]);
}

// Sets the font and colours for a style. The style sheets name no font, so the one given by
// setFont stays in force and fitCaption can shrink it later.
void applyStyle(QWidget* w, ControlStyle style) {
    switch (style) {
    case ControlStyle::Plain:
        break;
    case ControlStyle::Caption:
    case ControlStyle::CaptionBordered:
        w->setFont(arabicFont(QStringLiteral("Arial"), 12, true));
        w->setStyleSheet(QStringLiteral("color: white; background-color: %1;%2")
                             .arg(rgb(kCaptionRgb), style == ControlStyle::CaptionBordered
                                                        ? QStringLiteral(" border: 1px solid black;")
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
        w->setStyleSheet(
            QStringLiteral("color: palette(window-text); background-color: white; border: 1px solid black;"));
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

// Puts a window's controls at their grown places whenever it is resized.
class GrowingControls final : public QObject {
public:
    // Takes the window's size and its children's places as the layout to grow from, so the
    // controls must be built and the menu bar placed before this runs. A control added later is
    // not moved. The window owns this object.
    GrowingControls(QWidget* window, const QStringList& tall) : QObject(window), m_base(window->size()) {
        for (QObject* child : window->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // A dialog that belongs to the window is a child too, but has its own place on the
            // screen.
            if (!w || w->isWindow())
                continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                m_bar = bar;
                // The bar keeps its height, and the controls grow in the space below it. bottom()
                // is the last row inside the bar, hence the 1.
                m_top = bar->geometry().bottom() + 1;
                continue;
            }
            m_controls.push_back({w, w->geometry(), tall.contains(w->objectName())});
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QSize now = static_cast<QWidget*>(watched)->size();
            // The bar is stretched across the window but is not scaled with the controls.
            if (m_bar)
                m_bar->setGeometry(0, 0, now.width(), m_top);
            for (const Placed& c : m_controls) {
                if (c.control) // a control the window took away is left alone
                    c.control->setGeometry(grownRect(c.laidOut, m_base, now, m_top, c.tall));
            }
        }
        // The event is passed on, so the window still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    struct Placed {
        // Becomes null when the control is deleted, which the resize handler tests for.
        QPointer<QWidget> control;
        QRect laidOut;
        bool tall;
    };
    QSize m_base;
    QMenuBar* m_bar = nullptr;
    int m_top = 0;
    std::vector<Placed> m_controls;
};

} // namespace

// Scales a control's place from the laid-out window size to the present one, leaving the top
// pixels for the menu bar out of the vertical scale. Places are always worked out from the
// original layout, not from the last one, so rounding does not add up over many resizes.
QRect grownRect(const QRect& laidOut, const QSize& base, const QSize& now, int top, bool tall) {
    // A base without width, or without height below the bar, leaves the scale at 1 instead of
    // dividing by zero.
    const double across = base.width() > 0 ? double(now.width()) / base.width() : 1.0;
    const double down = base.height() > top ? double(now.height() - top) / (base.height() - top) : 1.0;
    const int left = qRound(laidOut.x() * across);
    // Both edges are rounded and the width is their difference, so two controls that touched
    // before still touch. At 1.5 times, x 5 and width 5 give the edges 8 and 15, so the width is
    // 7.
    const int width = qRound((laidOut.x() + laidOut.width()) * across) - left;
    const double y = top + (laidOut.y() - top) * down;
    if (tall) {
        const int grownTop = qRound(y);
        return {left, grownTop, width,
                qRound(top + (laidOut.y() + laidOut.height() - top) * down) - grownTop};
    }
    // A control that is not tall keeps its height and sits in the middle of its grown space. With
    // top 0 and a window twice as high, y 20 and height 30 give the centre 70 and the new y 55; a
    // tall one would get y 40 and height 60.
    const double centre = y + laidOut.height() * down / 2;
    return {left, qRound(centre - laidOut.height() / 2.0), width, laidOut.height()};
}

void letWindowGrow(QWidget* window, const QStringList& tall) {
    const QSize laidOut = window->size();
    // The laid-out size becomes the smallest, so controls never get less room than they were
    // designed for; the maximum is lifted because setFixedSize had set it as well.
    window->setMinimumSize(laidOut);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->installEventFilter(new GrowingControls(window, tall));
}

// Makes the widget for one row as a child of parent, which owns it. The steps after the switch are
// common to all kinds, and their order matters: fitCaption measures with the final width and font,
// so it must come after setGeometry and applyStyle.
QWidget* buildControl(QWidget* parent, const ControlSpec& row) {
    QWidget* w = nullptr;
    switch (row.kind) {
    case ControlKind::Label: {
        QLabel* label = nullptr;
        // An accessible name marks a label that shows a value; a plain caption is read out by its
        // own text.
        if (row.accessibleName.isEmpty()) {
            label = new QLabel(row.caption, parent);
        } else {
            // A static initialiser runs once, so the factory is installed with the first value
            // label and not again for later ones.
            static const bool factoryInstalled = [] {
                QAccessible::installFactory(valueDisplayFactory);
                return true;
            }();
            Q_UNUSED(factoryInstalled);
            label = new ValueLabel(row.caption, parent);
        }
        // Captions, and values read from the data: shown as written, never
        // as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        w = label;
        break;
    }
    case ControlKind::TextBox: {
        auto* edit = new QLineEdit(row.caption, parent);
        edit->setAlignment(Qt::AlignCenter);
        // Zero or less leaves Qt's own limit in place.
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
        // The list never shows a horizontal bar, so a line wider than the list is not reached by
        // scrolling with one.
        static_cast<SortedList*>(w)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    case ControlKind::CheckBox:
        w = new QCheckBox(row.caption, parent);
        break;
    case ControlKind::Button:
        w = new QPushButton(row.caption, parent);
        // The filter is a child of the button and is deleted with it.
        w->installEventFilter(new EnterPressesButton(w));
        break;
    case ControlKind::Shape: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(2);
        // The frame is drawn as decoration: clicks pass through it to whatever lies beneath.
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
        // Set explicitly, because the bar would otherwise take the right-to-left direction of its
        // window.
        bar->setLayoutDirection(Qt::LeftToRight);
        w = bar;
        break;
    }
    }
    // The name is the key by which a control is looked up later: setTabOrder uses it, and so does
    // the tall list of letWindowGrow.
    w->setObjectName(QString::fromLatin1(row.name));
    w->setGeometry(twipsToPixels(row.left), twipsToPixels(row.top), twipsToPixels(row.width),
                   twipsToPixels(row.height));
    applyStyle(w, row.style);
    if (!row.accessibleName.isEmpty())
        w->setAccessibleName(row.accessibleName);
    fitCaption(w);
    return w;
}

namespace {

// How wide a control's caption is (a combo box: its widest item) and the
// room it has.
struct CaptionWidth {
    int needed = 0;
    int room = 0;
};

CaptionWidth captionWidth(const QWidget* control) {
    // A combo box shows its items in its edit field, beside the arrow.
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        CaptionWidth width;
        width.room = combo->style()
                         ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                         .width();
        for (int i = 0; i < combo->count(); ++i)
            width.needed = std::max(width.needed, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        return width;
    }
    return {control->sizeHint().width(), control->width()};
}

} // namespace

bool captionOverflows(const QWidget* control) {
    const CaptionWidth width = captionWidth(control);
    return width.needed > width.room;
}

void fitCaption(QWidget* control) {
    // Plain lists and pictures have no caption of their own.
    if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control) &&
        !qobject_cast<QComboBox*>(control))
        return;
    control->ensurePolished();
    const CaptionWidth atStart = captionWidth(control);
    if (atStart.needed <= atStart.room)
        return;
    // The caption gets the largest size, a quarter point at a time below
    // its own and never below 6 points, at which it fits. Every size tried
    // loads a font of its own (about a millisecond each, a tenth of the
    // main window's start for one combo box tried size by size), so the
    // sizes are not tried one by one from the top: the widths measured so
    // far tell where the caption fits (the width grows with the size), and
    // only the sizes around that are tried. The sizes are those that
    // stepping down from the top would pass, and the size found is the one
    // it would stop at (tst_controls compares the two).
    QFont font = control->font();
    std::vector<double> sizes{font.pointSizeF()};
    while (sizes.back() > 6)
        sizes.push_back(sizes.back() - 0.25);
    const int last = int(sizes.size()) - 1; // where stepping stops, fitting or not
    std::vector<std::optional<CaptionWidth>> measured(sizes.size());
    measured[0] = atStart;
    const auto excess = [&](int step) {
        if (!measured[size_t(step)]) {
            font.setPointSizeF(sizes[size_t(step)]);
            control->setFont(font);
            measured[size_t(step)] = captionWidth(control);
        }
        return double(measured[size_t(step)]->needed - measured[size_t(step)]->room);
    };
    int tooLarge = 0;  // a step known to overflow
    int answer = last; // a step known to fit, or where stepping stops
    int latest = 0;    // the two steps measured last
    std::optional<int> before;
    while (answer - tooLarge > 1) {
        double guess = tooLarge + 1;
        if (before && excess(*before) != excess(latest)) {
            // Where the line through the last two widths meets the room.
            guess = latest + excess(latest) * (*before - latest) / (excess(latest) - excess(*before));
        } else if (atStart.needed > 0) {
            // The width in proportion to the size.
            guess = (sizes[0] - sizes[0] * atStart.room / atStart.needed) / 0.25;
        }
        const int probe = int(std::clamp(std::ceil(guess), double(tooLarge + 1), double(answer - 1)));
        if (excess(probe) <= 0)
            answer = probe;
        else
            tooLarge = probe;
        before = latest;
        latest = probe;
    }
    font.setPointSizeF(sizes[size_t(answer)]);
    control->setFont(font);
}

// Chains the named controls in the order given. Qt links two widgets at a time, so the pairs must
// be set from first to last: for A, B, C it is A to B, then B to C.
void setTabOrder(const QWidget* window, const QStringList& names) {
    QWidget* previous = nullptr;
    for (const QString& name : names) {
        QWidget* w = control<QWidget>(window, name);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Rows are built in table order, and a later sibling lies on top of an earlier one where they
// overlap, so moving a row can change what is covered.
void buildControls(QWidget* parent, const std::vector<ControlSpec>& table) {
    for (const auto& row : table)
        buildControl(parent, row);
}

// Adds the bar at the top and makes the window taller by its height, so the controls keep their
// size and distances. Call it once for a window, as another call would shift the controls again.
void placeMenuBar(QWidget* window, QMenuBar* bar) {
    bar->setParent(window);
    // Keeps the bar inside the window even where the system would show it at the top of the
    // screen, since the space made for it here would otherwise stay empty.
    bar->setNativeMenuBar(false);
    const int height = bar->sizeHint().height();
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // The bar is itself a child by now and must stay at the top; separate windows such as
        // dialogs are not moved either.
        if (w && w != bar && !w->isWindow())
            w->move(w->x(), w->y() + height);
    }
    window->setFixedSize(window->width(), window->height() + height);
    bar->setGeometry(0, 0, window->width(), height);
    // setParent hides a widget, so the bar has to be shown again.
    bar->show();
}

void setUpWindow(QWidget* window, const QString& caption, int widthTwips, int heightTwips) {
    window->setWindowTitle(caption);
    window->setLayoutDirection(Qt::RightToLeft);
    // Set before the window is centred below, which uses its width and height.
    window->setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(kWindowRgb[0], kWindowRgb[1], kWindowRgb[2]));
    window->setPalette(pal);
    // A window with an owner is centred over it, any other on the primary screen. Without a screen
    // the rectangle is invalid and the window stays where it is.
    const QWidget* owner = window->parentWidget();
    const QRect area =
        owner ? owner->window()->frameGeometry()
              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect());
    if (area.isValid())
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

// Adds the two buttons as the form's next row, so call it after the other rows. The dialog's title
// must be set by then too, because the minimum width is measured from it.
void addSaveAndCancel(QDialog& dialog, QFormLayout* form) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The standard buttons keep their roles, which drive accepted and rejected; only their
    // captions are replaced.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("حفظ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("إلغاء"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The title's width plus 200 pixels, so that a narrow form does not cut the title short.
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 200);
}

} // namespace tardel::platform

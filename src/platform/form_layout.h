#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace tardel::platform {

// Windows are built from one table of controls each. Positions are given
// in twips (1/1440 inch) and shown at 15 twips per pixel (96 dpi).
constexpr int twipsToPixels(int twips) {
    return (twips + 7) / 15;
}

enum class ControlKind {
    Label,         // a caption or a display
    TextBox,       // one-line text field
    DropDownList,  // combo box that accepts only its items
    EditableCombo, // combo box with free text
    SortedList,    // list that keeps its items sorted
    CheckList,     // sorted list with a check box per item
    CheckBox,
    Button,
    Shape,   // a framing rectangle
    Picture, // a clipping box for child controls
    VScrollBar,
};

enum class ControlStyle {
    Plain,
    Caption,         // white bold Arial 12 on dark teal, centred
    CaptionBordered, // the same with a single border
    ListHeading,     // white Tahoma 14.25 on dark teal, centred
    CheckCaption,    // bold Arial 12 in dark teal on the window colour
    Display,         // window colours, single border, centred (counters, dates, totals, cells)
    Grey,            // grey picture box
};

struct ControlSpec {
    const char* name; // objectName: the control's name, index in parentheses
    ControlKind kind;
    int left, top, width, height; // twips
    QString caption{};            // caption or initial text
    QStringList items{};          // initial items of lists and combo boxes
    ControlStyle style = ControlStyle::Plain;
    int maxLength = 0;        // text boxes: 0 for no limit
    QString accessibleName{}; // what a screen reader announces
};

// A label that shows a value under a caption elsewhere (a counter, a total).
// Screen readers hear its accessible name (the caption) as its name and the
// shown text as its value.
class ValueLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

// Creates one control as a child of parent, placed and styled by its row.
QWidget* buildControl(QWidget* parent, const ControlSpec& row);

// Creates every control of a table.
void buildControls(QWidget* parent, const std::vector<ControlSpec>& table);

// Makes the controls named, in that order, the window's Tab order. A name
// missing from the window is a programming error.
void setTabOrder(const QWidget* window, const QStringList& names);

// Shrinks a control's font until its caption (or, for a combo box, its
// longest item) fits the width the control has; never below 6 points.
void fitCaption(QWidget* control);
// Whether a control's caption (a combo box: any of its items) is wider than
// the room the control gives it.
bool captionOverflows(const QWidget* control);

// The control built under that name; a name missing from the table is a
// programming error and stops the program.
template <class T> T* control(const QWidget* window, const QString& name) {
    T* c = window->findChild<T*>(name, Qt::FindDirectChildrenOnly);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// The window background colour (light green) and the caption colour.
inline constexpr int kWindowRgb[3] = {190, 223, 193};
inline constexpr int kCaptionRgb[3] = {0, 64, 64};

// Puts a filled menu bar above a window's controls. The controls keep their
// places relative to the client area below the bar (none moves against
// another or is resized); the window grows by the bar's height.
void placeMenuBar(QWidget* window, QMenuBar* bar);

// Gives a top-level window its fixed size (in twips), background and
// right-to-left direction, and centres it on the screen or its owner.
void setUpWindow(QWidget* window, const QString& caption, int widthTwips, int heightTwips);

// Where a control laid out at laidOut in a window of size base stands when
// the window is now large: every place and width grows in proportion (the
// rows below a menu bar of height top, the bar not); a tall control's
// height grows too, any other keeps its height about its grown centre.
QRect grownRect(const QRect& laidOut, const QSize& base, const QSize& now, int top, bool tall);

// Lets a window built from a table be made larger (maximised) than the
// size it is laid out at, which stays its size when it opens and its
// smallest: its controls then stand at their grown places (grownRect), the
// named ones growing tall. Call after the menu bar is placed.
void letWindowGrow(QWidget* window, const QStringList& tall);

// Puts "حفظ" and "إلغاء" at the foot of a small settings dialog's form
// (accepting and rejecting it), and makes the dialog wide enough for its
// whole title beside the title bar's buttons.
void addSaveAndCancel(QDialog& dialog, QFormLayout* form);

} // namespace tardel::platform

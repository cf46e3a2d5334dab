/*
 * Holds the main window's design as data: one row per control, with its name, kind, place, size,
 * caption, list items and style. MainWindow::buildControls hands the table to the platform layer,
 * which creates the controls, and then fetches them by the names given here. A name changed in
 * this table must therefore change in those lookups and in the tab order as well. Behaviour is
 * wired up elsewhere; the lists for schools, grades, sections and weeks start empty here because
 * their contents are filled in at run time.
 */
#include "layout.h"

#include "dates/day_offset.h"

namespace tardel::main_screen {

using platform::ControlKind;
using platform::ControlSpec;
using platform::ControlStyle;
using K = ControlKind;
using S = ControlStyle;

// The table is a function-local static, so it is built on the first call, along with the offset
// items it asks the dates code for, and every later call returns the same vector. Building it on
// demand also avoids depending on the order in which globals of different source files are
// initialised. Callers get a const reference and share one table, so a change to a control while
// the program runs belongs on the widget, not here.
const std::vector<ControlSpec>& mainLayout() {
    // Places are in twips: left, top, width, height. Neighbours sit close, so check the sums
    // before moving anything: the hours box starts at 4080 and the arrival box ends at 3480 + 555
    // = 4035, while the search boxes end at 930 + 255 = 1185, just above the headings at 1200. The
    // window reads from right to left, so captions stand to the right of their fields. Item order
    // carries meaning: the term is taken as the list's index plus 1, so the first item must stay
    // term 1, and the index of Combo5 is what the date shift receives.
    static const std::vector<ControlSpec> table = {
        // The frame goes first so that it lies under the panel's controls.
        {"Shape1", K::Shape, 3360, 1200, 3615, 5295},

        {"Combo4", K::DropDownList, 5520, 120, 3135, 315, {}, {}, S::Plain, 0, QStringLiteral("المدرسة")},
        {"Combo5", K::DropDownList, 2640, 120, 735, 315, {}, dates::offsetItems(), S::Plain, 0,
         QStringLiteral("ضبط التقويم الهجري")},
        {"Label1(18)", K::Label, 120, 120, 1710, 315, QStringLiteral("التاريخ"), {}, S::Display},
        {"Combo1", K::DropDownList, 6840, 600, 1935, 315, {}, {}, S::Plain, 0, QStringLiteral("الصف")},
        {"Combo2", K::DropDownList, 4080, 600, 1455, 315, {}, {}, S::Plain, 0, QStringLiteral("الفصل")},
        {"Check1", K::CheckBox, 2400, 600, 1455, 315, QStringLiteral("جميع الفصول"), {}, S::CheckCaption},
        {"Check2", K::CheckBox, 240, 600, 1935, 315, QStringLiteral("جميع طلاب المدرسة"), {}, S::CheckCaption},

        {"Text1(0)", K::TextBox, 4800, 1440, 375, 315, QStringLiteral("Text1"), {}, S::Plain, 2,
         QStringLiteral("التاريخ: اليوم")},
        {"Text1(1)", K::TextBox, 4320, 1440, 375, 315, QStringLiteral("Text1"), {}, S::Plain, 2,
         QStringLiteral("التاريخ: الشهر")},
        {"Text1(2)", K::TextBox, 3480, 1440, 735, 315, QStringLiteral("Text1"), {}, S::Plain, 4,
         QStringLiteral("التاريخ: السنة")},
        {"Combo3(1)", K::DropDownList, 3480, 1920, 1695, 315, {}, {}, S::Plain, 0, QStringLiteral("الأسبوع")},
        {"Combo3(2)", K::DropDownList, 3480, 2400, 1695, 315, {}, {QStringLiteral("الأول"), QStringLiteral("الثاني")},
         S::Plain, 0, QStringLiteral("الفصل الدراسي")},
        {"Combo3(0)", K::DropDownList, 3480, 2880, 1695, 315, {},
         {QString(), QStringLiteral("تأخر عن التمارين الصباحية"), QStringLiteral("تأخر عن الحصة الدراسية")}, S::Plain, 0,
         QStringLiteral("نوع التأخر")},
        {"Text1(3)", K::TextBox, 4680, 3360, 495, 315, QStringLiteral("00"), {}, S::Plain, 2,
         QStringLiteral("المدة: الدقائق")},
        {"Text1(4)", K::TextBox, 4080, 3360, 495, 315, QStringLiteral("00"), {}, S::Plain, 2,
         QStringLiteral("المدة: الساعات")},
        {"Combo3(3)", K::DropDownList, 3480, 3720, 1695, 315, {},
         {QStringLiteral("-"), QStringLiteral("نعم"), QStringLiteral("لا")}, S::Plain, 0, QStringLiteral("العذر مقبول")},
        {"Combo3(4)", K::EditableCombo, 3480, 4440, 3375, 315, {}, {}, S::Plain, 0, QStringLiteral("السبب")},

        {"List7", K::CheckList, 7080, 1680, 2895, 4785, {}, {}, S::Plain, 0, QStringLiteral("الحضور")},
        {"List5", K::CheckList, 360, 1680, 2895, 4785, {}, {}, S::Plain, 0, QStringLiteral("المتأخرين")},

        {"Label2(2)", K::Label, 3600, 4920, 1335, 315, QStringLiteral("0"), {}, S::Display, 0,
         QStringLiteral("عدد الطلاب")},
        {"Label2(0)", K::Label, 3600, 5280, 1335, 315, QStringLiteral("0"), {}, S::Display, 0,
         QStringLiteral("عدد الحضور")},
        {"Label2(1)", K::Label, 3600, 5640, 1335, 315, QStringLiteral("0"), {}, S::Display, 0,
         QStringLiteral("عدد المتأخرين")},
        {"Label2(3)", K::Label, 3600, 6000, 1335, 315, QStringLiteral("0"), {}, S::Display, 0,
         QStringLiteral("نسبة التأخر")},

        {"Command1", K::Button, 7200, 6720, 2775, 615, QStringLiteral("إضافة المحدد إلي المتأخرين")},
        {"Command4", K::Button, 5280, 6720, 1695, 615, QStringLiteral("خروج")},
        {"Command5", K::Button, 3480, 6720, 1695, 615, QStringLiteral("عرض تأخر طالب")},
        {"Command2", K::Button, 360, 6720, 2895, 615, QStringLiteral("إضافة المحدد إلى الحضور")},

        {"Label1(0)", K::Label, 8760, 600, 1110, 315, QStringLiteral("الصف"), {}, S::Caption},
        {"Label1(1)", K::Label, 5520, 600, 1110, 315, QStringLiteral("الفصل"), {}, S::Caption},
        {"Label1(2)", K::Label, 5280, 1440, 1590, 315, QStringLiteral("التاريخ"), {}, S::Caption},
        {"Label1(3)", K::Label, 5280, 3360, 1590, 315, QStringLiteral("المدة"), {}, S::Caption},
        {"Label1(4)", K::Label, 5280, 1920, 1590, 315, QStringLiteral("الأسبوع"), {}, S::Caption},
        {"Label1(5)", K::Label, 5280, 2400, 1590, 315, QStringLiteral("الفصل الدراسي"), {}, S::Caption},
        {"Label1(6)", K::Label, 5280, 3720, 1590, 315, QStringLiteral("العذر مقبول"), {}, S::Caption},
        {"Label1(7)", K::Label, 5280, 4080, 1590, 315, QStringLiteral("السبب"), {}, S::Caption},
        {"Label1(8)", K::Label, 7080, 1200, 2910, 435, QStringLiteral("الحضور"), {}, S::ListHeading},
        {"Label1(9)", K::Label, 360, 1200, 2910, 435, QStringLiteral("المتأخرين"), {}, S::ListHeading},
        {"Label1(10)", K::Label, 5040, 5280, 1590, 315, QStringLiteral("عدد الحضور"), {}, S::Caption},
        {"Label1(11)", K::Label, 5040, 5640, 1590, 315, QStringLiteral("عدد المتأخرين"), {}, S::Caption},
        {"Label1(12)", K::Label, 5040, 4920, 1590, 315, QStringLiteral("عدد الطلاب"), {}, S::Caption},
        {"Label1(13)", K::Label, 5040, 6000, 1590, 315, QStringLiteral("نسبة التأخر"), {}, S::Caption},
        {"Label1(14)", K::Label, 8760, 120, 1110, 315, QStringLiteral("المدرسة"), {}, S::Caption},
        {"Label1(15)", K::Label, 3480, 120, 1950, 315, QStringLiteral("ضبط التقويم الهجري"), {}, S::Caption},
        {"Label1(16)", K::Label, 5280, 2880, 1590, 315, QStringLiteral("نوع التأخر"), {}, S::Caption},
        {"Label1(17)", K::Label, 1800, 120, 750, 315, QStringLiteral("التاريخ"), {}, S::Caption},

        // Added to the school system's window, in space it left free: the
        // search boxes above the two lists, and the arrival time beside the
        // duration.
        {"presentSearch", K::TextBox, 7080, 930, 2895, 255, {}, {}, S::Plain, 0, QStringLiteral("بحث في الحضور")},
        {"lateSearch", K::TextBox, 360, 930, 2895, 255, {}, {}, S::Plain, 0, QStringLiteral("بحث في المتأخرين")},
        {"arrivalTime", K::TextBox, 3480, 3360, 555, 315, {}, {}, S::Plain, 0, QStringLiteral("وقت الوصول")},
    };
    // The reference stays valid after the call because the static vector lives until the program
    // ends.
    return table;
}

} // namespace tardel::main_screen

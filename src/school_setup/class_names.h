#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Grade and section names as schools write them in their rosters, and the
// order their codes follow.
namespace tardel::school_setup {

// A text made comparable: no tatweel or short vowels, one form of alef, ه for
// ة, ي for ى, Latin letters in lower case, single blanks; invisible direction
// marks dropped.
QString comparable(const QString& text);

// The known grades from the first intermediate to the third secondary, in
// school order, under the names the roster stores.
const QStringList& knownGradeNames();

// The place of a grade among the known grades (0 for the first
// intermediate), whatever common spelling it has ("الأول المتوسط",
// "أول متوسط", "1 متوسط", "الصف الثالث الثانوي"); -1 for any other name.
int knownGradeIndex(const QString& name);

// The grades' codes: the known grades in school order, then any others in the
// order they first appear. names are the grades as first met, each once
// (after comparable()); the result is their indexes in code order.
std::vector<int> gradeCodeOrder(const QStringList& names);

// The sections' codes within a grade: numbers by value, then single Arabic
// letters in the abjad order schools use (أ ب ج د هـ و ز ح ط ي ...), then any
// other name in the order of first appearance. The result is the indexes of
// names in code order.
std::vector<int> sectionCodeOrder(const QStringList& names);

} // namespace tardel::school_setup

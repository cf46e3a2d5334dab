#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The order in which the lists of students are read: Arabic alphabetical
// (the forms of alef together), equal names as they came. The daily lists,
// the late list's pages and the summary sort by it.
namespace tardel::lateness {

// Whether name a comes before name b. The collator may call two different
// texts equal (it ignores some marks); code-point order then decides, so
// only identical texts compare equal.
bool nameLessThan(const QString& a, const QString& b);
// The same as a three-way comparison: negative, zero or positive.
int compareNames(const QString& a, const QString& b);

// The positions of names in that order; equal names keep their order.
std::vector<int> nameOrder(const QStringList& names);

} // namespace tardel::lateness

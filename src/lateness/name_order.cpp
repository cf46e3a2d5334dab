/*
 * Puts Arabic names in alphabetical order through one shared collator and settles its ties by code
 * point. The pairwise comparison asks the collator directly, while the list sort compares
 * precomputed keys, so both need the same tie-break to agree.
 */
#include "name_order.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace tardel::lateness {

namespace {

const QCollator& arabicCollator() {
    // Built on the first call and shared afterwards. Numeric mode compares digit runs as numbers,
    // so "2" comes before "10".
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

} // namespace

int compareNames(const QString& a, const QString& b) {
    const int c = arabicCollator().compare(a, b);
    if (c != 0)
        return c;
    return a.compare(b);
}

bool nameLessThan(const QString& a, const QString& b) {
    return compareNames(a, b) < 0;
}

std::vector<int> nameOrder(const QStringList& names) {
    // Sorted by collation keys computed once per name.
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(static_cast<size_t>(names.size()));
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        keys.emplace_back(arabicCollator().sortKey(names[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [&names](const auto& x, const auto& y) {
        const int c = x.first.compare(y.first);
        if (c != 0)
            return c < 0;
        // Equal keys can hide different texts, so the texts decide. Identical ones give 0 and the
        // stable sort leaves them as they came.
        return names[x.second].compare(names[y.second]) < 0;
    });
    std::vector<int> order;
    order.reserve(keys.size());
    for (const auto& [key, index] : keys)
        order.push_back(index);
    return order;
}

} // namespace tardel::lateness

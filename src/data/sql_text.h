#pragma once

#include <QString>
#include <QVariantList>

namespace tardel::data {

// A statement and the values bound to its placeholders. Student numbers
// always travel in params, never inside text.
struct SqlText {
    QString text;
    QVariantList params;
};

} // namespace tardel::data

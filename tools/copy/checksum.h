#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tardel::copy {

// A value as the checksum sees it, the same whichever side it was read on:
// NULL, date-and-time text to the second, numbers by their value, the rest
// as text.
QByteArray canonical(const QVariant& v);

// A sum of the rows' hashes: the same for the same rows in any order.
class Checksum {
public:
    void add(const QVariantList& row);
    QString text() const { return QString::number(m_sum, 16).rightJustified(16, u'0'); }
    qint64 rows() const { return m_rows; }

private:
    quint64 m_sum = 0;
    qint64 m_rows = 0;
};

} // namespace tardel::copy

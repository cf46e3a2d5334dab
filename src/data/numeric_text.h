#pragma once

#include <QString>
#include <QStringView>

namespace tardel::data {

// The leading number of a text as the school system reads codes and date
// parts: blanks are skipped, an optional sign, digits and one decimal point
// are taken, anything else ends the number. Empty text, or text without a
// leading number, gives 0.
double leadingNumber(QStringView text);

// A number written back in plain decimal digits: no blank, no leading zeros,
// no exponent, no trailing zeros after a decimal point ("05" -> "5").
QString plainDecimal(double value);

// leadingNumber followed by plainDecimal: the form in which codes and date
// parts are written into a SQL text.
QString numericText(QStringView text);

// The digits ٠١٢٣٤٥٦٧٨٩ and ۰۱۲۳۴۵۶۷۸۹ as 0-9; everything else unchanged.
QString asciiDigits(const QString& text);

} // namespace tardel::data

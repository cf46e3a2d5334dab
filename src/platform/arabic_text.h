#pragma once

#include <QString>
#include <QValidator>

namespace tardel::platform {

// The form names are compared in when the clerk searches: the forms of alef
// (أ إ آ ٱ) as ا, taa marbuta as haa, alef maqsura as yaa, without
// diacritics and tatweel, digits as ASCII, lower case.
QString searchKey(const QString& text);

// Whether an entry (its name and student number) matches what was typed
// into a search box: any part of the name, or of the number.
bool matchesSearch(const QString& name, const QString& number, const QString& typed);

// Digits only, up to maxLength of them, typed or pasted, in any of the three
// digit forms; what is kept is ASCII.
class DigitsValidator : public QValidator {
public:
    DigitsValidator(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_maxLength;
};

} // namespace tardel::platform

#pragma once

#include <QString>
#include <QValidator>

namespace tardel::platform {

// The form names are compared in when the clerk searches: the forms of alef
// (أ إ آ ٱ) as ا, taa marbuta as haa, alef maqsura as yaa, without
// diacritics and tatweel, digits as ASCII, lower case.
QString searchKey(const QString& text);

// An entry's name and student number in the form a search compares them,
// made once for a list that is searched again at every keystroke.
struct SearchKeys {
    QString name; // spaces run together, as in the typed key
    QString number;
    static SearchKeys of(const QString& name, const QString& number) {
        return {searchKey(name).simplified(), searchKey(number)};
    }
};

// Whether an entry (its name and student number) matches what was typed
// into a search box: any part of the name, or of the number.
class SearchMatcher {
public:
    explicit SearchMatcher(const QString& typed) : m_key(searchKey(typed).simplified()) {}
    bool matchesEverything() const { return m_key.isEmpty(); }
    bool matches(const QString& name, const QString& number) const {
        return m_key.isEmpty() || searchKey(name).simplified().contains(m_key) ||
               searchKey(number).contains(m_key);
    }
    bool matches(const SearchKeys& keys) const {
        return m_key.isEmpty() || keys.name.contains(m_key) || keys.number.contains(m_key);
    }

private:
    QString m_key;
};

inline bool matchesSearch(const QString& name, const QString& number, const QString& typed) {
    return SearchMatcher(typed).matches(name, number);
}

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

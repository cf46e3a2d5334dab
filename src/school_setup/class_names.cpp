/*
 * Recognises grade and section names however they are spelled and puts them in school order. Names
 * are first folded to a common spelling, then matched against short word and letter lists;
 * whatever matches nothing goes last, in the order given. Both ordering functions return positions
 * into the caller's list and leave the names themselves untouched.
 */
#include "class_names.h"

#include "data/numeric_text.h"

#include <algorithm>
#include <tuple>

namespace tardel::school_setup {

// The folded text is for matching, not display, since it loses letter distinctions: "الثَّانية"
// becomes "الثانيه".
QString comparable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Drops the letter stretcher, vowel signs and invisible direction marks, so "هـ" equals
        // "ه".
        if (u == 0x0640 || (u >= 0x064B && u <= 0x0652) || u == 0x0670 || u == 0x200E || u == 0x200F ||
            u == 0x061C || u == 0xFEFF || (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E))
            continue;
        // Alef with hamza, madda or wasla becomes plain alef; below, teh marbuta becomes heh and
        // alef maksura becomes yeh.
        if (u == 0x0623 || u == 0x0625 || u == 0x0622 || u == 0x0671)
            c = QChar(0x0627);
        else if (u == 0x0629)
            c = QChar(0x0647);
        else if (u == 0x0649)
            c = QChar(0x064A);
        out += c.toLower();
    }
    return data::asciiDigits(out).simplified();
}

// The order is a contract: each name's position is the number knownGradeIndex() computes for it.
const QStringList& knownGradeNames() {
    static const QStringList names = {
        QStringLiteral("الأول المتوسط"), QStringLiteral("الثاني المتوسط"), QStringLiteral("الثالث المتوسط"),
        QStringLiteral("الأول الثانوي"), QStringLiteral("الثاني الثانوي"), QStringLiteral("الثالث الثانوي"),
    };
    return names;
}

namespace {

// A word without the article, as the grade words are compared.
QString bare(const QString& word) {
    // The length test keeps a three-letter word that merely begins with these letters whole.
    return word.startsWith(QStringLiteral("ال")) && word.size() > 3 ? word.mid(2) : word;
}

// Returns 0 for a word that is no ordinal. The lists must hold folded spellings without the
// article, such as "ثالثه" with heh; an entry written with teh marbuta would never match.
int ordinalOf(const QString& word) {
    static const QStringList first = {QStringLiteral("اول"), QStringLiteral("اولي"), QStringLiteral("1")};
    static const QStringList second = {QStringLiteral("ثاني"), QStringLiteral("ثانيه"), QStringLiteral("2")};
    static const QStringList third = {QStringLiteral("ثالث"), QStringLiteral("ثالثه"), QStringLiteral("3")};
    const QString w = bare(word);
    return first.contains(w) ? 1 : second.contains(w) ? 2 : third.contains(w) ? 3 : 0;
}

int stageOf(const QString& word) {
    const QString w = bare(word);
    if (w == u"متوسط" || w == u"متوسطه")
        return 1;
    if (w == u"ثانوي" || w == u"ثانويه")
        return 2;
    return 0;
}

// Abjad order, the order in which schools letter their sections.
int abjadIndex(const QString& name) {
    // Letters are listed in folded form, so "أ" finds position 0; a longer name or an unlisted
    // letter gives -1.
    static const QStringList letters = {
        QStringLiteral("ا"), QStringLiteral("ب"), QStringLiteral("ج"), QStringLiteral("د"),
        QStringLiteral("ه"), QStringLiteral("و"), QStringLiteral("ز"), QStringLiteral("ح"),
        QStringLiteral("ط"), QStringLiteral("ي"), QStringLiteral("ك"), QStringLiteral("ل"),
        QStringLiteral("م"), QStringLiteral("ن"), QStringLiteral("س"), QStringLiteral("ع"),
        QStringLiteral("ف"), QStringLiteral("ص"), QStringLiteral("ق"), QStringLiteral("ر"),
        QStringLiteral("ش"), QStringLiteral("ت"), QStringLiteral("ث"), QStringLiteral("خ"),
        QStringLiteral("ذ"), QStringLiteral("ض"), QStringLiteral("ظ"), QStringLiteral("غ"),
    };
    return static_cast<int>(letters.indexOf(comparable(name)));
}

} // namespace

int knownGradeIndex(const QString& name) {
    QStringList words = comparable(name).split(u' ', Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("الصف"));
    words.removeAll(QStringLiteral("صف"));
    // Exactly one ordinal and one stage must remain; "الأول" alone is not recognised.
    if (words.size() != 2)
        return -1;
    int ordinal = ordinalOf(words[0]);
    int stage = stageOf(words[1]);
    // The words may come in either order, as in "متوسط أول", so a failed reading is tried again
    // with them swapped.
    if (ordinal == 0 || stage == 0) {
        ordinal = ordinalOf(words[1]);
        stage = stageOf(words[0]);
    }
    if (ordinal == 0 || stage == 0)
        return -1;
    // Three grades per stage, counted from 0: "الصف الثاني الثانوي" has stage 2 and ordinal 2,
    // giving (2 - 1) * 3 + 2 - 1 = 4.
    return (stage - 1) * 3 + ordinal - 1;
}

std::vector<int> gradeCodeOrder(const QStringList& names) {
    std::vector<int> order(names.size());
    for (int i = 0; i < names.size(); ++i)
        order[i] = i;
    auto key = [&names](int i) {
        const int known = knownGradeIndex(names[i]);
        // Known grades sort before unknown ones. Two spellings of one grade get equal keys, and
        // the stable sort keeps them as given.
        return std::tuple(known < 0 ? 1 : 0, known < 0 ? i : known);
    };
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    return order;
}

// Numbers come first by value, then letters in abjad order, then other names as given: "ب", "10",
// "2", "أ" yields 2, 1, 3, 0.
std::vector<int> sectionCodeOrder(const QStringList& names) {
    std::vector<int> order(names.size());
    for (int i = 0; i < names.size(); ++i)
        order[i] = i;
    auto key = [&names](int i) {
        const QString name = comparable(names[i]);
        // Nine digits at most count as a number; a longer run of digits falls into the last group.
        bool number = !name.isEmpty() && name.size() <= 9;
        for (const QChar c : name)
            number = number && c >= u'0' && c <= u'9';
        if (number)
            return std::tuple(0, name.toLongLong(), i);
        const int letter = abjadIndex(name);
        // The cast gives all three returns the same tuple type, which the lambda needs to deduce
        // its result.
        if (letter >= 0)
            return std::tuple(1, static_cast<qlonglong>(letter), i);
        return std::tuple(2, static_cast<qlonglong>(i), i);
    };
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    return order;
}

} // namespace tardel::school_setup

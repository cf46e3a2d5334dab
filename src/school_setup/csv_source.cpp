/*
 * Turns the bytes of a delimited text file into rows in three stages: decode settles the encoding
 * and gives one string, delimiterOf picks the separator from its first lines, and CsvSource cuts
 * one record after another out of it. Decoding runs before the source is built, so an unreadable
 * encoding throws from csvRows or csvRowsShown, while a record with too many columns throws later,
 * from next(). The whole text stays in memory and the read position moves only forward, so a
 * source can be read through once.
 */
#include "roster_source.h"

#include <QStringDecoder>
#include <unicode/ucnv.h>
#include <vector>

namespace tardel::school_setup {

namespace {

bool isArabicLetter(char16_t c) {
    // The first range is the whole Arabic block, so Arabic digits and the Arabic comma count as
    // letters here too; the other two hold the presentation forms.
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Control characters a text table never holds; a few stray ones are
// tolerated, more mean the file is not text.
bool tooManyControls(const QString& text) {
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n' && u != u'\f') || u == 0x7F)
            ++controls;
    }
    // The allowance is 8 up to 8,999 characters and grows by one per thousand after that: a text
    // of 20,000 characters may hold 20.
    return controls > std::max<qsizetype>(8, text.size() / 1000);
}

std::optional<QString> fromWindows1256(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1256", &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Windows-1256 gives one UTF-16 unit per byte, so the byte count is enough; the extra unit is
    // for the terminating zero that ICU adds.
    std::vector<UChar> out(static_cast<size_t>(bytes.size()) + 1);
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

// "الملف" with the path when there is one.
QString theFile(const QString& shown) {
    return shown.isEmpty() ? QStringLiteral("الملف") : QStringLiteral("الملف ") + shown;
}

const QString kNotText =
    QStringLiteral("%1 ليس ملف نصوص مفصولة بفواصل (CSV) ولا جدول Excel، فلا يمكن قراءة الطلاب منه.");

// The order of the tests matters: byte-order marks first, then zero bytes, then UTF-8, and
// Windows-1256 last, because a single-byte encoding accepts almost any bytes and would hide the
// others.
QString decode(const QByteArray& bytes, const QString& shown) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode(bytes.mid(3), shown);
    // Excel's "Unicode text" is UTF-16 with a byte-order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        const QString text = utf16(bytes.mid(2));
        if (utf16.hasError() || tooManyControls(text))
            throw RosterError(kNotText.arg(theFile(shown)));
        return text;
    }
    // This must follow the UTF-16 branch, since Latin letters and line ends in UTF-16 contain zero
    // bytes. Past that branch a zero byte means a binary file.
    if (bytes.contains('\0'))
        throw RosterError(kNotText.arg(theFile(shown)));
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (tooManyControls(text))
            throw RosterError(kNotText.arg(theFile(shown)));
        return text;
    }
    // Not UTF-8: the older Arabic Windows encoding, but only when what it
    // gives reads as Arabic; anything else would be read as garbage.
    const auto arabic = fromWindows1256(bytes);
    if (arabic && !tooManyControls(*arabic)) {
        qsizetype high = 0, letters = 0;
        for (const QChar c : *arabic) {
            if (c.unicode() < 0x80)
                continue;
            ++high;
            letters += isArabicLetter(c.unicode()) || c.unicode() == 0x00A0 ? 1 : 0;
        }
        // At least nine in ten of the non-ASCII characters must be Arabic or a no-break space:
        // with 20 of them, 18 pass (180 >= 180) and 17 do not (170 < 180).
        if (high > 0 && letters * 10 >= high * 9)
            return *arabic;
    }
    throw RosterError(QStringLiteral("ترميز %1 ليس UTF-8 ولا ترميز Windows العربي (Windows-1256)؛ احفظه من "
                                     "Excel بصيغة CSV UTF-8 ثم أعد المحاولة.")
                          .arg(theFile(shown)));
}

// Counts separators outside quotes up to the 20th line end, so "a;b,c;d" gives two semicolons
// against one comma and the semicolon wins. With none found, the tab stays chosen and each line
// becomes a single cell.
QChar delimiterOf(const QString& text) {
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {u'\t', u';', u','};
    bool quoted = false;
    int lines = 0;
    for (const QChar c : text) {
        // A doubled quote inside a quoted cell flips the flag twice and so leaves it as it was.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\n' && ++lines == 20)
            break;
        else if (!quoted)
            for (int i = 0; i < 3; ++i)
                counts[i] += c == candidates[i] ? 1 : 0;
    }
    int best = 0; // a tie goes to the rarer delimiter in names: tab, then semicolon
    for (int i = 0; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

class CsvSource final : public RowSource {
public:
    CsvSource(QString text, const ReadLimits& limits)
        : m_text(std::move(text)), m_delimiter(delimiterOf(m_text)), m_limits(limits) {}

    // Records that keepRow turns down are passed over without ending the source. A line end at the
    // very end of the text adds no empty record, because m_pos has then reached the size.
    std::optional<SourceRow> next() override {
        while (m_pos < m_text.size()) {
            SourceRow row = readRecord();
            if (keepRow(row, m_rows, m_limits))
                return row;
        }
        return std::nullopt;
    }

private:
    SourceRow readRecord() {
        SourceRow row;
        row.line = m_line;
        QString cell;
        bool quoted = false;
        auto endCell = [&] {
            // Tested before the cell is added, so a record with exactly the allowed number of
            // columns still passes.
            if (row.cells.size() >= m_limits.columns)
                throw RosterError(QStringLiteral("في السطر %1 أكثر من %2 عمود؛ هذا لا يكون قائمة طلاب.")
                                      .arg(row.line)
                                      .arg(m_limits.columns));
            row.cells.append(cell);
            cell.clear();
        };
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (quoted) {
                if (c == u'"') {
                    // Two quotes in a row inside a quoted cell stand for one: "a""b" reads as a"b.
                    if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                        cell += u'"';
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == u'\n')
                        ++m_line;
                    cell += c;
                }
            } else if (c == u'"' && cell.trimmed().isEmpty()) {
                cell.clear();
                quoted = true;
            } else if (c == m_delimiter) {
                endCell();
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && m_pos < m_text.size() && m_text[m_pos] == u'\n')
                    ++m_pos;
                ++m_line;
                break;
            } else {
                cell += c;
            }
        }
        // The last cell has no delimiter after it and is closed here, so a blank line gives one
        // empty cell and "a," gives two cells.
        endCell();
        return row;
    }

    // Must stay declared before m_delimiter: members are initialised in this order, and the
    // delimiter is worked out from m_text after the constructor's argument has been moved away.
    QString m_text;
    QChar m_delimiter;
    ReadLimits m_limits;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_rows = 0;
};

} // namespace

std::unique_ptr<RowSource> csvRowsShown(const QByteArray& bytes, const ReadLimits& limits,
                                        const QString& shown) {
    return std::make_unique<CsvSource>(decode(bytes, shown), limits);
}

std::unique_ptr<RowSource> csvRows(const QByteArray& bytes, const ReadLimits& limits) {
    return csvRowsShown(bytes, limits, QString());
}

} // namespace tardel::school_setup

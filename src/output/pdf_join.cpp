/*
 * Joins complete PDF documents into one, streaming each to the output device as it arrives, so
 * only one document's text has to be held at a time. Each append reads the document's
 * cross-reference table, gives its objects new numbers, rewrites the references in them and copies
 * stream bytes untouched. Objects 1, 2 and 3 are shared by the whole joined file: information,
 * catalog and the root of the page tree. Append is called once per document in page order, then
 * finish once, which writes the root and the new table. Input of an unexpected shape ends in an
 * OutputError.
 */
#include "pdf_join.h"

#include "sheet.h"

#include <QByteArrayView>
#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <optional>

namespace tardel::output {

namespace {

// Never returns, so callers may use an optional or a pointer right after the check that leads
// here. The detail is read as Latin-1, so it has to stay plain ASCII.
[[noreturn]] void unreadable(const char* what) {
    throw OutputError(
        QStringLiteral("تعذر جمع صفحات الملف في ملف PDF واحد (%1).").arg(QString::fromLatin1(what)));
}

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number at `at`, after any blanks; `at` moves past it.
qint64 numberAt(QByteArrayView text, qsizetype& at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    const qsizetype start = at;
    qint64 value = 0;
    // At most 18 digits are taken, which always fits a qint64; further digits stay unread at `at`.
    while (at < text.size() && isDigit(text[at]) && at - start < 18)
        value = value * 10 + (text[at++] - '0');
    if (at == start)
        unreadable("a number was expected");
    return value;
}

// The number after a key ("/Count 12", "/Pages 3 0 R"), the key standing
// whole (not "/Length1" for "/Length").
std::optional<qint64> valueOf(QByteArrayView text, QByteArrayView key) {
    // Only a blank after the key counts as its end. Searching "/Length" in "/Length1 900 /Length
    // 40" passes the first hit, because '1' follows it, and returns 40. A key that stands whole
    // but has no number after it throws instead of giving nullopt.
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        qsizetype after = at + key.size();
        if (after < text.size() && !isSpace(text[after]))
            continue;
        return numberAt(text, after);
    }
    return std::nullopt;
}

// The text with every reference "N 0 R" renumbered.
QByteArray renumbered(QByteArrayView text, const QHash<qint64, int>& numbers) {
    QByteArray out;
    out.reserve(text.size() + 16);
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A number starts only after a blank, a delimiter or the beginning of the text, so the
        // digits in "/F12" or the 5 in "0.5" are never taken for an object number.
        const bool startsNumber =
            isDigit(text[i]) && (i == 0 || isSpace(text[i - 1]) || isDelimiter(text[i - 1]));
        if (!startsNumber) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        const bool reference =
            text.sliced(end).startsWith(" 0 R") &&
            (end + 4 == text.size() || isSpace(text[end + 4]) || isDelimiter(text[end + 4]));
        if (reference) {
            qsizetype at = i;
            const auto found = numbers.constFind(numberAt(text, at));
            if (found == numbers.constEnd())
                unreadable("a reference to no object");
            // Only the object number is replaced; " 0 R" is copied with the text that follows.
            // With 5 becoming 9, "[5 0 R]" gives "[" and "9", and `copied` then stands before " 0
            // R]".
            out += text.sliced(copied, i - copied);
            out += QByteArray::number(*found);
            copied = end;
        }
        i = end;
    }
    out += text.sliced(copied);
    return out;
}

// A page tree's dictionary without its first `count` pages.
QByteArray withoutFirstPages(const QByteArray& tree, int count, qint64 pages) {
    // Every entry of /Kids is counted as one page, so the tree has to be flat. Leaving out 1 of 3
    // turns "/Kids [7 0 R 8 0 R 9 0 R] /Count 3" into "/Kids [ 8 0 R 9 0 R] /Count 2". /Count has
    // to come after the kids, since the text is copied forward in one pass. The dropped pages'
    // objects are still written by append; the tree just no longer names them.
    const qsizetype kids = tree.indexOf("/Kids");
    const qsizetype open = kids < 0 ? -1 : tree.indexOf('[', kids);
    const qsizetype counted = tree.indexOf("/Count");
    if (open < 0 || counted < 0)
        unreadable("a page tree without its pages");
    QByteArray out = tree.left(open + 1);
    qsizetype at = open + 1;
    for (int i = 0; i < count; ++i) {
        numberAt(tree, at); // the page, its generation and R
        numberAt(tree, at);
        while (at < tree.size() && isSpace(tree[at]))
            ++at;
        if (at >= tree.size() || tree[at] != 'R')
            unreadable("a page tree whose pages are not references");
        ++at;
    }
    const qsizetype countAt = tree.indexOf("/Count", at);
    if (countAt < 0)
        unreadable("a page tree counted before its pages");
    out += tree.mid(at, countAt - at);
    qsizetype end = countAt + 6;
    numberAt(tree, end);
    out += "/Count " + QByteArray::number(pages - count);
    out += tree.mid(end);
    return out;
}

// One object of a document as its writer placed it: from "N 0 obj" up to
// the next object or the cross-reference table.
struct Placed {
    qint64 offset = 0;
    qint64 number = 0;
    // A view into the document given to append, valid only during that call.
    QByteArrayView text;
    qsizetype bodyStart = 0; // just after "obj"
};

} // namespace

// Slot 0 is the table's free entry and slots 1 to 3 the shared objects, so the first number
// newObject gives is 4. An offset of 0 means not written yet.
PdfJoin::PdfJoin(QIODevice& out) : m_out(out), m_offsets(4, 0) {}

// m_written is the position the next object's offset is taken from, so whatever goes to the device
// has to be counted in it.
void PdfJoin::write(const QByteArray& bytes) {
    m_out.write(bytes);
    m_written += bytes.size();
}

// Reserves a number before its object is written, which lets references point forward. The offset
// has to be filled in before finish puts it into the table.
int PdfJoin::newObject() {
    m_offsets.push_back(0);
    return static_cast<int>(m_offsets.size()) - 1;
}

void PdfJoin::append(const QByteArray& document, int leftOut) {
    const QByteArrayView d(document);
    // The cross-reference table: where every object starts.
    const qsizetype startxref = d.lastIndexOf(QByteArrayView("startxref"));
    if (startxref < 0)
        unreadable("no startxref");
    qsizetype at = startxref + 9;
    const qint64 xref = numberAt(d, at);
    if (xref <= 0 || xref >= d.size() || !d.sliced(xref).startsWith("xref"))
        unreadable("no cross-reference table");
    std::vector<Placed> objects;
    at = xref + 4;
    for (;;) {
        while (at < d.size() && isSpace(d[at]))
            ++at;
        if (d.sliced(at).startsWith("trailer"))
            break;
        // A section opens with its first number and its count: "0 12" is followed by entries for
        // objects 0 to 11. Free entries are read past and not kept.
        const qint64 first = numberAt(d, at);
        const qint64 count = numberAt(d, at);
        for (qint64 n = first; n < first + count; ++n) {
            const qint64 offset = numberAt(d, at);
            const qint64 generation = numberAt(d, at);
            while (at < d.size() && isSpace(d[at]))
                ++at;
            if (at >= d.size())
                unreadable("the cross-reference table ends early");
            const char kind = d[at++];
            if (kind == 'n') {
                if (generation != 0 || offset <= 0 || offset >= xref)
                    unreadable("an object out of place");
                objects.push_back({offset, n, {}, 0});
            }
        }
    }
    const QByteArrayView trailer = d.sliced(at, startxref - at);
    // An updated document keeps some of its objects in an earlier table, which is not followed
    // here. In an encrypted one the keys can depend on object numbers, so renumbering would spoil
    // the contents.
    if (trailer.contains(QByteArrayView("/Prev")) || trailer.contains(QByteArrayView("/Encrypt")))
        unreadable("an updated or encrypted document");
    const auto root = valueOf(trailer, "/Root");
    const auto info = valueOf(trailer, "/Info");
    if (!root || objects.empty())
        unreadable("no catalog");
    // The table gives only where objects start. In file order, each one ends where the next
    // begins, and the last at the table.
    std::sort(objects.begin(), objects.end(),
              [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
    QHash<qint64, const Placed*> byNumber;
    for (size_t i = 0; i < objects.size(); ++i) {
        Placed& o = objects[i];
        const qint64 end = i + 1 < objects.size() ? objects[i + 1].offset : xref;
        o.text = d.sliced(o.offset, end - o.offset);
        qsizetype pos = 0;
        if (numberAt(o.text, pos) != o.number || numberAt(o.text, pos) != 0)
            unreadable("an object under another number");
        while (pos < o.text.size() && isSpace(o.text[pos]))
            ++pos;
        if (!o.text.sliced(pos).startsWith("obj"))
            unreadable("an object without obj");
        o.bodyStart = pos + 3;
        // Keeps pointers into `objects`, so the vector must not grow or be reordered from here on.
        byNumber.insert(o.number, &o);
    }
    const auto body = [](const Placed& o) { return o.text.sliced(o.bodyStart); };
    const Placed* catalog = byNumber.value(*root);
    if (!catalog)
        unreadable("no catalog");
    const auto pages = valueOf(body(*catalog), "/Pages");
    const Placed* tree = pages ? byNumber.value(*pages) : nullptr;
    if (!tree)
        unreadable("no page tree");
    const auto pageCount = valueOf(body(*tree), "/Count");
    if (!pageCount)
        unreadable("a page tree without a count");

    // New numbers: the first document's information and catalog keep the
    // joined document's; its page tree, and everything else, become new
    // objects.
    const bool first = m_branches.empty();
    QHash<qint64, int> numbers;
    for (const Placed& o : objects) {
        if (info && o.number == *info)
            numbers.insert(o.number, 1);
        else if (o.number == *root)
            numbers.insert(o.number, 2);
        else
            numbers.insert(o.number, newObject());
    }
    // At least one page has to remain. Leaving out 1 of 3 adds 2 to the joined count.
    if (leftOut < 0 || leftOut >= *pageCount)
        unreadable("no page left");
    const int branch = numbers.value(*pages);
    m_branches.push_back(branch);
    m_pages += static_cast<int>(*pageCount) - leftOut;
    if (first)
        write(d.first(objects.front().offset).toByteArray()); // "%PDF-1.4" and its binary mark

    for (const Placed& o : objects) {
        const bool isInfo = info && o.number == *info;
        // Later documents' information and catalog are skipped; their numbers were mapped to 1 and
        // 2, so references to them still land on an object that exists.
        if ((isInfo || o.number == *root) && !first)
            continue;
        const int number = numbers.value(o.number);
        m_offsets[static_cast<size_t>(number)] = m_written;
        write(QByteArray::number(number) + " 0 obj");
        const QByteArrayView rest = body(o);
        if (isInfo) {
            // Copied without renumbering, so text in a title that happens to look like a reference
            // stays as it is.
            write(rest.toByteArray());
            continue;
        }
        if (o.number == *root) {
            // In the catalog alone, the page tree's number leads to the joined root, object 3.
            // Elsewhere, as in a page's /Parent, it still leads to the document's own tree under
            // its new number.
            QHash<qint64, int> toRoot = numbers;
            toRoot.insert(*pages, 3);
            write(renumbered(rest, toRoot));
            continue;
        }
        // A stream: its dictionary renumbered, its bytes as they are, after
        // checking that they are as long as the dictionary says.
        qsizetype endObj = rest.size();
        while (endObj > 0 && isSpace(rest[endObj - 1]))
            --endObj;
        if (!rest.first(endObj).endsWith("endobj"))
            unreadable("an object without endobj");
        qsizetype endStream = endObj - 6;
        while (endStream > 0 && isSpace(rest[endStream - 1]))
            --endStream;
        QByteArray head;
        qsizetype tail = rest.size();
        if (rest.first(endStream).endsWith("endstream")) {
            endStream -= 9;
            qsizetype data = rest.indexOf(QByteArrayView("stream"));
            if (data < 0 || data >= endStream)
                unreadable("a stream without its start");
            data += 6;
            if (rest.sliced(data).startsWith("\r\n"))
                data += 2;
            else if (rest.sliced(data).startsWith("\n"))
                ++data;
            else
                unreadable("a stream without its line end");
            // Runs through the word "stream" and its line end, so the raw bytes can follow the
            // rewritten head directly.
            const QByteArrayView dictionary = rest.first(data);
            qsizetype lengthAt = dictionary.indexOf(QByteArrayView("/Length"));
            while (lengthAt >= 0 && !isSpace(dictionary[lengthAt + 7]))
                lengthAt = dictionary.indexOf(QByteArrayView("/Length"), lengthAt + 1);
            if (lengthAt < 0)
                unreadable("a stream without a length");
            qsizetype pos = lengthAt + 7;
            qint64 length = numberAt(dictionary, pos);
            // The length may sit in an object of its own: "/Length 8 0 R" first reads as 8, and
            // the real length is then the number in object 8. The lookup uses the document's old
            // numbers.
            if (dictionary.sliced(pos).startsWith(" 0 R")) {
                const Placed* held = byNumber.value(length);
                if (!held)
                    unreadable("a stream's length in no object");
                qsizetype valueAt = 0;
                length = numberAt(body(*held), valueAt);
            }
            if (data + length > endStream)
                unreadable("a stream longer than its place");
            // Only blanks may lie between the data and "endstream". With data at 60, a length of
            // 100 and endStream at 161, byte 160 has to be a blank.
            for (qsizetype i = data + length; i < endStream; ++i) {
                if (!isSpace(rest[i]))
                    unreadable("a stream shorter than its place");
            }
            head = renumbered(dictionary, numbers);
            tail = data;
        } else {
            head = renumbered(rest, numbers);
        }
        if (o.number == *pages) {
            // The document's page tree hangs from the joined one's root.
            const qsizetype open = head.indexOf("<<");
            if (open < 0)
                unreadable("a page tree without a dictionary");
            // Inserted after the renumbering, because this 3 is already a number of the joined
            // file and would otherwise be mapped again.
            head.insert(open + 2, "\n/Parent 3 0 R");
            if (leftOut > 0)
                head = withoutFirstPages(head, leftOut, *pageCount);
        }
        write(head);
        if (tail < rest.size()) {
            const QByteArrayView raw = rest.sliced(tail);
            // Written straight from the view, which spares a copy of the stream, so m_written is
            // advanced by hand.
            m_out.write(raw.data(), raw.size());
            m_written += raw.size();
        }
    }
}

void PdfJoin::finish() {
    if (m_branches.empty())
        unreadable("no document");
    // Still 0 when the first document had no information object. The trailer always names object
    // 1, so an empty one is written.
    if (m_offsets[1] == 0) {
        m_offsets[1] = m_written;
        write("1 0 obj\n<<\n>>\nendobj\n");
    }
    // The root comes last because its kids and page total are known only after the final append.
    // Kids stand in the order of the appends, which is the order of the pages.
    m_offsets[3] = m_written;
    QByteArray root = "3 0 obj\n<<\n/Type /Pages\n/Kids \n[\n";
    for (int branch : m_branches)
        root += QByteArray::number(branch) + " 0 R\n";
    root += "]\n/Count " + QByteArray::number(m_pages) + "\n>>\nendobj\n";
    write(root);
    const qint64 xref = m_written;
    QByteArray table =
        "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size())) + "\n0000000000 65535 f \n";
    table.reserve(table.size() + 20 * qsizetype(m_offsets.size()) + 100);
    // Each entry has to be exactly 20 bytes, since readers find entry n by multiplication: offset
    // 17 becomes "0000000017 00000 n " and a newline.
    for (size_t i = 1; i < m_offsets.size(); ++i)
        table += QByteArray::number(m_offsets[i]).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<<\n/Size " + QByteArray::number(qsizetype(m_offsets.size())) +
             "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
}

} // namespace tardel::output

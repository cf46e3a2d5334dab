#pragma once

#include <QByteArray>
#include <vector>

class QIODevice;

namespace tardel::output {

// Writes one PDF document out of several that Qt's PDF writer made, their
// pages one after the other in the order the documents are appended, so
// that a long run of letters can be painted by several threads at once,
// each into a document of its own. Every object of a document is copied as
// it is, streams untouched, under a new number; each document's page tree
// becomes one branch of the joined one, and the first document's
// information (title, creator, dates) and header are the joined document's.
// What a page shows does not change: its content, fonts and resources are
// its document's own.
//
// It reads only what Qt's writer makes: one cross-reference table, no
// object streams, no updates appended; a stream whose length does not match
// its dictionary, or anything else it cannot place, throws OutputError. It
// holds no document, only where each object it wrote starts.
class PdfJoin {
public:
    explicit PdfJoin(QIODevice& out);

    // The document's pages after the first leftOut of them; those are
    // copied too, but no page of the joined document shows them.
    void append(const QByteArray& document, int leftOut = 0);
    // Writes the page tree's root, the cross-reference table and the
    // trailer; nothing may be appended after it.
    void finish();

    int pageCount() const { return m_pages; }

private:
    void write(const QByteArray& bytes);
    int newObject();

    QIODevice& m_out;
    qint64 m_written = 0;
    // Where each object of the joined document starts, by number (0 is
    // the free list's head): 1 is the information, 2 the catalog, 3 the
    // page tree's root.
    std::vector<qint64> m_offsets;
    std::vector<int> m_branches; // each document's page tree, by its new number
    int m_pages = 0;
};

} // namespace tardel::output

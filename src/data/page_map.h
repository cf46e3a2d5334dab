#pragma once

#include "scan_row.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tardel::data {

// The rowids from first to last, both included.
struct RowIdRange {
    qint64 first = 0, last = 0;
};

// What the pages of a school file held when it was last looked at, enough
// to tell, after another program changed the file, which lateness rows
// (st_takhir) can differ from before, or that something else changed.
//
// SQLite says only that the file changed, not where; a sum over the rows
// would read every row's values, which costs as much as reading them. The
// file's pages themselves are cheap to read and compare: a digest of every
// page is kept, and of the lateness table's b-tree the pages it is made of
// (the rowids each leaf holds, the overflow pages its rows go on in) and of
// the free pages. A row on a leaf whose bytes (and overflow pages) are what
// they were is the row it was; only the rows of the leaves that changed,
// before and after, need reading again. Anything outside the lateness table
// and the free pages that changed (another table, its index, the schema),
// and any layout this does not follow (auto-vacuum, a damaged page), makes
// it say it cannot tell.
//
// Call only while a read lock on the file is held: no other program can
// write the file meanwhile, so the pages are the ones SQLite reads.
class PageMap {
public:
    // The file read whole, with the lateness table's b-tree rooted
    // at page root. Nothing when its layout is not one this follows.
    static std::optional<PageMap> read(const FileBytes& file, quint32 root);

    // Compares with the file now. When only the lateness table and the free
    // pages changed, becomes the map of the file now and gives the rowids
    // whose rows may differ (rows stored, deleted or changed there), merged
    // and ascending; otherwise nothing, and the map is left as it was (and
    // should be dropped: the caller reads the table whole).
    std::optional<std::vector<RowIdRange>> follow(const FileBytes& file, quint32 root);

    // A row this program wrote itself since the map was taken: its page may
    // have been changed back by another program to the bytes the map knows,
    // so it is read again at the next follow whatever its page says.
    void touched(qint64 rowid) { m_touched.push_back(rowid); }

    // The page roles: what the map knows of one page of the lateness table
    // or of the free list.
    struct Role {
        enum Kind : quint8 { Interior, Leaf, Overflow, FreeTrunk, FreeLeaf } kind = Leaf;
        std::vector<quint32> links;  // children, overflow pages of its rows, next page, free leaves
        qint64 first = 0, last = -1; // a leaf's lowest and highest rowid (last < first: empty)
    };

private:
    PageMap() = default;
    quint32 m_pageSize = 0, m_usable = 0, m_pageCount = 0, m_root = 0;
    quint64 m_headerDigest = 0;     // the first page without its counters
    std::vector<quint64> m_digests; // per page, page 1 first
    std::unordered_map<quint32, Role> m_roles;
    std::vector<qint64> m_touched;
};

} // namespace tardel::data

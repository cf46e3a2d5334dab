#include "page_map.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

namespace tardel::data {

namespace {

using Role = PageMap::Role;

// Any fixed seed: digests are compared within one run of the program only.
constexpr size_t kSeed = 0x7a3d1c5b9e2f4801ULL;

// More changed pages than this and the table is read whole instead: it is
// no longer "a few rows", and the copies of the changed pages are kept in
// memory while they are compared.
constexpr size_t kMostChangedPages = 512;

quint32 be16(const uchar* p) {
    return (quint32(p[0]) << 8) | p[1];
}
quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// A varint of the file format: big-endian 7-bit groups, the ninth byte whole.
bool readVarint(const uchar*& p, const uchar* end, quint64& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar b = *p++;
        if (i == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

quint64 digestOf(const uchar* page, quint32 size) {
    return qHashBits(page, size, kSeed);
}

struct Header {
    quint32 pageSize = 0, usable = 0, pageCount = 0, freeTrunk = 0;
};

// The first page's header; nothing for a layout this does not follow.
std::optional<Header> headerOf(const uchar* page1) {
    if (std::memcmp(page1, "SQLite format 3", 16) != 0)
        return std::nullopt;
    Header h;
    h.pageSize = be16(page1 + 16) == 1 ? 65536 : be16(page1 + 16);
    if (h.pageSize < 512 || h.pageSize > 65536 || (h.pageSize & (h.pageSize - 1)) != 0)
        return std::nullopt;
    h.usable = h.pageSize - page1[20];
    if (h.usable < 480)
        return std::nullopt;
    // In the write-ahead log's mode a commit goes to the log, not to the
    // file's pages; only the rollback journal's mode is followed.
    if (page1[18] != 1 || page1[19] != 1)
        return std::nullopt;
    // Auto-vacuum moves pages between tables and keeps pointer-map pages.
    if (be32(page1 + 52) != 0)
        return std::nullopt;
    // The page count in the header holds only when written by the same
    // change as the change counter.
    const quint32 inHeader = be32(page1 + 28);
    if (inHeader == 0 || be32(page1 + 92) != be32(page1 + 24))
        return std::nullopt;
    h.pageCount = inHeader;
    h.freeTrunk = be32(page1 + 32);
    return h;
}

// The first page's digest without what every commit changes there (the
// change counter, the page count, the free list's head and size, the
// version numbers): the rest is the schema table's root.
quint64 headerDigestOf(const uchar* page1, quint32 size) {
    size_t digest = qHashBits(page1, 24, kSeed);
    digest = qHashBits(page1 + 40, 92 - 40, digest);
    return qHashBits(page1 + 100, size - 100, digest);
}

// The header of the file; nothing for a layout this does not follow, or a
// file that cannot be read.
std::optional<Header> headerOfFile(const FileBytes& file) {
    uchar first[100];
    if (!file || !file(0, first, sizeof first))
        return std::nullopt;
    return headerOf(first);
}

// Hands every page of the file to each, in order, a few at a time; false
// when the file could not be read or each said to stop.
bool eachPage(const FileBytes& file, const Header& header,
              const std::function<bool(quint32 index, const uchar* bytes)>& each) {
    constexpr quint32 kChunkPages = 64;
    std::vector<uchar> chunk(size_t(kChunkPages) * header.pageSize);
    for (quint32 start = 0; start < header.pageCount; start += kChunkPages) {
        const quint32 pages = std::min(kChunkPages, header.pageCount - start);
        if (!file(qint64(start) * header.pageSize, chunk.data(), int(pages * header.pageSize)))
            return false;
        for (quint32 i = 0; i < pages; ++i) {
            if (!each(start + i, chunk.data() + size_t(i) * header.pageSize))
                return false;
        }
    }
    return true;
}

// The lateness table's b-tree and the free list of the file now, taking
// what the old map knows of every page that did not change: the pages it is
// made of, and the leaves whose rows must be read again.
class Walk {
public:
    // The bytes of page p when it is to be read (changed, or no old map);
    // null when it holds what the old map knows.
    std::function<const uchar*(quint32)> fresh;
    const std::unordered_map<quint32, Role>* old = nullptr;
    quint32 pageCount = 0, usable = 0;

    std::unordered_map<quint32, Role> roles;
    std::unordered_set<quint32> dirtyLeaves; // leaves whose rows may differ

    bool run(quint32 root, quint32 freeTrunk) { return tree(root) && freeList(freeTrunk); }

private:
    bool claim(quint32 page, Role role) {
        if (page < 2 || page > pageCount)
            return false;
        return roles.emplace(page, std::move(role)).second; // a page met twice: damaged
    }

    const Role* oldRole(quint32 page, Role::Kind kind) const {
        if (!old)
            return nullptr;
        const auto it = old->find(page);
        return it != old->end() && it->second.kind == kind ? &it->second : nullptr;
    }

    bool tree(quint32 root) {
        std::vector<quint32> pending{root};
        while (!pending.empty()) {
            const quint32 page = pending.back();
            pending.pop_back();
            if (page < 2 || page > pageCount)
                return false;
            Role role;
            bool dirty = false;
            if (const uchar* bytes = fresh(page)) {
                if (!parse(bytes, role))
                    return false;
                dirty = true;
            } else if (const Role* known = oldRole(page, Role::Interior)) {
                role = *known;
            } else if (const Role* leaf = oldRole(page, Role::Leaf)) {
                role = *leaf;
            } else {
                return false; // unchanged, yet not the table's before
            }
            if (role.kind == Role::Interior) {
                pending.insert(pending.end(), role.links.begin(), role.links.end());
            } else {
                for (quint32 first : role.links) {
                    bool chainChanged = false;
                    if (!overflowChain(first, chainChanged))
                        return false;
                    dirty = dirty || chainChanged;
                }
                if (dirty)
                    dirtyLeaves.insert(page);
            }
            if (!claim(page, std::move(role)))
                return false;
        }
        return true;
    }

    bool overflowChain(quint32 page, bool& changed) {
        for (quint32 steps = 0; page != 0; ++steps) {
            if (steps > pageCount)
                return false;
            quint32 next = 0;
            if (const uchar* bytes = fresh(page)) {
                next = be32(bytes);
                changed = true;
            } else if (const Role* known = oldRole(page, Role::Overflow)) {
                next = known->links.front();
            } else {
                return false;
            }
            Role role;
            role.kind = Role::Overflow;
            role.links = {next};
            if (!claim(page, std::move(role)))
                return false;
            page = next;
        }
        return true;
    }

    bool freeList(quint32 trunk) {
        for (quint32 steps = 0; trunk != 0; ++steps) {
            if (steps > pageCount)
                return false;
            Role role;
            role.kind = Role::FreeTrunk;
            if (const uchar* bytes = fresh(trunk)) {
                const quint32 count = be32(bytes + 4);
                if (count > usable / 4 - 2)
                    return false;
                role.links.push_back(be32(bytes));
                for (quint32 i = 0; i < count; ++i)
                    role.links.push_back(be32(bytes + 8 + 4 * i));
            } else if (const Role* known = oldRole(trunk, Role::FreeTrunk)) {
                role = *known;
            } else {
                return false;
            }
            const quint32 next = role.links.front();
            for (size_t i = 1; i < role.links.size(); ++i) {
                Role leaf;
                leaf.kind = Role::FreeLeaf;
                if (!claim(role.links[i], std::move(leaf)))
                    return false;
            }
            if (!claim(trunk, std::move(role)))
                return false;
            trunk = next;
        }
        return true;
    }

    // A page of a table's b-tree: an interior page's children, or a leaf's
    // rowids and the first overflow page of each row that has one.
    bool parse(const uchar* page, Role& role) const {
        const uchar* end = page + usable;
        const uchar type = page[0];
        const quint32 cells = be16(page + 3);
        const quint32 headerSize = type == 0x05 ? 12 : 8;
        if ((type != 0x05 && type != 0x0D) || headerSize + 2 * cells > usable)
            return false;
        const uchar* pointers = page + headerSize;
        if (type == 0x05) {
            role.kind = Role::Interior;
            for (quint32 i = 0; i < cells; ++i) {
                const quint32 at = be16(pointers + 2 * i);
                if (at + 4 > usable)
                    return false;
                role.links.push_back(be32(page + at));
            }
            role.links.push_back(be32(page + 8));
            return true;
        }
        role.kind = Role::Leaf;
        // Where a row's payload spills over: the file format's rule for a
        // table's leaf.
        const quint64 maxLocal = usable - 35;
        const quint64 minLocal = (quint64(usable) - 12) * 32 / 255 - 23;
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = be16(pointers + 2 * i);
            if (at >= usable)
                return false;
            const uchar* p = page + at;
            quint64 payload = 0, rowid = 0;
            if (!readVarint(p, end, payload) || !readVarint(p, end, rowid))
                return false;
            const qint64 key = qint64(rowid);
            if (i == 0)
                role.first = key;
            else if (key <= role.last)
                return false; // a leaf holds its rows in rowid order
            role.last = key;
            if (payload <= maxLocal) {
                if (p + payload > end)
                    return false;
                continue;
            }
            const quint64 local = minLocal + (payload - minLocal) % (usable - 4);
            const quint64 kept = local <= maxLocal ? local : minLocal;
            if (p + kept + 4 > end)
                return false;
            role.links.push_back(be32(p + kept));
        }
        return true;
    }
};

} // namespace

std::optional<PageMap> PageMap::read(const FileBytes& file, quint32 root) {
    const auto header = headerOfFile(file);
    if (!header)
        return std::nullopt;
    PageMap map;
    map.m_pageSize = header->pageSize;
    map.m_usable = header->usable;
    map.m_pageCount = header->pageCount;
    map.m_root = root;
    map.m_digests.resize(header->pageCount);
    const bool read = eachPage(file, *header, [&map](quint32 index, const uchar* bytes) {
        map.m_digests[index] = digestOf(bytes, map.m_pageSize);
        if (index == 0)
            map.m_headerDigest = headerDigestOf(bytes, map.m_pageSize);
        return true;
    });
    if (!read)
        return std::nullopt;
    // The table's pages read again one by one as the walk meets them,
    // rather than the whole file kept in memory at once.
    std::vector<uchar> page(header->pageSize);
    Walk walk;
    walk.pageCount = header->pageCount;
    walk.usable = header->usable;
    walk.fresh = [&](quint32 number) -> const uchar* {
        return file(qint64(number - 1) * header->pageSize, page.data(), int(page.size())) ? page.data()
                                                                                          : nullptr;
    };
    if (!walk.run(root, header->freeTrunk))
        return std::nullopt;
    map.m_roles = std::move(walk.roles);
    return map;
}

std::optional<std::vector<RowIdRange>> PageMap::follow(const FileBytes& file, quint32 root) {
    if (root != m_root)
        return std::nullopt;
    const auto header = headerOfFile(file);
    if (!header || header->pageSize != m_pageSize || header->usable != m_usable)
        return std::nullopt;

    // Every page's digest, keeping a copy of the pages that changed.
    const quint32 pageSize = m_pageSize;
    std::vector<quint64> digests(header->pageCount);
    std::unordered_map<quint32, std::vector<uchar>> changed;
    const bool read = eachPage(file, *header, [&](quint32 index, const uchar* bytes) {
        digests[index] = digestOf(bytes, pageSize);
        if (index == 0)
            return headerDigestOf(bytes, pageSize) == m_headerDigest; // else the schema's root changed
        if (index < m_pageCount && digests[index] == m_digests[index])
            return true;
        if (changed.size() >= kMostChangedPages)
            return false;
        changed.emplace(index + 1, std::vector<uchar>(bytes, bytes + pageSize));
        return true;
    });
    if (!read)
        return std::nullopt;

    Walk walk;
    walk.pageCount = header->pageCount;
    walk.usable = m_usable;
    walk.old = &m_roles;
    walk.fresh = [&changed](quint32 page) -> const uchar* {
        const auto it = changed.find(page);
        return it == changed.end() ? nullptr : it->second.data();
    };
    if (!walk.run(root, header->freeTrunk))
        return std::nullopt;

    // Every change must be the lateness table's or the free list's, before
    // or after: a page of any other table that changed is neither.
    const auto ours = [&](quint32 page) { return m_roles.count(page) > 0 || walk.roles.count(page) > 0; };
    for (const auto& [page, bytes] : changed) {
        if (!ours(page))
            return std::nullopt;
    }
    for (quint32 page = header->pageCount + 1; page <= m_pageCount; ++page) {
        if (m_roles.count(page) == 0)
            return std::nullopt; // a page cut off the file's end held another table's rows
    }

    // The rows that may differ: those of every leaf that changed, as it is
    // now and as it was, and of every leaf that left the table.
    std::vector<RowIdRange> ranges;
    const auto add = [&ranges](const Role& leaf) {
        if (leaf.last >= leaf.first)
            ranges.push_back({leaf.first, leaf.last});
    };
    for (quint32 page : walk.dirtyLeaves)
        add(walk.roles.at(page));
    for (const auto& [page, role] : m_roles) {
        if (role.kind != Role::Leaf)
            continue;
        const auto now = walk.roles.find(page);
        if (now == walk.roles.end() || now->second.kind != Role::Leaf || walk.dirtyLeaves.count(page) > 0)
            add(role);
    }
    for (qint64 rowid : m_touched)
        ranges.push_back({rowid, rowid});
    std::sort(ranges.begin(), ranges.end(),
              [](const RowIdRange& a, const RowIdRange& b) { return a.first < b.first; });
    std::vector<RowIdRange> merged;
    for (const RowIdRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }

    m_pageCount = header->pageCount;
    m_digests = std::move(digests);
    m_roles = std::move(walk.roles);
    m_touched.clear();
    return merged;
}

} // namespace tardel::data

#pragma once

#include <QString>
#include <span>

namespace tardel::data {

// What an engine's failure means for the program. A lost connection is
// opened again by the next action; a busy database is tried again; the
// others are only said.
enum class FailureKind {
    None,        // no entry of the table knows the text
    Lost,        // the server connection broke
    NoAnswer,    // the server did not answer within the time limit
    Busy,        // another program or clerk holds the write lock
    Refused,     // the server refused the sign-in, the encryption or the work
    Unreachable, // no server was reached at the address
    Missing,     // a database, user, table or field is not there
    Damaged,     // not a database, or a damaged one
    NotWritable, // a full disk, a read-only file or folder, a failing disk
};

// One row of the table: the engine's phrase (and a second one the text
// must also hold, or null), its kind, and the Arabic sentence the clerk
// reads first.
struct EngineFailure {
    const char* phrase;
    const char* alsoPhrase;
    FailureKind kind;
    const char* sentence;
};

// Every phrase the layer knows, in the order they are looked for: the
// first row whose phrases the engine's text holds (without regard to case)
// is its meaning. The kinds of a lost or refused server connection come
// before the server's general "connection to server ... failed:", which
// begins most of its texts.
std::span<const EngineFailure> engineFailures();

// The row that explains an engine's text; kind None and no sentence when no
// row does.
struct FailureMeaning {
    FailureKind kind = FailureKind::None;
    QString sentence;
};
FailureMeaning meaningOf(const QString& engineText);

// The wrappers over meaningOf that callers and tests use.
// A plain Arabic sentence for the common causes of an engine failure (the
// file locked by another program, not a database, missing, read-only, a
// full disk, a missing table or field; on the server a lost connection, no
// answer in time, a wrong or missing password, a missing database or role,
// a refused or untrusted encrypted connection); empty for any other.
QString plainCause(const QString& engineText);

// Whether the engine's text says another program holds the file's lock
// (or, on the server, the table's write lock).
bool isBusyError(const QString& engineText);
// Whether the engine's text says the server connection was lost.
bool isLostConnection(const QString& engineText);

// The table's sentence for a kind that the layer finds out by itself (a
// call given up at the time limit).
QString sentenceFor(FailureKind kind);

// The first line of a server failure the table does not know.
QString serverFailureSentence();

} // namespace tardel::data

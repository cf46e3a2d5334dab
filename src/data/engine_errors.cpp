/*
 * Turns the English error text of SQLite, PostgreSQL and its client library into a failure kind
 * and an Arabic sentence for the clerk. One ordered table of phrases holds all the knowledge:
 * meaningOf walks it from the top and stops at the first row that fits, and the lost, busy and
 * plain-cause questions are answered through it. sentenceFor goes the other way, from a kind to a
 * sentence. Nothing here keeps state, so the order of the rows is what a change must respect.
 */
#include "engine_errors.h"

#include <QLatin1String>

namespace tardel::data {

namespace {

// Shared by every Lost row. It promises a reconnection at the next action, which Engine::lost
// describes as well.
const char* const kLost =
    "انقطع الاتصال بخادم قاعدة البيانات فلم يتم هذا الإجراء؛ سيُعاد الاتصال عند الإجراء التالي.";
const char* const kNoAnswer = "لا يجيب خادم قاعدة البيانات في الوقت المحدد، فأُلغي هذا الإجراء ولم يُحفظ شيء. "
                              "تأكد أن الخادم يعمل ثم أعد المحاولة.";
// Names sslrootcert and sslmode, the connection parameters that decide how the server's
// certificate is checked.
const char* const kUntrusted =
    "رفض البرنامج شهادة الخادم لأنها غير موثوقة أو لا تطابق اسمه؛ تحقق من sslrootcert وsslmode في العنوان.";
const char* const kUnreachable =
    "تعذر الاتصال بخادم قاعدة البيانات: تأكد أنه يعمل وأن عنوانه في الإعدادات صحيح.";
const char* const kFileBusy =
    "برنامج آخر يشغل الملف الآن ويمنع الوصول إليه؛ لم يُحفظ شيء. أعد المحاولة بعد قليل.";
// A write whose record of who changed what could not be kept is not kept
// either (the trigger runs in its transaction).
const char* const kAuditBroken =
    "سجل التعديلات في قاعدة البيانات ناقص أو معطّل (حُذف جدوله أو دالته، أو مُنع من الكتابة فيه)، فلم "
    "يُحفظ شيء. أخبر مدير النظام ليعيد تثبيته.";
const char* const kReadOnly = "الملف أو المجلد للقراءة فقط، ولا يمكن الحفظ فيه.";

using K = FailureKind;

// The first matching row wins, so narrow phrases must stand above the broad ones they can occur
// with. "connection to server was lost" precedes "connection to server", or a broken connection
// would read as Unreachable. "certificate verify failed" precedes "SSL error", which may stand in
// the same message. "no such table: st_takhir_log" meets the audit row before the general "no such
// table". A text such as: column "a" of relation "b" does not exist, fits both the column and the
// relation row, and the column row answers because it comes first.
const EngineFailure kFailures[] = {
    // The server connection broke.
    {"server closed the connection", nullptr, K::Lost, kLost},
    {"terminating connection", nullptr, K::Lost, kLost},
    {"no connection to the server", nullptr, K::Lost, kLost},
    {"could not receive data from server", nullptr, K::Lost, kLost},
    {"could not send data to server", nullptr, K::Lost, kLost},
    {"connection to server was lost", nullptr, K::Lost, kLost},
    {"SSL connection has been closed", nullptr, K::Lost, kLost},
    {"SSL SYSCALL error", nullptr, K::Lost, kLost},
    // The record of who changed what, on the server or in a file: its
    // table, function or the functions the program gives a file are gone.
    {"tardel_audit", nullptr, K::Missing, kAuditBroken},
    {"st_takhir_log", nullptr, K::Missing, kAuditBroken},
    {"no such function: tardel_", nullptr, K::Missing, kAuditBroken},
    // The server's own failures.
    {"timeout expired", nullptr, K::NoAnswer, kNoAnswer},
    {"password authentication failed", nullptr, K::Refused,
     "رفض الخادم الدخول: كلمة المرور (في ‎~/.pgpass‎ أو PGPASSWORD) غير صحيحة "
     "لهذا "
     "المستخدم."},
    {"no password supplied", nullptr, K::Refused,
     "يطلب الخادم كلمة مرور ولم تُعطَ: ضعها في ‎~/.pgpass‎ أو في "
     "PGPASSWORD."},
    {"no pg_hba.conf entry", nullptr, K::Refused,
     "لا يقبل الخادم دخول هذا المستخدم من هذا الجهاز بهذا الاتصال؛ راجع مدير الخادم."},
    {"certificate verify failed", nullptr, K::Refused, kUntrusted},
    {"does not match host name", nullptr, K::Refused, kUntrusted},
    {"root certificate file", nullptr, K::Refused, kUntrusted},
    {"server does not support SSL", nullptr, K::Refused,
     "الخادم لا يقبل الاتصال المشفر الذي يطلبه العنوان (sslmode)؛ راجع مدير الخادم."},
    {"SSL error", nullptr, K::Refused,
     "تعذر الاتصال المشفر بالخادم؛ تحقق من sslmode والشهادات في العنوان أو راجع مدير الخادم."},
    {"lock timeout", nullptr, K::Busy,
     "كاتب آخر يحفظ في جدول التأخر على الخادم الآن؛ لم يُحفظ شيء. أعد المحاولة بعد قليل."},
    // The server's words for what is missing: "database "x" does not
    // exist", "role ...", "column ...", "relation ...".
    {"does not exist", "database \"", K::Missing,
     "قاعدة البيانات المذكورة في عنوان الخادم غير موجودة عليه؛ تحقق من اسمها في العنوان."},
    {"does not exist", "role \"", K::Missing,
     "مستخدم الخادم المذكور في العنوان غير موجود عليه؛ تحقق من اسمه أو راجع مدير الخادم."},
    {"does not exist", "column \"", K::Missing, "حقل لازم غير موجود في قاعدة البيانات على الخادم."},
    {"does not exist", "relation \"", K::Missing, "جدول لازم غير موجود في قاعدة البيانات على الخادم."},
    {"connection to server", nullptr, K::Unreachable, kUnreachable},
    {"could not connect", nullptr, K::Unreachable, kUnreachable},
    {"could not translate host name", nullptr, K::Unreachable, kUnreachable},
    {"permission denied", nullptr, K::Refused,
     "لا يملك مستخدم الخادم هذا حق هذا العمل في جداول المدرسة، فلم يُحفظ شيء؛ راجع مدير الخادم."},
    // A file's failures.
    {"database is locked", nullptr, K::Busy, kFileBusy},
    {"database table is locked", nullptr, K::Busy, kFileBusy},
    {"database schema is locked", nullptr, K::Busy, kFileBusy},
    {"not a database", nullptr, K::Damaged, "الملف ليس ملف قاعدة بيانات، أو أنه تالف."},
    {"malformed", nullptr, K::Damaged, "ملف قاعدة البيانات تالف."},
    {"disk is full", nullptr, K::NotWritable, "القرص ممتلئ؛ لم يُحفظ شيء."},
    {"readonly", nullptr, K::NotWritable, kReadOnly},
    {"read-only", nullptr, K::NotWritable, kReadOnly},
    {"unable to open", nullptr, K::Missing,
     "تعذر فتح الملف: قد يكون غير موجود، أو المجلد للقراءة فقط أو لا يُسمح بالوصول إليه."},
    {"no such table", nullptr, K::Missing, "جدول لازم غير موجود في ملف قاعدة البيانات."},
    {"no such column", nullptr, K::Missing, "حقل لازم غير موجود في ملف قاعدة البيانات."},
    {"disk i/o error", nullptr, K::NotWritable, "تعذرت القراءة من القرص أو الكتابة عليه."},
};

// A null phrase counts as held, so a row without a second phrase is decided by its first alone.
// Case is ignored: "disk i/o error" also finds "disk I/O error". Phrases are read as Latin-1, so
// they must stay plain ASCII, unlike the sentences, which are UTF-8.
bool holds(const QString& text, const char* phrase) {
    return !phrase || text.contains(QLatin1String(phrase), Qt::CaseInsensitive);
}

} // namespace

// The span views the static table, so it stays valid while the program runs and keeps the matching
// order.
std::span<const EngineFailure> engineFailures() {
    return kFailures;
}

// Both phrases of a row must occur, anywhere in the text and in either order. Empty text, or text
// that fits no row, gives a default FailureMeaning, so callers must be ready for a failure nobody
// has described.
FailureMeaning meaningOf(const QString& engineText) {
    for (const EngineFailure& f : kFailures) {
        if (holds(engineText, f.phrase) && holds(engineText, f.alsoPhrase))
            return {f.kind, QString::fromUtf8(f.sentence)};
    }
    return {};
}

// Takes the first row of the kind, so row order matters here too: Busy gives the sentence of the
// "lock timeout" row, not kFileBusy. A kind with no row gives an empty string.
QString sentenceFor(FailureKind kind) {
    for (const EngineFailure& f : kFailures) {
        if (f.kind == kind)
            return QString::fromUtf8(f.sentence);
    }
    return {};
}

// The sentence ends by pointing to details below it, so whoever shows it has to put the engine's
// own words underneath.
QString serverFailureSentence() {
    return QStringLiteral(
        "لم يتم هذا الإجراء على خادم قاعدة البيانات؛ لم يُحفظ شيء. التفاصيل أدناه لمدير الخادم.");
}

// The Lost rows open the table, so a text holding one of their phrases is Lost whatever else it
// contains.
bool isLostConnection(const QString& engineText) {
    return meaningOf(engineText).kind == FailureKind::Lost;
}

// Covers the server's lock timeout and a file's three "is locked" messages, unless an earlier row
// claims the text first.
bool isBusyError(const QString& engineText) {
    return meaningOf(engineText).kind == FailureKind::Busy;
}

QString plainCause(const QString& engineText) {
    return meaningOf(engineText).sentence;
}

} // namespace tardel::data

/*
 * Splits a PostgreSQL address into its parts, refuses what cannot be passed on, and sets up a Qt
 * connection from the result. parseServerAddress comes first and checks each query parameter;
 * connectOptions relies on those checks when it quotes the values and reads the timeout.
 * addServerConnection only registers the connection: opening it, running checkCertificateFiles
 * before that, and using the schema, which is not among the settings, are left to the caller. The
 * time limit is shared by the whole process and caps the connect timeout.
 */
#include "server_address.h"

#include "db_error.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>

namespace tardel::data {

namespace {

// Atomic, so that one thread may change the limit while another builds its options.
std::atomic<int> g_timeLimitSeconds{30};

const QString kPasswordRefused = QStringLiteral(
    "لا تكتب كلمة المرور في العنوان: ضعها في ‎~/.pgpass‎ أو "
    "في PGPASSWORD.");

// What an office may need to write in an address: where the server is,
// how the connection is encrypted and checked, and how it names itself.
const QStringList& acceptedParameters() {
    static const QStringList names = {QStringLiteral("host"),
                                      QStringLiteral("port"),
                                      QStringLiteral("sslmode"),
                                      QStringLiteral("sslrootcert"),
                                      QStringLiteral("sslcert"),
                                      QStringLiteral("sslkey"),
                                      QStringLiteral("connect_timeout"),
                                      QStringLiteral("application_name"),
                                      QStringLiteral("options")};
    return names;
}

DbError badParameter(const QString& name, const QString& why) {
    return DbError(QStringLiteral("المعامل «%1» في عنوان الخادم %2").arg(name, why));
}

void checkParameter(const QString& name, const QString& value) {
    // Qt's driver turns every ";" of its options into a blank, and the
    // client library ends a value at a NUL: such a value cannot reach the
    // server as written.
    for (const QChar c : value) {
        if (c == u';' || c.category() == QChar::Other_Control)
            throw badParameter(name, QStringLiteral("فيه محرف لا يمكن تمريره إلى الخادم (; أو محرف تحكم)."));
    }
    static const QStringList sslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                         QStringLiteral("prefer"),    QStringLiteral("require"),
                                         QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (name == u"sslmode" && !sslModes.contains(value))
        throw badParameter(name,
                           QStringLiteral("يأخذ إحدى القيم: %1.").arg(sslModes.join(QStringLiteral("، "))));
    if (name == u"port" || name == u"connect_timeout") {
        bool ok = false;
        const int n = value.toInt(&ok);
        // Zero passes for connect_timeout, where connectOptions puts its default instead, but not
        // for port, which must lie in 1 to 65535.
        if (!ok || n < 0 || (name == u"port" && (n < 1 || n > 65535)))
            throw badParameter(name, QStringLiteral("يأخذ عدداً صحيحاً."));
    }
}

// A value as the client library reads one in its connection string:
// between single quotes, with backslash and quote escaped.
QString quotedValue(const QString& value) {
    QString escaped = value;
    // Backslashes go first: the other way round, the backslash put before a quote would itself be
    // doubled, and the quote would end the value. As it is, a'b becomes 'a\'b'.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

} // namespace

int serverTimeLimitSeconds() {
    return g_timeLimitSeconds.load();
}

void setServerTimeLimitSeconds(int seconds) {
    // The lower bound of 1 also matters to connectOptions, which clamps between 1 and this limit;
    // std::clamp needs its bounds in order.
    g_timeLimitSeconds = std::clamp(seconds, 1, kLongestServerTimeLimit);
}

// Lets only regular files through, or links to them. Opening a named pipe, for one, can block
// until something writes to it.
void checkCertificateFiles(const ServerAddress& address) {
    static const QStringList fileParameters = {QStringLiteral("sslrootcert"), QStringLiteral("sslcert"),
                                               QStringLiteral("sslkey")};
    QStringList paths;
    for (const auto& [name, value] : address.parameters) {
        if (fileParameters.contains(name))
            paths.append(value);
    }
    // The client library looks in these places by itself, so they are checked as well, even when
    // the address names other files.
    const QString defaults = QDir::home().filePath(QStringLiteral(".postgresql/"));
    for (const char* file : {"root.crt", "root.crl", "postgresql.crt", "postgresql.key"})
        paths.append(defaults + QLatin1String(file));
    for (const QString& path : paths) {
        struct stat status {};
        // Followed through links, as the client library opens it.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            continue; // a missing file is the client library's to report
        if (!S_ISREG(status.st_mode))
            throw DbError(QStringLiteral("ملف الشهادة أو المفتاح %1 ليس ملفاً عادياً؛ اذكر في عنوان الخادم "
                                         "ملف الشهادة نفسه.")
                              .arg(QChar(0x2066) + path + QChar(0x2069)));
    }
}

bool isServerAddress(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

ServerAddress parseServerAddress(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so these two comparisons also cover an address that
    // isServerAddress accepted in capitals.
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
        throw DbError(
            QStringLiteral("عنوان الخادم يُكتب هكذا: postgresql://المستخدم@الخادم:المنفذ/قاعدة_البيانات"));
    if (!url.password().isEmpty())
        throw DbError(kPasswordRefused);
    ServerAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(-1);
    // Drops the leading "/": "/school" gives "school". A path without a name gives empty text,
    // which is refused at the end.
    address.database = url.path().mid(1);
    // Undoes the percent-encoding that inSchema applies; empty when the address has no "#" part.
    address.schema = url.fragment(QUrl::FullyDecoded);
    const QUrlQuery query(url);
    QStringList seen;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Tested in any letter case and ahead of the accepted names, so that a password gets its
        // own message and not the one for an unknown parameter.
        if (name.compare(u"password", Qt::CaseInsensitive) == 0)
            throw DbError(kPasswordRefused);
        if (!acceptedParameters().contains(name))
            throw badParameter(name, QStringLiteral("غير مقبول؛ المقبول: %1.")
                                         .arg(acceptedParameters().join(QStringLiteral("، "))));
        if (seen.contains(name))
            throw badParameter(name, QStringLiteral("مكتوب أكثر من مرة."));
        seen.append(name);
        checkParameter(name, value);
        // A host or port given as a parameter replaces the one written before the path, since the
        // parameters are read later.
        if (name == u"host")
            address.host = value;
        else if (name == u"port")
            address.port = value.toInt();
        else
            address.parameters.append({name, value});
    }
    if (address.database.isEmpty() || address.database.contains(u'/'))
        throw DbError(QStringLiteral("اذكر قاعدة البيانات في عنوان الخادم: postgresql://…/قاعدة_البيانات"));
    return address;
}

QString connectOptions(const ServerAddress& address, int secondsLeft) {
    QStringList options;
    secondsLeft = std::clamp(secondsLeft, 1, serverTimeLimitSeconds());
    int connectTimeout = std::min(10, secondsLeft);
    QString applicationName = QStringLiteral("tardel");
    for (const auto& [name, value] : address.parameters) {
        if (name == u"connect_timeout") {
            // 0 would wait for ever; no connection waits past the limit.
            const int asked = value.toInt();
            // With 3 seconds left, an asked 20 becomes 3, and an asked 0 keeps the default, which
            // is the smaller of 10 and 3.
            connectTimeout = asked > 0 ? std::min(asked, secondsLeft) : connectTimeout;
        } else if (name == u"application_name") {
            applicationName = value;
        } else {
            options.append(name + u'=' + quotedValue(value));
        }
    }
    // The client library counts anything below 2 s as 2 s.
    options.prepend(QStringLiteral("application_name=") + quotedValue(applicationName));
    options.prepend(QStringLiteral("connect_timeout=%1").arg(std::max(2, connectTimeout)));
    return options.join(u';');
}

QSqlDatabase addServerConnection(const ServerAddress& address, const QString& connectionName) {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!conn.isValid())
        throw DbError(
            QStringLiteral("برنامج الاتصال بخادم PostgreSQL غير مثبت على هذا الجهاز (libqt6sql6-psql)."));
    conn.setHostName(address.host);
    conn.setDatabaseName(address.database);
    conn.setUserName(address.user);
    // Parsing leaves -1 when the address names no port; the driver's own default then stands.
    if (address.port > 0)
        conn.setPort(address.port);
    conn.setConnectOptions(connectOptions(address, serverTimeLimitSeconds()));
    return conn;
}

QString inSchema(const QString& serverAddress, const QString& schema) {
    QString base = serverAddress;
    // A schema already in the address is replaced, so repeated calls never pile up "#" parts. A
    // blank in the new one is written as %20.
    if (const qsizetype hash = base.indexOf(u'#'); hash >= 0)
        base.truncate(hash);
    // A school code may hold any character; the address keeps it encoded.
    return base + u'#' + QString::fromLatin1(QUrl::toPercentEncoding(schema));
}

} // namespace tardel::data

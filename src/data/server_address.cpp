#include "server_address.h"

#include "db_error.h"

#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace tardel::data {

bool isServerAddress(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

ServerAddress parseServerAddress(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
        throw DbError(QStringLiteral("عنوان الخادم يُكتب هكذا: postgresql://المستخدم@الخادم:المنفذ/قاعدة_البيانات"));
    if (!url.password().isEmpty())
        throw DbError(QStringLiteral("لا تكتب كلمة المرور في العنوان: ضعها في ‎~/.pgpass‎ أو في PGPASSWORD."));
    ServerAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(-1);
    address.database = url.path().mid(1);
    address.schema = url.fragment(QUrl::FullyDecoded);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host")))
        address.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (address.database.isEmpty() || address.database.contains(u'/'))
        throw DbError(QStringLiteral("اذكر قاعدة البيانات في عنوان الخادم: postgresql://…/قاعدة_البيانات"));
    return address;
}

QSqlDatabase addServerConnection(const ServerAddress& address, const QString& connectionName) {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!conn.isValid())
        throw DbError(QStringLiteral("برنامج الاتصال بخادم PostgreSQL غير مثبت على هذا الجهاز (libqt6sql6-psql)."));
    conn.setHostName(address.host);
    conn.setDatabaseName(address.database);
    conn.setUserName(address.user);
    if (address.port > 0)
        conn.setPort(address.port);
    conn.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=tardel"));
    return conn;
}

QString inSchema(const QString& serverAddress, const QString& schema) {
    QString base = serverAddress;
    if (const qsizetype hash = base.indexOf(u'#'); hash >= 0)
        base.truncate(hash);
    return base + u'#' + schema;
}

} // namespace tardel::data

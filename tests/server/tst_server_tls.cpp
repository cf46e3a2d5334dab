// Encryption and signing in on the server: the address's sslmode and
// certificates reach the connection, a certificate that is not trusted is
// refused, and a password is asked for, told apart when wrong or missing,
// and never shown. Run by ctest through scripts/with-postgres --tls.
#include "data/database.h"
#include "data/server_address.h"

#include <QDirIterator>
#include <QUrl>
#include <QtTest>

using namespace tardel;

namespace {

QString env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

// The TLS server's address with these parameters (and another user).
QString tlsAddress(const QString& parameters, const QString& user = QString()) {
    QUrl url(env("TARDEL_TEST_PG_TLS_URL"));
    if (!user.isEmpty())
        url.setUserName(user);
    url.setQuery(parameters);
    return data::inSchema(url.toString(QUrl::FullyEncoded), QStringLiteral("public"));
}

bool encrypted(data::Database& db) {
    const auto rows =
        db.queryRows({QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"), {}});
    return !rows.empty() && rows.front().value(0).toBool();
}

// Whether any process's command line holds the text.
bool anyCommandLineHolds(const QByteArray& text) {
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        QFile cmdline(proc.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestServerTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!env("TARDEL_TEST_PG_TLS_URL").isEmpty() && !env("TARDEL_TEST_PG_CA").isEmpty(),
                 "run beside scripts/with-postgres --tls");
        // Only what a test gives: no password file of the machine's user.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
    }
    void cleanup() {
        data::Database::closeIdleConnections();
        qunsetenv("PGPASSWORD");
    }

    void theConnectionIsEncryptedAsTheAddressAsks_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ssl");
        QTest::newRow("require") << tlsAddress(QStringLiteral("sslmode=require")) << true;
        QTest::newRow("verify-full with the office's authority")
            << tlsAddress(QStringLiteral("sslmode=verify-full&sslrootcert=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(env("TARDEL_TEST_PG_CA"))))
            << true;
        QTest::newRow("disable") << tlsAddress(QStringLiteral("sslmode=disable")) << false;
        // The port as a parameter, the address's own left out.
        QUrl bare(env("TARDEL_TEST_PG_TLS_URL"));
        const int port = bare.port();
        bare.setPort(-1);
        bare.setQuery(QStringLiteral("port=%1&sslmode=require&application_name=office%202").arg(port));
        QTest::newRow("port as a parameter")
            << data::inSchema(bare.toString(QUrl::FullyEncoded), QStringLiteral("public")) << true;
    }
    void theConnectionIsEncryptedAsTheAddressAsks() {
        QFETCH(QString, address);
        QFETCH(bool, ssl);
        auto db = data::Database::open(address);
        QCOMPARE(encrypted(*db), ssl);
    }

    void anUntrustedCertificateIsRefused_data() {
        QTest::addColumn<QString>("sslmode");
        QTest::newRow("verify-full") << "verify-full";
        QTest::newRow("verify-ca") << "verify-ca";
    }
    void anUntrustedCertificateIsRefused() {
        QFETCH(QString, sslmode);
        try {
            data::Database::open(tlsAddress(QStringLiteral("sslmode=%1&sslrootcert=%2")
                                                .arg(sslmode, QString::fromLatin1(QUrl::toPercentEncoding(
                                                                  env("TARDEL_TEST_PG_OTHER_CA"))))));
            QFAIL("a server whose certificate no trusted authority signed was reached");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("رفض البرنامج شهادة الخادم")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(u"certificate verify failed"), qPrintable(e.message()));
        }
    }

    // The role that signs in with a password: a wrong one and none are
    // told apart; the right one opens. No message, and no process's command
    // line, ever holds the password.
    void signingInWithAPassword_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentence"); // empty: opens
        QTest::newRow("wrong") << "not-" + env("TARDEL_TEST_PG_PASSWORD")
                               << QStringLiteral("رفض الخادم الدخول: كلمة المرور");
        QTest::newRow("none") << QString() << QStringLiteral("يطلب الخادم كلمة مرور ولم تُعطَ");
        QTest::newRow("right") << env("TARDEL_TEST_PG_PASSWORD") << QString();
    }
    void signingInWithAPassword() {
        QFETCH(QString, password);
        QFETCH(QString, sentence);
        if (!password.isEmpty())
            qputenv("PGPASSWORD", password.toUtf8());
        const QString address = tlsAddress(QStringLiteral("sslmode=require"), QStringLiteral("pwclerk"));
        try {
            auto db = data::Database::open(address);
            QVERIFY2(sentence.isEmpty(), "signed in without the right password");
            QVERIFY(encrypted(*db));
            QVERIFY(!anyCommandLineHolds(password.toUtf8()));
        } catch (const data::DbError& e) {
            QVERIFY2(!sentence.isEmpty() && e.message().startsWith(sentence), qPrintable(e.message()));
            QVERIFY2(password.isEmpty() || !e.message().contains(password), "the message shows the password");
            QVERIFY2(!e.message().contains(env("TARDEL_TEST_PG_PASSWORD")), "the message shows the password");
        }
    }
};

QTEST_GUILESS_MAIN(TestServerTls)
#include "tst_server_tls.moc"

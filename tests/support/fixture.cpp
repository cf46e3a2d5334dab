#include <QProcess>
#include <QRegularExpression>
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace tardel::test {

Fixture::Fixture() {
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
}

QString Fixture::path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

void Fixture::shared(const std::vector<schema::School>& schools) {
    schema::Writer w(path(QStringLiteral("ZIZ3.mdb")));
    w.createSharedTables();
    w.addSchools(schools);
}

std::unique_ptr<schema::Writer> Fixture::school(const QString& fileName, bool withExtraColumns) {
    auto w = std::make_unique<schema::Writer>(path(fileName));
    w->createSchoolTables(withExtraColumns);
    return w;
}

QString Fixture::dump(const QString& fileName, const QString& sql) const {
    static int n = 0;
    const QString name = QStringLiteral("fixture-dump-%1").arg(++n);
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path(fileName));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw std::runtime_error("cannot open for dump");
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error(("dump failed: " + sql).toStdString());
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            lines << cells.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(name);
    return lines.join(u'\n');
}

QByteArray Fixture::bytes(const QString& fileName) const {
    QFile f(path(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

schema::Student student(const QString& studentNumber, const QVariant& name1, const QVariant& name2, const QVariant& name3,
                        const QVariant& name4, int grade, int section) {
    return {studentNumber, name1, name2, name3, name4, grade, section};
}

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QString pdfText(const QString& path, int page) {
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    QString text = QString::fromUtf8(run("pdftotext", args << path << "-")).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s:]")));
    return text;
}

} // namespace tardel::test

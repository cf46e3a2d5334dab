/*
 * Starts a recorder script under Python, takes its ports from one line of its standard output, and
 * reads back what it left in the temporary directory. The constructor blocks until that line
 * arrives or the start fails, so ready() has to be checked before a port is used. messages() and
 * requests() read the files afresh on each call.
 */
#include "servers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace tardel::test {

RecordingServer::RecordingServer(const QString& script, const QStringList& arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(TARDEL_NOTICES_TEST_DIR "/") + script, QStringLiteral("--dir"),
                                m_dir.path()} +
                        arguments);
    if (!m_process.waitForStarted(30000))
        return;
    QByteArray line;
    // readLine() may return part of a line, so the pieces are joined until the newline.
    while (!line.endsWith('\n') && m_process.state() == QProcess::Running)
        if (m_process.waitForReadyRead(60000))
            line += m_process.readLine();
        else
            break;
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.value(0) != "ready")
        return;
    // "ready 4001 4002" gives port(0) = 4001 and port(1) = 4002.
    for (qsizetype i = 1; i < words.size(); ++i)
        m_ports << words[i].toInt();
}

RecordingServer::~RecordingServer() {
    // End of input asks the script to stop; it is killed only after ten seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

SmtpRecorder::SmtpRecorder()
    : RecordingServer(QStringLiteral("smtp_recorder.py"),
                      {QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword}) {}

std::vector<QJsonObject> SmtpRecorder::messages() const {
    std::vector<QJsonObject> out;
    // Files count up from 1, so the first missing number ends the list.
    for (int n = 1;; ++n) {
        QFile f(file(QStringLiteral("%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            break;
        out.push_back(QJsonDocument::fromJson(f.readAll()).object());
    }
    return out;
}

HttpRecorder::HttpRecorder() : RecordingServer(QStringLiteral("http_recorder.py"), {}) {}

std::vector<QJsonObject> HttpRecorder::requests() const {
    std::vector<QJsonObject> out;
    QFile f(file(QStringLiteral("requests.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (!line.isEmpty())
            out.push_back(QJsonDocument::fromJson(line).object());
    }
    return out;
}

} // namespace tardel::test

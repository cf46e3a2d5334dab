#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// The test servers of tests/notices, each a real server in a process of its
// own on 127.0.0.1, stopped when the object goes.
namespace tardel::test {

class RecordingServer {
public:
    // script: a file of tests/notices; arguments after "--dir DIR".
    RecordingServer(const QString& script, const QStringList& arguments);
    ~RecordingServer();
    bool ready() const { return !m_ports.isEmpty(); }
    int port(int index = 0) const { return m_ports.value(index); }
    QString dir() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QList<int> m_ports;
};

// The SMTP server: ports STARTTLS, SMTPS and a silent one; server.pem is
// its certificate, other.pem one it does not have.
class SmtpRecorder : public RecordingServer {
public:
    static inline const QString kUser = QStringLiteral("office");
    static inline const QString kPassword = QStringLiteral("s3cret-كلمة");
    SmtpRecorder();
    int startTlsPort() const { return port(0); }
    int smtpsPort() const { return port(1); }
    int silentPort() const { return port(2); }
    // The messages received so far, decoded, in the order received.
    std::vector<QJsonObject> messages() const;
};

// The SMS gateway: every request with its decoded form fields.
class HttpRecorder : public RecordingServer {
public:
    HttpRecorder();
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    std::vector<QJsonObject> requests() const;
};

} // namespace tardel::test

#include "real_platform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdlib>

namespace tardel::platform {

void RealPlatform::showError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RealPlatform::quit() {
    // Everything is already in the files; nothing is left to save.
    std::exit(0);
}

QString chooseOffsetDir(const QString& programDir) {
    // A real write test: directory permission bits do not tell about
    // read-only mounts or access-control lists.
    {
        QTemporaryFile probe(QDir(programDir).filePath(QStringLiteral(".tardel-write-test-XXXXXX")));
        if (probe.open())
            return programDir;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty() && QDir().mkpath(config))
        return config;
    return programDir; // nothing writable: reading still works, writes fail quietly
}

} // namespace tardel::platform

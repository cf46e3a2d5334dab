#include "real_platform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tardel::platform {

void RealPlatform::showError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RealPlatform::quit() {
    // Everything is already in the files; nothing is left to save. Leaving
    // through the event loop (not exit()) lets every window and connection
    // close before the database support itself goes away.
    QCoreApplication::exit(0);
}

bool installArabicTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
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

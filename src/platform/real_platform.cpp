#include "real_platform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTranslator>

namespace tardel::platform {

namespace {
// A message box as the program shows them all: right to left, plain text.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}
} // namespace

void RealPlatform::showError(QWidget* parent, const QString& title, const QString& text) {
    showBox(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void RealPlatform::quit() {
    // Everything is already in the files; nothing is left to save. Leaving
    // through the event loop (not exit()) lets every window and connection
    // close before the database support itself goes away.
    QCoreApplication::exit(0);
}

QString RealPlatform::askSavePath(QWidget* parent, const QString& title, const QString& proposedPath,
                                  const QString& filters) {
    return QFileDialog::getSaveFileName(parent, title, proposedPath, filters);
}

void RealPlatform::printWithPreview(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& paint) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setLayoutDirection(Qt::RightToLeft);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* target) { paint(*target); });
    preview.exec();
}

bool RealPlatform::confirm(QWidget* parent, const QString& title, const QString& text) {
    return showBox(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

QString RealPlatform::documentsFolder() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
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

/*
 * Shows the program's message boxes, file dialogs and print preview in Arabic and right to left,
 * and picks folders for documents and for the day offset. Each dialog blocks until it is closed,
 * and its outcome comes back as a plain value: a cancelled file dialog gives an empty path.
 * Message boxes share one helper that sets direction, text format and button captions. Both file
 * dialogs put ArabicFileList between Qt's file system model and its view, so the Arabic texts
 * exist only for display.
 */
#include "real_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTranslator>
#include <QTreeView>

namespace tardel::platform {

namespace {
// A message box as the program shows them all: right to left, plain text.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    // Plain text keeps a name containing < or & as it was typed; QMessageBox would otherwise guess
    // whether the text is markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Must follow the constructor, which adds the buttons: only buttons already in the box can be
    // renamed.
    arabicButtonTexts(box);
    return box.exec();
}

// The columns of the file system model.
constexpr int kKindColumn = 2;
// The proxy is an identity proxy, so these numbers hold both for its indexes and for the sections
// of the view's header.
constexpr int kDateColumn = 3;
} // namespace

QLocale arabicLocale() {
    return QLocale(QLocale::Arabic, QLocale::SaudiArabia);
}

// Walks one table for every kind of box. A button the box does not have comes back null and is
// skipped, so an OK-only box and a yes-or-no box can both pass through here.
void arabicButtonTexts(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char16_t*> texts[] = {{QMessageBox::Yes, u"نعم"},
                                                                             {QMessageBox::No, u"لا"},
                                                                             {QMessageBox::Ok, u"موافق"},
                                                                             {QMessageBox::Cancel, u"إلغاء"}};
    for (const auto& [which, text] : texts) {
        if (QAbstractButton* button = box.button(which))
            button->setText(QString::fromUtf16(text));
    }
}

// Replaces only the displayed text of the kind and date columns. Other roles and columns, and a
// source that is not a QFileSystemModel, get the base class's answer.
QVariant ArabicFileList::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    // The file system model understands only its own indexes, so the proxy's index is translated
    // before the model is asked about the entry.
    const QModelIndex source = mapToSource(index);
    if (index.column() == kKindColumn) {
        // Folders are settled first, since a folder named "a.b" would otherwise be listed as a
        // file of kind "b".
        if (files->isDir(source))
            return QStringLiteral("مجلد");
        // The suffix is what follows the last dot: "list.tar.gz" shows "ملف gz", and a name
        // without a dot just "ملف".
        const QString suffix = files->fileInfo(source).suffix();
        return suffix.isEmpty() ? QStringLiteral("ملف") : QStringLiteral("ملف %1").arg(suffix);
    }
    // Without an AM/PM mark in the format, hh counts 00 to 23, so two in the afternoon is hour 14.
    if (index.column() == kDateColumn)
        return arabicLocale().toString(files->lastModified(source), QStringLiteral("yyyy/MM/dd hh:mm"));
    return QIdentityProxyModel::data(index, role);
}

// Returns the dialog ready but not yet shown; the caller runs it and owns it. Since parent would
// also delete its child, the returned pointer must be gone before parent is.
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& title,
                                            const QString& proposedPath, const QString& filters) {
    // Splits the proposal: "/home/a/list.pdf" opens the dialog in "/home/a" with "list.pdf" as the
    // file name.
    const QFileInfo proposed(proposedPath);
    auto dialog = std::make_unique<QFileDialog>(parent, title, proposed.absolutePath(), filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(proposed.fileName());
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setLocale(arabicLocale());
    dialog->setProxyModel(new ArabicFileList(dialog.get()));
    // Captions without the shortcut marks of Qt's translations, which split
    // the joined letters ("احـ فظ").
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("البحث في:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملف:"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("حفظ"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("إلغاء"));
    // The dates whole: their column as wide as they are.
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        view->header()->setSectionResizeMode(kDateColumn, QHeaderView::ResizeToContents);
    return dialog;
}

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
    const auto dialog = makeSaveDialog(parent, title, proposedPath, filters);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string for an empty list, which callers read as a cancel.
    return dialog->selectedFiles().value(0);
}

QString RealPlatform::askOpenPath(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filters) {
    QFileDialog dialog(parent, title, folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setLocale(arabicLocale());
    // The proxy is a child of the dialog and is deleted with it.
    dialog.setProxyModel(new ArabicFileList(&dialog));
    // As in the save dialog: no shortcut marks splitting the letters.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("البحث في:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملف:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("فتح"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("إلغاء"));
    // The view is found by the object name Qt gives it; without such a view the dialog still
    // opens, with its usual column widths.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        view->header()->setSectionResizeMode(kDateColumn, QHeaderView::ResizeToContents);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// The preview calls paint whenever it needs the pages, again after a change of page setup and for
// the printing itself, so paint must draw the whole document each time. Capturing it by reference
// holds because exec returns before paint goes out of scope. The printer is declared first because
// the preview keeps a pointer to it.
void RealPlatform::printWithPreview(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& paint) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setLayoutDirection(Qt::RightToLeft);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* target) { paint(*target); });
    preview.exec();
}

// No is the default button, so a hasty Enter does not agree to a deletion. Any result other than
// Yes counts as no.
bool RealPlatform::confirm(QWidget* parent, const QString& title, const QString& text) {
    return showBox(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

QString RealPlatform::documentsFolder() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

bool installArabicTranslations(QCoreApplication& app) {
    // Installing stores only a pointer, so the translator must live as long as the application,
    // which is made its parent.
    auto* translator = new QTranslator(&app);
    // The file name is put together from these parts, such as qtbase_ar.qm in Qt's translations
    // folder.
    if (!translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString chooseOffsetDir(const QString& programDir) {
    // An installed program's folder is the system's, even when the user
    // (root) may write there: its day offset is the user's, with the
    // settings.
    const QString canonical = QDir(programDir).canonicalPath();
    // The canonical path has its symbolic links resolved, so a link into /usr counts as installed
    // too. The closing slash keeps a folder such as "/usrdata" from matching.
    const bool installed = canonical.startsWith(QLatin1String("/usr/")) || canonical == u"/bin" ||
                           canonical.startsWith(QLatin1String("/opt/"));
    // A real write test: directory permission bits do not tell about
    // read-only mounts or access-control lists.
    if (!installed) {
        // The X's become a unique ending, so no existing file is touched, and the probe is removed
        // when it goes out of scope.
        QTemporaryFile probe(QDir(programDir).filePath(QStringLiteral(".tardel-write-test-XXXXXX")));
        if (probe.open())
            return programDir;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // mkpath also succeeds when the folder already exists.
    if (!config.isEmpty() && QDir().mkpath(config))
        return config;
    return programDir; // nothing writable: reading still works, writes fail quietly
}

} // namespace tardel::platform

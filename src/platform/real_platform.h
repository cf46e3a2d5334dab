#pragma once

#include "services.h"

#include <memory>

#include <QIdentityProxyModel>
#include <QLocale>

class QCoreApplication;
class QFileDialog;
class QMessageBox;

namespace tardel::platform {

// Message boxes through QMessageBox; ending the program through the event
// loop, so that the windows, the database connections and the application
// object are torn down in order.
class RealPlatform final : public Platform {
public:
    void showError(QWidget* parent, const QString& title, const QString& text) override;
    void quit() override;
    QString askSavePath(QWidget* parent, const QString& title, const QString& proposedPath,
                        const QString& filters) override;
    QString askOpenPath(QWidget* parent, const QString& title, const QString& folder,
                        const QString& filters) override;
    void printWithPreview(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& paint) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    QString documentsFolder() const override;
};

// Loads Qt's own Arabic texts (button captions of message boxes, dialogs)
// when the translations are installed; says nothing when they are not.
// Returns whether they were loaded.
bool installArabicTranslations(QCoreApplication& app);

// The locale of Qt's own dialogs: Arabic, Saudi Arabia.
QLocale arabicLocale();

// A message box's buttons in plain Arabic ("نعم", "لا", "موافق", "إلغاء"),
// without the shortcut marks of Qt's translations, whose underline splits
// a word's joined letters ("ن عم").
void arabicButtonTexts(QMessageBox& box);

// The save dialog as the program shows it: right to left, Arabic dates,
// the file kinds in Arabic.
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& title,
                                            const QString& proposedPath, const QString& filters);

// The file list of Qt's own file dialog with the kind of each entry and
// its date in Arabic: the file system model writes them in the system's
// language, which an Arabic window shows as "Folder" and "Dec".
class ArabicFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace tardel::platform

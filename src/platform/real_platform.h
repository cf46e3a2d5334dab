#pragma once

#include "services.h"

class QCoreApplication;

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
    void printWithPreview(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& paint) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    QString documentsFolder() const override;
};

// Loads Qt's own Arabic texts (button captions of message boxes, dialogs)
// when the translations are installed; says nothing when they are not.
// Returns whether they were loaded.
bool installArabicTranslations(QCoreApplication& app);

} // namespace tardel::platform

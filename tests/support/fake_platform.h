#pragma once

#include "platform/services.h"

#include <QPagedPaintDevice>
#include <QStringList>

namespace tardel::test {

// Records the message boxes and the end of the program instead of showing
// or doing them.
class FakePlatform final : public platform::Platform {
public:
    void showError(QWidget*, const QString& title, const QString& text) override {
        titles << title;
        messages << text;
    }
    void quit() override { ++quits; }
    QString askSavePath(QWidget*, const QString&, const QString& proposedPath, const QString&) override {
        proposedPaths << proposedPath;
        return savePath;
    }
    QString askOpenPath(QWidget*, const QString&, const QString&, const QString&) override {
        ++openDialogs;
        return openPath;
    }
    void printWithPreview(QWidget*, const std::function<void(QPagedPaintDevice&)>& paint) override {
        ++previews;
        if (printTo)
            paint(*printTo);
    }
    QString documentsFolder() const override { return documents; }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return answer;
    }

    QStringList titles;
    QStringList messages;
    int quits = 0;
    QString savePath;          // what the save dialog answers
    QStringList proposedPaths; // what it proposed
    QString openPath;          // what the open dialog answers
    int openDialogs = 0;
    QString documents = QStringLiteral("/documents");
    QPagedPaintDevice* printTo = nullptr; // where a preview's pages go
    int previews = 0;
    QStringList questions; // what was asked
    bool answer = true;    // the clerk's answer
};

} // namespace tardel::test

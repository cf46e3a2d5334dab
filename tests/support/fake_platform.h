#pragma once

#include "platform/services.h"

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

    QStringList titles;
    QStringList messages;
    int quits = 0;
};

} // namespace tardel::test

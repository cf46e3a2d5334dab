#pragma once

#include "services.h"

namespace tardel::platform {

// Message boxes through QMessageBox, ending the program through exit().
class RealPlatform final : public Platform {
public:
    void showError(QWidget* parent, const QString& title, const QString& text) override;
    void quit() override;
};

} // namespace tardel::platform

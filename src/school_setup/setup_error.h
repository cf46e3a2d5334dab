#pragma once

#include <QString>
#include <utility>

namespace tardel::school_setup {

// A refusal or failure, as one Arabic sentence.
class SetupError {
public:
    explicit SetupError(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tardel::school_setup

#pragma once

#include <QString>
#include <stdexcept>

namespace tardel::jet {

// A file that cannot be read as the school system's database: one Arabic
// sentence naming the file, ready to show or print as it is.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tardel::jet

#pragma once

#include <QString>
#include <stdexcept>

namespace tardel::data {

// The one error type of the data layer. It carries the engine's own message
// (or, for the few checks the layer makes itself, an Arabic sentence) so the
// windows can show it to the clerk unchanged.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tardel::data

#pragma once

#include <QString>
#include <stdexcept>

namespace tardel::data {

// The one error type of the data layer. It carries the engine's own message
// (or, for the few checks the layer makes itself, an Arabic sentence) so the
// windows can show it to the clerk unchanged.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool busy = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_busy(busy) {}
    const QString& message() const { return m_message; }
    // Another program held the file's lock past the busy timeout: the same
    // action may succeed when tried again.
    bool busy() const { return m_busy; }

private:
    QString m_message;
    bool m_busy = false;
};

// The message when a row was changed or removed by another program since
// it was read: nothing is written.
inline const QString kRowChangedMessage =
    QStringLiteral("تغيّر هذا السجل أو حُذف في برنامج آخر منذ عُرض؛ لم يُحفظ شيء، وستُعرض السجلات كما هي الآن.");

} // namespace tardel::data

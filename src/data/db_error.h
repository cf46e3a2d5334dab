#pragma once

#include <QString>
#include <stdexcept>

namespace tardel::data {

// The one error type of the data layer. It carries the engine's own message
// (or, for the few checks the layer makes itself, an Arabic sentence) so the
// windows can show it to the clerk unchanged.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool busy = false, bool outcomeUnknown = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_busy(busy),
          m_outcomeUnknown(outcomeUnknown) {}
    const QString& message() const { return m_message; }
    // Another program held the file's lock past the busy timeout: the same
    // action may succeed when tried again.
    bool busy() const { return m_busy; }
    // The connection broke after the commit was sent: the server may have
    // stored the action or not, and only reading it back tells.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // The engine's own words, where the message ends with them.
    const QString& detail() const { return m_detail; }
    DbError& withDetail(const QString& detail) {
        m_detail = detail;
        return *this;
    }

private:
    QString m_message;
    QString m_detail;
    bool m_busy = false;
    bool m_outcomeUnknown = false;
};

// The message when a row was changed or removed by another program since
// it was read: nothing is written.
inline const QString kRowChangedMessage =
    QStringLiteral("تغيّر هذا السجل أو حُذف في برنامج آخر منذ عُرض؛ لم يُحفظ شيء، وستُعرض السجلات كما هي الآن.");

} // namespace tardel::data

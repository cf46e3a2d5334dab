#include <QTest>
class TestNotifyCommand : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestNotifyCommand)
#include "tst_notify_command.moc"

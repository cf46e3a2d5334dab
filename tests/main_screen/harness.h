#pragma once

#include "fake_platform.h"
#include "main_screen/main_window.h"
#include "platform/sorted_list.h"
#include "school.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace tardel::test {

// The main window on a fixture's data folder, with recorded message boxes.
struct Harness {
    explicit Harness(Fixture& fixture) : f(fixture) {}
    // No count of level signs outlives the window's files.
    ~Harness() { settle(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Lets the level signs' counting, which runs beside the window, finish
    // and be shown.
    void settle() {
        if (w)
            w->settleLevelCount();
    }

    main_screen::MainWindow::StartupEnd start(const QDate& today = testToday()) {
        platform::Environment env;
        env.dataDir = location.isEmpty() ? f.location() : location;
        env.offsetDir = offsetDir.path();
        env.settingsFile = offsetDir.filePath("tardel.ini");
        env.today = [this] { return m_today; };
        m_today = today;
        env.platform = &fake;
        if (mayWriteLateness)
            env.mayWriteLateness = mayWriteLateness;
        w = std::make_unique<main_screen::MainWindow>(env);
        return w->load();
    }

    // Shows the window and waits until it has the focus (for keyboard tests).
    bool showActive() {
        w->show();
        return QTest::qWaitForWindowActive(w.get());
    }

    template <class T> T* get(const QString& name) const {
        T* c = w->findChild<T*>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    platform::SortedList* list(const QString& name) const { return get<platform::SortedList>(name); }
    QStringList items(const QString& name) const {
        QStringList texts;
        for (int i = 0; i < list(name)->count(); ++i)
            texts << list(name)->item(i)->text();
        return texts;
    }
    QString text(const QString& name) const {
        if (auto* l = w->findChild<QLabel*>(name))
            return l->text();
        return get<QLineEdit>(name)->text();
    }
    QStringList counters() const {
        return {text("Label2(2)"), text("Label2(0)"), text("Label2(1)"), text("Label2(3)")};
    }
    void check(const QString& listName, int row, bool on = true) {
        list(listName)->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    int rowOf(const QString& listName, const QString& text) const {
        const QStringList texts = items(listName);
        return texts.indexOf(text);
    }
    // Replaces a date field's text the way a clerk does: select all, type.
    void type(const QString& field, const QString& keys) {
        QLineEdit* e = get<QLineEdit>(field);
        e->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, keys);
    }

    Fixture& f;
    FakePlatform fake;
    // Another place than the fixture's (the same server as another login),
    // and the answer to whether the login may write, when set.
    QString location;
    std::function<bool(const QString&)> mayWriteLateness;
    QTemporaryDir offsetDir;
    std::unique_ptr<main_screen::MainWindow> w;
    QDate m_today;
    // Moves the harness clock, as midnight passing would.
    void setToday(const QDate& d) { m_today = d; }
};

// Types text that may hold Arabic letters, key by key (QTest::keyClicks
// knows Latin-1 only).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

inline const QString kAhmad = QStringLiteral("أحمد علي سعد القحطاني");
inline const QString kKhalid = QStringLiteral("خالد محمد فهد ");
inline const QString kSaad = QStringLiteral("سعد ناصر عمر الحربي");
inline const QString kFahd = QStringLiteral("فهد عمر علي الشمري");

} // namespace tardel::test

#include "gate_window.h"
#include "notices_window/open_notices.h"

#include "dates/day_offset.h"
#include "lateness/direction_text.h"
#include "lateness/levels.h"
#include "lateness/report_rules.h"
#include "lateness/school_error.h"
#include "lateness/schools.h"
#include "notices_window/open_notices.h"
#include "platform/settings.h"
#include "platform/wrapping_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tardel::gate {

namespace {

// The large texts of the gate are drawn smaller on a small screen (a
// clerk's laptop of 1024 × 600), where they would not fit.
double textScale(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    return screen && screen->availableGeometry().height() < 700 ? 0.7 : 1.0;
}

QFont sized(QWidget* widget, int points, bool bold = false) {
    QFont font = widget->font();
    font.setPointSize(std::max(8, qRound(points * textScale(widget))));
    font.setBold(bold);
    return font;
}

constexpr int kTodayRereadMs = 30000;

QString todayItemText(const QTime& arrival, const QString& name, const QString& number) {
    const QString time = arrival.isValid() ? lateness::gateTimeText(arrival) : QStringLiteral("-");
    return QStringLiteral("%1  %2 (%3)")
        .arg(time, lateness::withoutDirectionControls(name), lateness::withoutDirectionControls(number));
}

const QString kNormalMessage = QStringLiteral("color: #1b5e20;");
const QString kRefusalMessage = QStringLiteral("color: #c62828;");

} // namespace

GateWindow::GateWindow(platform::Environment env, const QString& schoolPath, const QString& schoolName,
                       QWidget* parent, std::function<QTime()> clock)
    : QDialog(parent), m_env(std::move(env)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QTime::currentTime(); };
    setObjectName(QStringLiteral("gateWindow"));
    setWindowTitle(
        schoolName.isEmpty()
            ? QStringLiteral("بوابة الصباح")
            : QStringLiteral("بوابة الصباح — %1").arg(lateness::withoutDirectionControls(schoolName)));
    setLayoutDirection(Qt::RightToLeft);

    lateness::GateSetup setup;
    setup.schoolPath = schoolPath;
    setup.dayStart = platform::readStartTime(m_env.settingsFile);
    setup.lateType = platform::readGateLateType(m_env.settingsFile);
    setup.offsetIndex = dates::readOffsetIndex(m_env.offsetDir);
    setup.levels = lateness::readLevelSettings(m_env.settingsFile).settings;
    m_gate = std::make_unique<lateness::Gate>(setup, [this] { return now(); });

    // Every text that holds data is a WrappingLabel: plain text, and never
    // wider than the window gives it, however long the school's name, a
    // student's name, a grade or a scanned number.
    auto* title = new platform::WrappingLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("gateTitle"));
    title->setFont(sized(title, 20, true));
    title->setLineLimit(2);
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("gateDate"));
    m_dateLabel->setFont(sized(m_dateLabel, 16));
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("gateLateType"));
    m_typeCombo->addItems({lateness::kTypeMorningExercises, lateness::kTypeClassPeriod});
    m_typeCombo->setCurrentIndex(setup.lateType - 1);
    m_typeCombo->setFocusPolicy(Qt::ClickFocus);
    // The heading has a row of its own beside the date, so the school's name
    // has the window's width; the gate's settings and its close button go
    // on the row below.
    auto* heading = new QHBoxLayout;
    heading->addWidget(title, 1);
    heading->addSpacing(24);
    heading->addWidget(m_dateLabel);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("نوع التأخر:"), this));
    header->addWidget(m_typeCombo);
    m_slipCheck = new QCheckBox(QStringLiteral("طباعة إيصال"), this);
    m_slipCheck->setObjectName(QStringLiteral("gateSlip"));
    m_slipCheck->setChecked(platform::readGateSlip(m_env.settingsFile));
    m_slipCheck->setFocusPolicy(Qt::ClickFocus);
    header->addSpacing(12);
    header->addWidget(m_slipCheck);
    header->addStretch();
    // Never the default button: Enter in the number field scans.
    auto* close = new QPushButton(QStringLiteral("إغلاق البوابة"), this);
    close->setObjectName(QStringLiteral("gateClose"));
    close->setAutoDefault(false);
    close->setDefault(false);
    close->setFocusPolicy(Qt::ClickFocus);
    close->setToolTip(QStringLiteral("إغلاق البوابة (Esc)؛ يُسأل قبل الإغلاق"));
    if (notices_window::gateOffersNotices(m_env)) {
        auto* tell = new QPushButton(QStringLiteral("إبلاغ أولياء الأمور…"), this);
        tell->setObjectName(QStringLiteral("gateNotices"));
        tell->setAutoDefault(false);
        tell->setFocusPolicy(Qt::ClickFocus);
        header->addWidget(tell);
        connect(tell, &QPushButton::clicked, this, [this, schoolPath] {
            const dates::HijriDate day = m_gate->today();
            notices_window::openDayNotices(this, m_env, schoolPath, {}, day.year, day.month, day.day);
        });
    }
    header->addWidget(close);

    auto* prompt =
        new QLabel(QStringLiteral("رقم الطالب: امسح البطاقة، أو اكتب الرقم ثم اضغط مفتاح الإدخال"), this);
    prompt->setObjectName(QStringLiteral("gatePrompt"));
    prompt->setFont(sized(prompt, 16));
    prompt->setWordWrap(true);
    m_numberField = new QLineEdit(this);
    m_numberField->setObjectName(QStringLiteral("gateNumber"));
    m_numberField->setFont(sized(m_numberField, 32, true));
    m_numberField->setAlignment(Qt::AlignCenter);
    m_numberField->setAccessibleName(QStringLiteral("رقم الطالب"));
    // No more than a student number can be; a scanner that sends more is cut there.
    m_numberField->setMaxLength(lateness::kMaxStudentNumberLength);
    auto* nameLabel = new platform::WrappingLabel(this);
    nameLabel->setLineLimit(3);
    m_nameLabel = nameLabel;
    m_nameLabel->setObjectName(QStringLiteral("gateName"));
    m_nameLabel->setFont(sized(m_nameLabel, 40, true));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    auto* detailsLabel = new platform::WrappingLabel(this);
    detailsLabel->setLineLimit(4);
    m_detailsLabel = detailsLabel;
    m_detailsLabel->setObjectName(QStringLiteral("gateDetails"));
    m_detailsLabel->setFont(sized(m_detailsLabel, 26));
    m_detailsLabel->setAlignment(Qt::AlignCenter);
    auto* levelLabel = new platform::WrappingLabel(this);
    levelLabel->setLineLimit(2);
    m_levelLabel = levelLabel;
    m_levelLabel->setObjectName(QStringLiteral("gateLevel"));
    m_levelLabel->setFont(sized(m_levelLabel, 26, true));
    m_levelLabel->setAlignment(Qt::AlignCenter);
    m_levelLabel->setMargin(12);
    m_messageLabel = new platform::WrappingLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("gateMessage"));
    m_messageLabel->setFont(sized(m_messageLabel, 30, true));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Ctrl+Z: التراجع عن آخر تسجيل خلال دقيقتين"), this);

    auto* main = new QVBoxLayout;
    main->addWidget(prompt);
    main->addWidget(m_numberField);
    main->addSpacing(24);
    main->addWidget(m_messageLabel);
    main->addWidget(m_nameLabel);
    main->addWidget(m_detailsLabel);
    main->addWidget(m_levelLabel);
    main->addStretch();
    main->addWidget(hint);

    auto* todayCaption = new QLabel(QStringLiteral("المسجَّلون اليوم (الأحدث أولاً)"), this);
    todayCaption->setFont(sized(todayCaption, 14, true));
    m_todayList = new QListWidget(this);
    m_todayList->setObjectName(QStringLiteral("gateToday"));
    m_todayList->setFont(sized(m_todayList, 14));
    m_todayList->setFocusPolicy(Qt::NoFocus);
    auto* side = new QVBoxLayout;
    side->addWidget(todayCaption);
    side->addWidget(m_todayList);

    auto* body = new QHBoxLayout;
    body->addLayout(main, 3);
    body->addLayout(side, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(heading);
    all->addLayout(header);
    all->addLayout(body, 1);
    // Full screen at the gate; opened from the main window, as large as the
    // screen allows up to 1100 × 700 (a 1024 × 600 screen shows it whole).
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1100, 700);
    resize(std::min(1100, screen.width()), std::min(700, screen.height()));

    m_numberField->installEventFilter(this);
    auto* reread = new QTimer(this);
    reread->setInterval(kTodayRereadMs);
    connect(reread, &QTimer::timeout, this, [this] {
        try {
            // A scan whose saving was in doubt is settled as soon as the
            // server answers again, before anything else is said.
            if (const auto settled = m_gate->settleDoubtfulScan())
                showNote(*settled);
            refreshToday();
        } catch (const lateness::SchoolError&) {
            // The next reading, or the next scan, tells.
        }
    });
    reread->start();
    connect(m_numberField, &QLineEdit::returnPressed, this, &GateWindow::scanTyped);
    connect(close, &QPushButton::clicked, this, &GateWindow::reject);
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated, this, &GateWindow::undoLast);
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The same gate: its last scan stays undoable, and a scan in doubt
        // is still looked up.
        m_gate->setLateType(index + 1);
        platform::writeGateLateType(m_env.settingsFile, index + 1);
        m_numberField->setFocus();
    });
    connect(m_slipCheck, &QCheckBox::toggled, this, [this](bool on) {
        platform::writeGateSlip(m_env.settingsFile, on);
        m_numberField->setFocus();
    });
    m_schoolName = schoolName;
    // No text of the gate is markup, whatever a name holds.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    m_numberField->setFocus();
}

GateWindow::~GateWindow() = default;

void GateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // A half-typed number goes first; the gate closes only when asked.
        m_numberField->clear();
        m_numberField->setFocus();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GateWindow::reject() {
    // Escape, the close button and the window's own close all end here: a
    // student at the gate may press any of them.
    if (m_env.platform->confirm(this, QStringLiteral("إغلاق البوابة"),
                                QStringLiteral("هل تريد إغلاق بوابة الصباح؟")))
        QDialog::reject();
    else
        m_numberField->setFocus();
}

bool GateWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_numberField &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        // Taken before the field's own undo: the override is accepted so
        // that the key comes here as a key press, which does the undo.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            undoLast();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QDateTime GateWindow::now() const {
    // Today as the program is told (--today), the time from the clock.
    return QDateTime(m_env.today(), m_clock());
}

bool GateWindow::load() {
    try {
        refreshToday();
        return true;
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    }
}

void GateWindow::scanTyped() {
    const QString typed = m_numberField->text();
    m_numberField->clear();
    try {
        const lateness::ScanResult result = m_gate->scan(typed);
        if (result.outcome == lateness::ScanOutcome::Empty)
            return;
        showResult(result);
        // The new row goes on top at once; the whole list (other gates'
        // and clerks' rows too) is read again every half minute, which
        // keeps the day's full reading out of every scan.
        if (result.outcome == lateness::ScanOutcome::Stored) {
            m_todayList->insertItem(
                0, todayItemText(result.arrival, result.student.name.trimmed(), result.number));
            if (m_slipCheck->isChecked()) {
                const SlipContent slip{m_schoolName, result.student.name.trimmed(),
                                       dates::HijriCalendar::labelText(m_gate->today()),
                                       lateness::gateTimeText(result.arrival), result.minutesLate};
                if (!m_printSlip(slip))
                    showRefusal(QStringLiteral("سُجِّل التأخر، ولا توجد طابعة لطباعة الإيصال"));
            }
        }
    } catch (const lateness::SchoolError& e) {
        showRefusal(e.message());
    }
}

void GateWindow::undoLast() {
    try {
        const lateness::UndoResult result = m_gate->undoLast();
        m_nameLabel->clear();
        m_detailsLabel->clear();
        m_levelLabel->clear();
        m_levelLabel->setStyleSheet(QString());
        if (!result.undone) {
            showRefusal(withSettled(result.settled, result.message));
            return;
        }
        m_messageLabel->setStyleSheet(kNormalMessage);
        m_messageLabel->setText(withSettled(result.settled, result.message));
        refreshToday();
    } catch (const lateness::SchoolError& e) {
        showRefusal(e.message());
        refreshToday();
    }
}

void GateWindow::showNote(const QString& message) {
    m_messageLabel->setStyleSheet(kNormalMessage);
    m_messageLabel->setText(message);
}

QString GateWindow::withSettled(const QString& settled, const QString& message) {
    return settled.isEmpty() ? message : settled + u'\n' + message;
}

void GateWindow::showRefusal(const QString& message) {
    m_messageLabel->setStyleSheet(kRefusalMessage);
    m_messageLabel->setText(message);
    QApplication::beep();
}

void GateWindow::showResult(const lateness::ScanResult& result) {
    using lateness::ScanOutcome;
    const bool stored = result.outcome == ScanOutcome::Stored;
    const bool known = stored || result.outcome == ScanOutcome::AlreadyToday;
    m_nameLabel->setText(known ? result.student.name.trimmed() : QString());
    m_detailsLabel->setText(
        known ? QStringLiteral("%1 — %2").arg(lateness::withoutDirectionControls(result.student.grade),
                                              lateness::withoutDirectionControls(result.student.section))
              : QString());
    m_levelLabel->clear();
    m_levelLabel->setStyleSheet(QString());
    if (!stored) {
        showRefusal(withSettled(result.settled, result.message));
        return;
    }
    m_messageLabel->setStyleSheet(kNormalMessage);
    m_messageLabel->setText(withSettled(result.settled, QStringLiteral("سُجِّل: وصل %1 — متأخر %2 دقيقة")
                                                            .arg(lateness::gateTimeText(result.arrival))
                                                            .arg(result.minutesLate)));
    // The count the level is reached by comes first; all of the term's
    // lateness, excused or not, beside it.
    if (result.termCount >= 0)
        m_detailsLabel->setText(m_detailsLabel->text() +
                                QStringLiteral("\nالتأخر بلا عذر مقبول هذا الفصل: %1 (من %2 مرة)")
                                    .arg(result.unexcusedCount)
                                    .arg(result.termCount));
    const QString level = lateness::levelName(result.level, m_gate->setup().levels);
    if (!level.isEmpty()) {
        m_levelLabel->setText(QStringLiteral("المستوى %1: %2").arg(result.level).arg(level));
        const QColor colour = lateness::levelColour(result.level);
        if (colour.isValid())
            m_levelLabel->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    }
}

void GateWindow::refreshToday() {
    m_dateLabel->setText(dates::HijriCalendar::labelText(m_gate->today()) + QStringLiteral(" هـ"));
    m_todayList->clear();
    for (const lateness::TodayScan& scan : m_gate->todaysScans()) {
        m_todayList->addItem(todayItemText(scan.arrival, scan.name, scan.number));
    }
}

} // namespace tardel::gate

#include "frm_main.h"

#include "data/database.h"
#include "data/school_files.h"
#include "dates/day_offset.h"
#include "layout.h"
#include "platform/sorted_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

namespace tardel::main_screen {

FrmMain::FrmMain(platform::Environment env, QWidget* parent) : QWidget(parent), m_env(std::move(env)) {
    platform::setUpWindow(this, kMainCaption, kMainWidthTwips, kMainHeightTwips);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    connectEvents();
}

FrmMain::~FrmMain() = default;

void FrmMain::buildControls() {
    platform::buildControls(this, mainLayout());
    using platform::control;
    m_combo4 = control<QComboBox>(this, "Combo4");
    m_combo5 = control<QComboBox>(this, "Combo5");
    m_combo1 = control<QComboBox>(this, "Combo1");
    m_combo2 = control<QComboBox>(this, "Combo2");
    for (int i = 0; i < 5; ++i) {
        m_combo3[i] = control<QComboBox>(this, QStringLiteral("Combo3(%1)").arg(i));
        m_text1[i] = control<QLineEdit>(this, QStringLiteral("Text1(%1)").arg(i));
    }
    for (int i = 0; i < 4; ++i)
        m_label2[i] = control<QLabel>(this, QStringLiteral("Label2(%1)").arg(i));
    m_check1 = control<QCheckBox>(this, "Check1");
    m_check2 = control<QCheckBox>(this, "Check2");
    m_list7 = control<platform::SortedList>(this, "List7");
    m_list5 = control<platform::SortedList>(this, "List5");
    m_label1_14 = control<QLabel>(this, "Label1(14)");
    m_label1_18 = control<QLabel>(this, "Label1(18)");
    m_command1 = control<QPushButton>(this, "Command1");
    m_command2 = control<QPushButton>(this, "Command2");
    m_command4 = control<QPushButton>(this, "Command4");
    m_command5 = control<QPushButton>(this, "Command5");

    // Right to left, top to bottom: the choice of students, the present
    // list, the entry panel, the late list, then the buttons.
    platform::setTabOrder(this, {"Combo4", "Combo5", "Combo1", "Combo2", "Check1", "Check2", "List7", "Text1(0)",
                                 "Text1(1)", "Text1(2)", "Combo3(1)", "Combo3(2)", "Combo3(0)", "Text1(3)", "Text1(4)",
                                 "Combo3(3)", "Combo3(4)", "List5", "Command1", "Command4", "Command5", "Command2"});
    // What the clerk types as a reason is stored as typed: no completion
    // from earlier reasons, nothing added to the list on Enter.
    m_combo3[4]->setInsertPolicy(QComboBox::NoInsert);
    m_combo3[4]->setCompleter(nullptr);
    m_combo3[4]->setDuplicatesEnabled(true);

    // Digits only, typed or pasted; the length limit lives in the same rule
    // so that text set by the program (the design text "Text1") is shown
    // whole.
    for (int i = 0; i < 5; ++i) {
        const int limit = i == 2 ? 4 : 2;
        const QSignalBlocker block(m_text1[i]);
        m_text1[i]->setMaxLength(32767);
        m_text1[i]->setText(i < 3 ? QStringLiteral("Text1") : QStringLiteral("00"));
        m_text1[i]->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(limit)), m_text1[i]));
        m_text1[i]->installEventFilter(this);
    }
}

void FrmMain::connectEvents() {
    connect(m_combo4, &QComboBox::currentIndexChanged, this, [this] { handle([this] { Combo4_Click(); }); });
    connect(m_combo1, &QComboBox::currentIndexChanged, this, [this] { handle([this] { Combo1_Click(); }); });
    connect(m_combo2, &QComboBox::currentIndexChanged, this, [this] { handle([this] { Combo2_Click(); }); });
    connect(m_combo5, &QComboBox::currentIndexChanged, this, [this] { handle([this] { Combo5_Click(); }); });
    connect(m_check1, &QCheckBox::toggled, this, [this] { handle([this] { Check1_Click(); }); });
    connect(m_check2, &QCheckBox::toggled, this, [this] { handle([this] { Check2_Click(); }); });
    for (int i = 0; i < 3; ++i)
        connect(m_text1[i], &QLineEdit::textChanged, this, [this, i] { handle([this, i] { Text1_Change(i); }); });
    connect(m_list7, &QListWidget::itemChanged, this, [this] { handle([this] { List7_Click(); }); });
    connect(m_list7, &QListWidget::currentRowChanged, this, [this] { handle([this] { List7_Click(); }); });
    connect(m_list5, &QListWidget::itemChanged, this, [this] { handle([this] { List5_Click(); }); });
    connect(m_list5, &QListWidget::currentRowChanged, this, [this] { handle([this] { List5_Click(); }); });
    connect(m_command1, &QPushButton::clicked, this, [this] { handle([this] { Command1_Click(); }); });
    connect(m_command2, &QPushButton::clicked, this, [this] { handle([this] { Command2_Click(); }); });
    connect(m_command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(m_command5, &QPushButton::clicked, this, [this] { handle([this] { Command5_Click(); }); });
}

template <class F> void FrmMain::handle(F&& body) {
    ++m_depth;
    try {
        body();
    } catch (const data::DbError& e) {
        if (!m_pendingError)
            m_pendingError = e.message();
    }
    --m_depth;
    if (m_depth == 0 && m_pendingError) {
        const QString text = *m_pendingError;
        m_pendingError.reset();
        showError(text);
    }
}

void FrmMain::showError(const QString& text) { m_env.platform->showError(this, platform::kErrorTitle, text); }

void FrmMain::throwPendingError() {
    if (m_pendingError)
        throw data::DbError(*m_pendingError);
}

void FrmMain::choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    throwPendingError();
}

void FrmMain::setDateFieldText(int index, const QString& text) {
    m_text1[index]->setText(text);
    throwPendingError();
}

void FrmMain::fillChoiceList(QComboBox* combo, CodeList& codes, data::Recordset& rows, const char* nameField,
                             const char* codeField) {
    // Every row is read before anything changes, so a field that cannot be
    // read leaves both lists as they were.
    QStringList names;
    QStringList values;
    while (!rows.eof()) {
        values.append(rows.text(QString::fromLatin1(codeField)));
        names.append(rows.text(QString::fromLatin1(nameField)));
        rows.moveNext();
    }
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(-1); // filled from code: no choice yet, no handler
    codes.items = values;
    codes.index = -1;
}

std::shared_ptr<data::Database> FrmMain::openSchoolDb() { return data::Database::open(m_schoolDbPath); }

FrmMain::StartupEnd FrmMain::Form_Load() {
    StartupEnd end = StartupEnd::Failed;
    handle([this, &end] {
        // 1. The shared database must be there.
        const QString sharedPath = data::sharedDbPath(m_env.dataDir);
        if (!QFile::exists(sharedPath)) {
            showError(QStringLiteral("هذا الملف غير موجود ") + data::displayPath(sharedPath));
            m_env.platform->quit();
            end = StartupEnd::Ended;
            return;
        }
        // 2-3. Schools; the first one chosen sets the active school file.
        {
            auto shared = data::Database::open(sharedPath);
            data::Recordset mar1 = shared->openTable(QStringLiteral("MAR1"));
            if (mar1.recordCount() == 0) {
                m_combo4->hide();
                m_label1_14->hide();
                m_schoolDbPath = data::defaultSchoolDbPath(m_env.dataDir);
            } else {
                fillChoiceList(m_combo4, m_list6, mar1, "mar1", "code");
                if (m_combo4->count() > 0)
                    choose(m_combo4, 0);
                if (!m_list6.items.isEmpty())
                    m_list6.index = 0;
            }
        }
        // 4. Grades, read once from the school file active now.
        {
            auto db = openSchoolDb();
            data::Recordset grades = db->openDynaset({QStringLiteral("st_sofoof"), {}});
            fillChoiceList(m_combo1, m_list1, grades, "safname", "alsaf");
        }
        // 5. Without grades there is nothing more to show.
        if (m_combo1->count() == 0) {
            end = StartupEnd::NoGrades;
            return;
        }
        // 6. The first grade: its sections and a first roster.
        choose(m_combo1, 0);
        // 7. Counters from the lists as they stand.
        m_label2[2]->setText(QString::number(m_list7->count() + m_list5->count()));
        m_label2[0]->setText(QString::number(m_list7->count()));
        m_label2[1]->setText(QString::number(m_list5->count()));
        // 8. The first term.
        {
            const QSignalBlocker block(m_combo3[2]);
            m_combo3[2]->setCurrentIndex(0);
        }
        // 9. The saved day offset; its handler saves it and shows the date.
        choose(m_combo5, dates::readOffsetIndex(m_env.offsetDir));
        // 10. Today's shifted date into the date fields, one at a time.
        const dates::HijriDate today = dates::shiftedToday(m_env.today(), m_combo5->currentIndex());
        setDateFieldText(0, QString::number(today.day));
        setDateFieldText(1, QString::number(today.month));
        setDateFieldText(2, QString::number(today.year));
        // 11-12. The week names, then the roster once more. The week is
        // looked up again now that its list is filled, so that recordings
        // made before the date is touched carry today's week.
        ASABEE();
        CALL_WEEK();
        GGG();
        end = StartupEnd::Complete;
    });
    return end;
}

void FrmMain::Command4_Click() { m_env.platform->quit(); }

} // namespace tardel::main_screen

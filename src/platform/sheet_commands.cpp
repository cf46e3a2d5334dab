/*
 * Carries out printing and saving for a window, from a menu or by direct call. Both commands ask
 * m_makeSheet for a sheet at the moment they run and stop quietly when it gives none. The platform
 * object supplies the dialogs, while the output functions paint or write. A successful save ends
 * in a note whose label is found by object name, so later saves reuse it. The menu actions keep a
 * pointer to the SheetCommands object, which must therefore live as long as they can be triggered.
 */
#include "sheet_commands.h"

#include "form_layout.h"
#include "output/atomic_file.h"
#include "output/pages.h"
#include "output/write_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace tardel::platform {

QString savedNoteText(const QString& path) {
    const QFileInfo file(path);
    // Both values go into one arg call, so a file name that itself contains "%2" is not filled in
    // a second time.
    return QStringLiteral("حُفظ الملف «%1» في المجلد %2")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

void showSavedNote(QWidget* window, const QString& path) {
    const QString name = QStringLiteral("savedNote");
    // The search covers nested children too, so a label placed deep in the window's own layout is
    // found.
    auto* note = window->findChild<QLabel*>(name);
    if (!note) {
        // Windows laid out from a table have no free row: the note lies over
        // the foot of the window for a while.
        note = new QLabel(window);
        note->setObjectName(name);
        note->setTextFormat(Qt::PlainText);
        note->setAlignment(Qt::AlignCenter);
        note->setAutoFillBackground(true);
        note->setStyleSheet(
            QStringLiteral("background-color: #fff8c4; border: 1px solid #8a7a2a; padding: 2px;"));
        // The timer belongs to the note and is deleted with it.
        auto* hide = new QTimer(note);
        hide->setObjectName(QStringLiteral("savedNoteTimer"));
        hide->setSingleShot(true);
        hide->setInterval(8000);
        QObject::connect(hide, &QTimer::timeout, note, &QWidget::hide);
    }
    note->setText(savedNoteText(path));
    note->setToolTip(QDir::toNativeSeparators(path));
    // Only the label made above has this timer. A window's own label has none, so it keeps the
    // place its layout gave it and is not hidden after a delay.
    if (auto* hide = note->findChild<QTimer*>(QStringLiteral("savedNoteTimer"))) {
        // Measured after the text is set, so the height suits the new message. In a window 600
        // high, a note 24 high starts at 576.
        const int height = note->sizeHint().height();
        note->setGeometry(0, window->height() - height, window->width(), height);
        note->raise();
        // Starting a running timer begins its interval again: a second save after 5 seconds still
        // shows its note for a full 8.
        hide->start();
    }
    note->show();
}

SheetCommands::SheetCommands(QWidget* window, Environment env, SheetMaker makeSheet)
    : m_window(window), m_env(std::move(env)), m_makeSheet(std::move(makeSheet)) {}

QMenuBar* SheetCommands::addMenuBar(const QString& printCaption, const QString& saveCaption) {
    auto* bar = new QMenuBar(m_window);
    QMenu* file = bar->addMenu(QStringLiteral("ملف"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* print = file->addAction(printCaption, QKeySequence::Print, [this] { this->print(); });
    print->setObjectName(QStringLiteral("printAction"));
    QAction* save = file->addAction(saveCaption, QKeySequence::Save, [this] { this->save(); });
    save->setObjectName(QStringLiteral("saveAction"));
    // The shortcuts work from anywhere in the window.
    for (QAction* action : {print, save}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_window->addAction(action);
    }
    bar->setObjectName(QStringLiteral("menuBar"));
    placeMenuBar(m_window, bar);
    return bar;
}

void SheetCommands::print() {
    const auto sheet = m_makeSheet();
    if (!sheet)
        return;
    const output::PrintStamp stamp = output::stampFor(m_env.today());
    // The callback refers to the local sheet and stamp, so it must not be called after print()
    // returns. The catch sits inside it to keep an OutputError from unwinding through the preview
    // code.
    m_env.platform->printWithPreview(m_window, [&sheet, &stamp](QPagedPaintDevice& device) {
        try {
            output::paintPages(*sheet, device, stamp);
        } catch (const output::OutputError&) {
            // A printer that cannot be painted on has said so itself.
        }
    });
}

void SheetCommands::save() {
    const auto sheet = m_makeSheet();
    if (!sheet)
        return;
    const QString proposed =
        QDir(m_env.platform->documentsFolder()).filePath(sheet->fileStem + QStringLiteral(".pdf"));
    QString path = m_env.platform->askSavePath(m_window, QStringLiteral("حفظ"), proposed,
                                               QStringLiteral("PDF (*.pdf);;Excel (*.xlsx);;CSV (*.csv)"));
    // An empty path means no file was chosen: the command ends without a message.
    if (path.isEmpty())
        return;
    auto format = output::formatOfPath(path);
    // The path alone decides the format, not the filter picked in the dialog. When "list" yields
    // no format, it becomes "list.pdf", and this happens before the target check so that the check
    // sees the final path.
    if (!format) {
        path += QStringLiteral(".pdf");
        format = output::Format::Pdf;
    }
    // The same rules as the command line: never over a device, a folder, a
    // read-only file or the school's own files.
    if (const auto refused = output::refusedTargetMessage(path, m_env.dataDir)) {
        m_env.platform->showError(m_window, kErrorTitle, *refused);
        return;
    }
    try {
        output::writeSheet(*sheet, path, *format, output::stampFor(m_env.today()));
    } catch (const output::OutputError& e) {
        m_env.platform->showError(m_window, kErrorTitle, e.message());
        // Leaving here keeps the saved note for files that were written without an OutputError.
        return;
    }
    showSavedNote(m_window, path);
}

} // namespace tardel::platform

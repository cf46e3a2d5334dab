#include "sheet_commands.h"

#include "form_layout.h"
#include "output/atomic_file.h"
#include "output/pages.h"
#include "output/write_sheet.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>

namespace tardel::platform {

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
    if (path.isEmpty())
        return;
    auto format = output::formatOfPath(path);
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
    }
}

} // namespace tardel::platform

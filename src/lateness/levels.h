#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <variant>

namespace tardel::lateness {

// The lateness levels: the count of lateness without an accepted excuse at
// which the school warns, then writes to, then calls in the parents. Kept
// in the clerk's settings file, never in the school's files.
inline constexpr int kLevelCount = 3;

struct LevelSettings {
    std::array<int, kLevelCount> thresholds{3, 5, 10};
    std::array<QString, kLevelCount> names{QStringLiteral("تنبيه شفهي"), QStringLiteral("إشعار ولي الأمر"),
                                           QStringLiteral("استدعاء ولي الأمر")};
    // The letter's text for each level: a note, a written notice, a
    // summons to the school.
    std::array<QString, kLevelCount> noticeTemplates = defaultNoticeTemplates();

    static std::array<QString, kLevelCount> defaultNoticeTemplates();
    // The text of a letter to the parents of a student at level; a student
    // checked by hand below the first level gets the first level's text.
    const QString& noticeTemplate(int level) const;
    friend bool operator==(const LevelSettings&, const LevelSettings&) = default;
};

// The level reached with this many lateness without an accepted excuse: 0
// below the first threshold, else the highest level whose threshold is met.
int levelOf(int unexcusedCount, const LevelSettings& settings);

// The level's name, empty for level 0.
QString levelName(int level, const LevelSettings& settings);

// The names of the three thresholds' fields, as messages name them.
QString thresholdFieldName(int index);
QString levelNameFieldName(int index);
QString noticeTemplateFieldName(int index);

// The settings as typed in the settings dialog, checked: each threshold a
// positive whole number, each larger than the one before, each name and
// each level's text not empty. Returns the settings or the first message, naming
// the field.
struct TypedLevels {
    std::array<QString, kLevelCount> thresholds, names, noticeTemplates;
};
std::variant<LevelSettings, QString> checkedLevels(const TypedLevels& typed);

// Reading and writing the settings file (INI). A missing file gives the
// defaults; an unreadable file or a value that cannot be used gives the
// defaults for that part, and problem says so (the settings dialog tells
// the clerk; nothing else does). A file written before each level had its
// own text holds one text for all; it serves every level that has none.
struct ReadLevels {
    LevelSettings settings;
    bool problem = false;
};
ReadLevels readLevelSettings(const QString& settingsFile);
bool writeLevelSettings(const QString& settingsFile, const LevelSettings& settings);

// The template's placeholders and their values, replaced in one pass (a
// value that looks like a placeholder stays as it is).
inline const QString kNameField = QStringLiteral("{اسم_الطالب}");
inline const QString kCountField = QStringLiteral("{عدد_مرات_التأخر}");
inline const QString kLevelField = QStringLiteral("{المستوى}");
inline const QString kPeriodField = QStringLiteral("{الفترة}");
struct NoticeValues {
    QString name, count, level, period;
};
QString fillTemplate(const QString& text, const NoticeValues& values);

// The level colours of the summary's rows and the daily lists' sign, from
// light to dark as the level rises; no colour for level 0.
QColor levelColour(int level);

// Whether the settings file may be opened: a regular file, or no file yet.
// Anything else in its place (a FIFO, a device, a folder) would block or
// fail a read; it gives the defaults and is never written.
bool isUsableSettingsFile(const QString& settingsFile);

} // namespace tardel::lateness

/*
 * Turns a count of unexcused lateness into a level and keeps each level's threshold, name and
 * letter text in an INI file. Typed and stored values pass through the same checkedLevels, so
 * readLevelSettings hands out either a whole set that passed or the whole set of defaults. Levels
 * run from 1 to 3, with 0 for none, while the arrays, keys and field names take indexes 0 to 2.
 */
#include "levels.h"

#include "data/numeric_text.h"
#include "direction_text.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace tardel::lateness {

namespace {
const QStringList kOrdinals = {QStringLiteral("الأول"), QStringLiteral("الثاني"), QStringLiteral("الثالث")};

// The index counts from 0 but the keys from 1: index 0 gives levels/threshold1. Renaming a key
// would make values saved under it read as absent.
QString thresholdKey(int i) {
    return QStringLiteral("levels/threshold%1").arg(i + 1);
}
QString nameKey(int i) {
    return QStringLiteral("levels/name%1").arg(i + 1);
}
QString templateKey(int i) {
    return QStringLiteral("notice/template%1").arg(i + 1);
}
// The one text every level shared before each had its own.
const QString kSharedTemplateKey = QStringLiteral("notice/template");

// A positive whole number written in plain digits (Arabic-Indic accepted).
std::optional<int> positiveWhole(const QString& text) {
    const QString plain = data::asciiDigits(text).trimmed();
    // Six digits at most, leading zeros included, keep the value at 999999 or less, so toInt below
    // cannot overflow.
    if (plain.isEmpty() || plain.size() > 6)
        return std::nullopt;
    for (QChar c : plain) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = plain.toInt();
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}
} // namespace

// The placeholders here must match kNameField and the other field constants letter by letter;
// fillTemplate leaves a misspelt one standing in the letter.
std::array<QString, kLevelCount> LevelSettings::defaultNoticeTemplates() {
    const QString greeting = QStringLiteral("المكرم ولي أمر الطالب/ {اسم_الطالب}    المحترم\n"
                                            "السلام عليكم ورحمة الله وبركاته، وبعد:\n");
    const QString closing = QStringLiteral("\nوتقبلوا خالص التحية والتقدير.");
    return {
        greeting +
            QStringLiteral(
                "نود إحاطتكم بأن ابنكم قد تأخر عن الحضور إلى المدرسة دون عذر مقبول خلال {الفترة}، إذ بلغ عدد "
                "مرات تأخره {عدد_مرات_التأخر}، وقد نُبِّه إلى ذلك شفهياً (مستوى «{المستوى}»). نأمل منكم حثه على "
                "الحضور في الوقت المحدد.") +
            closing,
        greeting +
            QStringLiteral(
                "نفيدكم بأن ابنكم قد تكرر تأخره عن الحضور إلى المدرسة دون عذر مقبول خلال {الفترة}، إذ بلغ عدد "
                "مرات تأخره {عدد_مرات_التأخر}، وبلغ بذلك مستوى «{المستوى}». نأمل منكم متابعته والتعاون مع "
                "المدرسة في الحرص على حضوره في الوقت المحدد، علماً بأن استمرار تأخره يستدعي حضوركم إلى "
                "المدرسة.") +
            closing,
        greeting +
            QStringLiteral(
                "نظراً لتكرر تأخر ابنكم عن الحضور إلى المدرسة دون عذر مقبول خلال {الفترة}، إذ بلغ عدد مرات "
                "تأخره {عدد_مرات_التأخر}، وبلوغه مستوى «{المستوى}»، نأمل منكم الحضور إلى المدرسة لمقابلة وكيل "
                "شؤون الطلاب في موعد أقصاه أسبوع من تاريخ هذا الإشعار، للتعاون معنا في معالجة أسباب تأخره.") +
            closing,
    };
}

// Levels outside 1 to 3 are clamped: 0 gives index 0 and 4 gives index 2. The reference points
// into this object and lasts no longer than it does.
const QString& LevelSettings::noticeTemplate(int level) const {
    return noticeTemplates[std::clamp(level, 1, kLevelCount) - 1];
}

int levelOf(int unexcusedCount, const LevelSettings& settings) {
    int level = 0;
    // No early exit: the last threshold met wins, which is the highest level as long as the
    // thresholds rise. With 3, 5 and 10, a count of 7 meets the first two and gives 2.
    for (int i = 0; i < kLevelCount; ++i) {
        if (unexcusedCount >= settings.thresholds[i])
            level = i + 1;
    }
    return level;
}

QString levelName(int level, const LevelSettings& settings) {
    return level >= 1 && level <= kLevelCount ? settings.names[level - 1] : QString();
}

QString thresholdFieldName(int index) {
    return QStringLiteral("حد المستوى %1").arg(kOrdinals.value(index));
}
QString levelNameFieldName(int index) {
    return QStringLiteral("اسم المستوى %1").arg(kOrdinals.value(index));
}
QString noticeTemplateFieldName(int index) {
    return QStringLiteral("نص إشعار المستوى %1").arg(kOrdinals.value(index));
}

std::variant<LevelSettings, QString> checkedLevels(const TypedLevels& typed) {
    LevelSettings settings;
    for (int i = 0; i < kLevelCount; ++i) {
        const auto value = positiveWhole(typed.thresholds[i]);
        if (!value)
            return QStringLiteral("%1 يجب أن يكون عدداً صحيحاً موجباً").arg(thresholdFieldName(i));
        // Compares with the number accepted in the previous round. Equal values are refused too:
        // with 3, 3, 10 the first level could never be the result.
        if (i > 0 && *value <= settings.thresholds[i - 1])
            return QStringLiteral("%1 يجب أن يكون أكبر من %2")
                .arg(thresholdFieldName(i), thresholdFieldName(i - 1));
        settings.thresholds[i] = *value;
        const QString name = typed.names[i].simplified();
        if (name.isEmpty())
            return QStringLiteral("%1 لا يكون فارغاً").arg(levelNameFieldName(i));
        settings.names[i] = name;
    }
    // The texts are checked only after every threshold and name, so an empty third name is
    // reported before an empty first text.
    for (int i = 0; i < kLevelCount; ++i) {
        if (typed.noticeTemplates[i].trimmed().isEmpty())
            return QStringLiteral("%1 لا يكون فارغاً").arg(noticeTemplateFieldName(i));
        settings.noticeTemplates[i] = typed.noticeTemplates[i];
    }
    return settings;
}

ReadLevels readLevelSettings(const QString& settingsFile) {
    ReadLevels result;
    const QFileInfo info(settingsFile);
    if (!info.exists())
        return result;
    if (!info.isFile() || !info.isReadable()) {
        result.problem = true;
        return result;
    }
    const QSettings file(settingsFile, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        result.problem = true;
        return result;
    }
    // The levels are used only as a whole: the same checks as the dialog's.
    bool stored =
        file.contains(thresholdKey(0)) || file.contains(nameKey(0)) || file.contains(kSharedTemplateKey);
    for (int i = 0; i < kLevelCount; ++i)
        stored = stored || file.contains(templateKey(i));
    // A file with none of the keys tested above is no problem: the defaults stand, as for a
    // missing file.
    if (!stored)
        return result;
    TypedLevels typed;
    const LevelSettings defaults;
    // Missing values are filled from the defaults, then checked together with the stored ones. A
    // file with only threshold1 = 6 gives 6, 5, 10, which fails, so the result is 3, 5, 10 with
    // problem set.
    for (int i = 0; i < kLevelCount; ++i) {
        typed.thresholds[i] = file.value(thresholdKey(i), QString::number(defaults.thresholds[i])).toString();
        typed.names[i] = file.value(nameKey(i), defaults.names[i]).toString();
        typed.noticeTemplates[i] =
            file.value(templateKey(i), file.value(kSharedTemplateKey, defaults.noticeTemplates[i]))
                .toString();
    }
    auto checked = checkedLevels(typed);
    if (auto* settings = std::get_if<LevelSettings>(&checked))
        result.settings = *settings;
    else
        result.problem = true;
    return result;
}

bool writeLevelSettings(const QString& settingsFile, const LevelSettings& settings) {
    if (!isUsableSettingsFile(settingsFile))
        return false;
    QSettings file(settingsFile, QSettings::IniFormat);
    for (int i = 0; i < kLevelCount; ++i) {
        // A shared text from an older file stays in place but is no longer used, since each level
        // now has its own key.
        file.setValue(thresholdKey(i), settings.thresholds[i]);
        file.setValue(nameKey(i), settings.names[i]);
        file.setValue(templateKey(i), settings.noticeTemplates[i]);
    }
    // Writes the changes out now; before this, status() could not yet report a failed write.
    file.sync();
    return file.status() == QSettings::NoError;
}

QString fillTemplate(const QString& text, const NoticeValues& values) {
    const std::pair<const QString*, const QString*> fields[] = {{&kNameField, &values.name},
                                                                {&kCountField, &values.count},
                                                                {&kLevelField, &values.level},
                                                                {&kPeriodField, &values.period}};
    QString out;
    out.reserve(text.size() + 64);
    // The body moves i past a whole placeholder or by one character. Values go straight to out and
    // are not searched again; a brace that starts no known placeholder is copied like other text.
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == u'{') {
            for (const auto& [field, value] : fields) {
                if (QStringView(text).mid(i).startsWith(*field)) {
                    out += withoutDirectionControls(*value);
                    i += field->size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

QColor levelColour(int level) {
    switch (level) {
    // Light, middle and dark, not only yellow, orange and red: the levels
    // stay apart for an eye that tells no red from green, and black text
    // reads on each.
    case 1:
        return QColor(255, 244, 194);
    case 2:
        return QColor(255, 190, 92);
    case 3:
        return QColor(222, 110, 110);
    default:
        return QColor();
    }
}

bool isUsableSettingsFile(const QString& settingsFile) {
    const QFileInfo info(settingsFile);
    // The empty path needs its own test: QFileInfo reports it as not existing, which would pass as
    // a file not yet made.
    return !settingsFile.isEmpty() && (info.isFile() || !info.exists());
}

} // namespace tardel::lateness

#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <vector>

// Creates stand-in files with the school system's names, tables and fields.
// The program itself never creates anything; this library serves the
// sample-data generator and the test fixtures.
namespace tardel::schema {

struct School {
    QString name;
    QString code;
};

struct Grade {
    QVariant code; // alsaf
    QString name;  // safname
};

struct Section {
    QVariant grade; // alsaf
    QVariant code;  // mosalsalf
    QString name;   // faslname
};

struct Student {
    QVariant studentNumber; // numberh
    QVariant name1, name2, name3, name4;
    QVariant grade;   // alsaf
    QVariant section; // alfasel
    // Only in a table made with the guardian columns (Writer::createSchoolTables).
    QVariant guardianMobile = {}; // guardian_mobile
    QVariant guardianEmail = {};  // guardian_email
};

struct Week {
    int id;
    int term;
    int startY, startM, startD;
    int endY, endM, endD;
};

struct Lateness {
    QVariant studentNumber; // numberh
    QVariant mosalsal;
    QVariant day, month, year;
    QVariant excuse;   // is_accept
    QVariant lateType; // late_reson
    QVariant term;
    QVariant reason; // alsabab
    QVariant weekNo;
    QVariant duration; // almodah, stored form "yyyy-MM-dd HH:mm:ss"
};

// The stored form of a duration of h hours and m minutes.
QString storedDuration(int hours, int minutes);

// A connection that may create the file; throws std::runtime_error on failure.
class Writer {
public:
    explicit Writer(const QString& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void exec(const QString& sql);
    void createSharedTables();
    // withExtraColumns adds columns the program never touches, as the
    // school system's real tables have. withGuardianContacts adds the
    // guardian's mobile and e-mail to st_student: a school made from its own
    // roster keeps them there; the daily program never reads them.
    void createSchoolTables(bool withExtraColumns = true, bool withGuardianContacts = false);
    void addSchools(const std::vector<School>& schools);
    void addGrades(const std::vector<Grade>& grades);
    void addSections(const std::vector<Section>& sections);
    void addStudents(const std::vector<Student>& students);
    void addWeeks(const std::vector<Week>& weeks);
    void addLateness(const std::vector<Lateness>& rows);
    void indexLatenessByStudent();
    // The record of who recorded, changed or deleted a lateness row
    // (data/audit.h): its table and the triggers on st_takhir, over every
    // column the table has. The triggers ask the program's own connection
    // for the user and the computer, so rows are added before this, never
    // after, through this writer.
    void addLatenessAudit();

private:
    void insertRows(const QString& sql, const std::vector<QVariantList>& rows);
    QString m_name;
    QSqlDatabase m_db;
    bool m_guardianContacts = false;
};

} // namespace tardel::schema

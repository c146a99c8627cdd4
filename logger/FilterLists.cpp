/*
 * Turns a comma-separated list of names or numbers into the '1' and '0' characters of one part of
 * a flag string. The module flags come first, the severity flags right behind them at
 * ModuleFlagCount. Both public Apply functions hand ApplyList their range and a lookup built on
 * FlagIndex. The list replaces the whole range, so flags it does not name are turned off. On an
 * unknown entry flags stays as it was, and error lists the valid names.
 */
#include "logger/FilterLists.h"

#include "logger/LevelNames.h"
#include "traceaddin/ModuleNames.h"
#include "traceaddin/ZeltoSettings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace {

constexpr std::array<const char*, 4> ExtraFlagNames = {"Debug RX", "Debug TX", "Debug Control",
                                                       "OMBRA Record"};
constexpr int SeverityCount = 7;

// The flag index of entry among count flags named by name(i), or -1.
int FlagIndex(const QString& entry, int count, const std::function<QString(int)>& name,
              int firstNumber) {
    // A number is never tried as a name. With firstNumber 1, "3" gives index 2 and "0" gives -1.
    bool number = false;
    int value = entry.toInt(&number);
    if (number)
        return value >= firstNumber && value < firstNumber + count ? value - firstNumber : -1;
    for (int i = 0; i < count; ++i)
        if (entry.compare(name(i), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ApplyList(std::string& flags, int first, int count, std::string_view list,
               const std::function<int(const QString&)>& index, const std::string& names,
               std::string& error) {
    QString text = QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())).trimmed();
    bool all = text.compare("all", Qt::CaseInsensitive) == 0;
    // "all" works only as the whole list; in "all,2" it is looked up as a name. An empty list
    // still splits into one empty entry, which is looked up too.
    std::string chosen(static_cast<std::size_t>(count), all ? '1' : '0');
    for (const QString& entry : all ? QStringList() : text.split(',')) {
        int at = index(entry.trimmed());
        if (at < 0) {
            error =
                "\"" + entry.trimmed().toStdString() + "\" is not known; the names are " + names;
            return false;
        }
        chosen[static_cast<std::size_t>(at)] = '1';
    }
    // Reached only when no entry was unknown. flags must already hold at least first characters,
    // or replace throws.
    flags.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(count), chosen);
    return true;
}

QString SeverityFlagName(int i) {
    // Indexes 0 to 6 are the levels 1 to 7; index 7 is the first of ExtraFlagNames.
    if (i < SeverityCount)
        return QString::fromStdString(std::string(LevelName(i + 1)));
    return ExtraFlagNames[static_cast<std::size_t>(i - SeverityCount)];
}

std::string NameList(int count, const std::function<QString(int)>& name) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << name(i);
    return names.join(", ").toStdString();
}

} // namespace

std::string SeverityNameList() {
    return NameList(SeverityFlagCount, SeverityFlagName);
}

std::string ModuleNameList() {
    return NameList(ModuleFlagCount,
                    [](int i) { return QString(ModuleNames[static_cast<std::size_t>(i)]); });
}

bool ApplySeverityList(std::string& flags, std::string_view list, std::string& error) {
    return ApplyList(
        flags, ModuleFlagCount, SeverityFlagCount, list,
        [](const QString& entry) {
            int at = FlagIndex(entry, SeverityFlagCount, SeverityFlagName, 1);
            // The extra flags have names only.
            bool number = false;
            entry.toInt(&number);
            // "8" would mean index 7, "Debug RX", and is refused, while the name itself gives that
            // index and is taken.
            return number && at >= SeverityCount ? -1 : at;
        },
        SeverityNameList(), error);
}

bool ApplyModuleList(std::string& flags, std::string_view list, std::string& error) {
    return ApplyList(
        flags, 0, ModuleFlagCount, list,
        [](const QString& entry) {
            // Modules count from 0, so a number is the index itself.
            return FlagIndex(
                entry, ModuleFlagCount,
                [](int i) { return QString(ModuleNames[static_cast<std::size_t>(i)]); }, 0);
        },
        ModuleNameList(), error);
}

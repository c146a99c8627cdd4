/*
 * Turns a saved log into lines, one file line at a time. ReadSavedLog strips the line end, skips
 * blank lines and lets the first byte pick the parser: a brace means JSON, anything else the
 * tab-separated form. A line its parser refuses only raises the unreadable count, while a file
 * error makes the whole read return false.
 */
#include "SavedLogReader.h"

#include "EscapedText.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

using Line = LogTableModel::PendingLine;

std::optional<qint64> ParseTime(const QByteArray& text) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toMSecsSinceEpoch()) : std::nullopt;
}

std::optional<Line> ParseJsonLine(const QByteArray& bytes) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !object["level"].isDouble() ||
        !object["text"].isString())
        return std::nullopt;
    // A missing or malformed time does not refuse a JSON line, it becomes 0; only level and text
    // are required.
    std::optional<qint64> time = ParseTime(object["time"].toString().toLatin1());
    return Line{time.value_or(0), object["level"].toInt(),
                object["module"].toString().toStdString(), object["text"].toString().toStdString()};
}

// TIME, LEVEL, MODULE, TEXT separated by tabs, or the same without TIME.
std::optional<Line> ParseTextLine(const QByteArray& bytes) {
    QList<QByteArray> fields = bytes.split('\t');
    // Three fields keep this 0. With four, a bad time leaves nullopt and refuses the line, so "x",
    // "3", "RX", "hi" is unreadable, while "3", "RX", "hi" is kept with time 0.
    std::optional<qint64> time = 0;
    if (fields.size() == 4)
        time = ParseTime(fields.takeFirst());
    bool number = false;
    int level = fields.size() == 3 ? fields[0].toInt(&number) : 0;
    if (!time || !number)
        return std::nullopt;
    return Line{*time, level, Unescaped(fields[1].toStdString()),
                Unescaped(fields[2].toStdString())};
}

} // namespace

bool ReadSavedLog(const QString& path, SavedLog& log, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        std::optional<Line> line =
            bytes.startsWith('{') ? ParseJsonLine(bytes) : ParseTextLine(bytes);
        if (line)
            log.lines.push_back(std::move(*line));
        else
            ++log.unreadable;
    }
    // Lines stored before the error stay in log, so the caller must go by the result.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

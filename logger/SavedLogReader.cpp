/*
 * Turns the lines of a saved log back into batches. Read takes one line at a time, strips its line
 * ending and picks the parser by the first character: an opening brace means JSON, anything else
 * the tab-separated form. A parser adds to the batch only once the whole line has proved good, so
 * a refused line leaves nothing behind and is just counted.
 */
#include "logger/SavedLogReader.h"

#include "logger/EscapedText.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

std::optional<qint64> ParseTime(const QByteArray& text) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toMSecsSinceEpoch()) : std::nullopt;
}

bool AddJsonLine(const QByteArray& bytes, LineBatch& batch) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !object["level"].isDouble() ||
        !object["text"].isString())
        return false;
    // A missing or unreadable time does not refuse a JSON line; it is stored as 0.
    std::optional<qint64> time = ParseTime(object["time"].toString().toLatin1());
    batch.Add(time.value_or(0), object["level"].toInt(), object["module"].toString().toStdString(),
              object["text"].toString().toStdString());
    return true;
}

// TIME, LEVEL, MODULE, TEXT separated by tabs, or the same without TIME.
bool AddTextLine(const QByteArray& bytes, LineBatch& batch) {
    QList<QByteArray> fields = bytes.split('\t');
    // Starts at 0 so that a line of three fields, which has no time, still passes the check below;
    // a time that is present but invalid makes this empty and refuses the line.
    std::optional<qint64> time = 0;
    if (fields.size() == 4)
        time = ParseTime(fields.takeFirst());
    bool number = false;
    int level = fields.size() == 3 ? fields[0].toInt(&number) : 0;
    if (!time || !number)
        return false;
    batch.Add(*time, level, Unescaped(fields[1].toStdString()), Unescaped(fields[2].toStdString()));
    return true;
}

} // namespace

bool SavedLogReader::Open(const QString& path, QString& error) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        error = file_.errorString();
        return false;
    }
    return true;
}

bool SavedLogReader::Read(LineBatch& batch, std::size_t maxLines) {
    batch.Clear();
    while (batch.Size() < maxLines && !file_.atEnd()) {
        QByteArray bytes = file_.readLine();
        // The newline goes first, since only then is the '\r' of a CRLF ending last.
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        if (!(bytes.startsWith('{') ? AddJsonLine(bytes, batch) : AddTextLine(bytes, batch)))
            ++unreadable_;
    }
    if (file_.error() != QFileDevice::NoError) {
        error_ = file_.errorString();
        return false;
    }
    // Refused lines do not count towards maxLines, so a batch is empty here only when nothing
    // readable was left.
    return !batch.Empty();
}

/*
 * Builds one compact JSON object with Qt, which escapes quotes and line breaks in the texts, so
 * the result stays on one line.
 */
#include "ui/ProgressJsonLines.h"

#include <QJsonDocument>
#include <QJsonObject>

std::string ProgressJsonLine(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    QJsonObject object{{"format", kProgressJsonVersion}, {"event", QString::fromStdString(event)}};
    for (const auto& [name, text] : fields) {
        QString key = QString::fromStdString(name);
        // The text must begin with a number, or std::stoi throws.
        if (name == "percent")
            object.insert(key, std::stoi(text));
        else
            object.insert(key, QString::fromStdString(text));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

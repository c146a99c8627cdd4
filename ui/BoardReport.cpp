#include "ui/BoardReport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString IsoTime(std::chrono::system_clock::time_point time) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

QJsonArray Names(const std::vector<std::string>& names) {
    QJsonArray array;
    for (const std::string& name : names)
        array.append(Text(name));
    return array;
}

} // namespace

bool BoardReport::Open(const std::string& path, std::string& error) {
    if (path.empty())
        return true;
    file_ = std::fopen(path.c_str(), "a");
    if (!file_)
        error = "cannot write " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
}

BoardReport::~BoardReport() {
    if (file_)
        std::fclose(file_);
}

void BoardReport::WriteLine(const std::string& line) {
    if (!file_)
        return;
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
    fsync(fileno(file_));
}

void BoardReport::AddAttempt(const BoardAttempt& attempt, const BoardProgress& progress,
                             const ImageFacts& image, const std::string& flashType,
                             const std::string& sequence) {
    QJsonArray phases;
    for (const BoardProgress::Phase& phase : progress.Phases())
        phases.append(QJsonObject{{"name", Text(phase.name)}, {"seconds", phase.seconds}});
    QJsonObject adapter{{"usb_serial", Text(attempt.adapter.usbSerial)},
                        {"vendor_id", Text(attempt.adapter.vendorId)},
                        {"product_id", Text(attempt.adapter.productId)},
                        {"path_by_id", Text(attempt.adapter.pathById)}};
    QJsonObject imageObject{{"name", Text(image.name)},
                            {"size", static_cast<qint64>(image.fileSize)},
                            {"crc32", QString::asprintf("%08x", image.crc32)}};
    QJsonObject object{{"schema", kBoardReportSchema},
                       {"record", "attempt"},
                       {"board", Text(attempt.board)},
                       {"port", Text(attempt.port)},
                       {"adapter", adapter},
                       {"attempt", attempt.attempt},
                       {"start", IsoTime(attempt.start)},
                       {"end", IsoTime(attempt.end)},
                       {"device", Text(progress.DeviceLine())},
                       {"image", image.name.empty() ? QJsonValue() : QJsonValue(imageObject)},
                       {"type", Text(flashType)},
                       {"sequence", Text(sequence)},
                       {"phases", phases},
                       {"result", Text(attempt.result)},
                       {"exit_status", attempt.exitStatus},
                       {"failing_line", Text(progress.FailingLine())},
                       {"detail", Text(progress.Detail())},
                       {"serial_number", attempt.serialNumber ? QJsonValue(static_cast<qint64>(
                                                                    *attempt.serialNumber))
                                                              : QJsonValue()}};
    WriteLine(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
}

void BoardReport::AddSummary(const std::vector<std::string>& passed,
                             const std::vector<std::string>& failed) {
    QJsonObject object{{"schema", kBoardReportSchema},
                       {"record", "summary"},
                       {"passed", Names(passed)},
                       {"failed", Names(failed)}};
    WriteLine(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
}

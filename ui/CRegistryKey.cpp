#include "ui/CRegistryKey.h"

#include "ui/CorvaneSettings.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cctype>
#include <cstring>

namespace {

// Counts the terminating NUL, like the buffer size in ReadString.
constexpr std::size_t kIntegerTextLimit = 20;

// The decimal reading of a text value: leading white space, an optional sign, then digits up
// to the first other character.
std::uint32_t DecimalText(const QByteArray& text) {
    const char* c = text.constData();
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    // Unsigned arithmetic wraps modulo 2^32 instead of failing: "-12abc" reads 12 and returns
    // 4294967284.
    std::uint32_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    return negative ? 0u - value : value;
}

// An INI file keeps no number types, so a number loaded from it arrives as text and takes
// ReadInteger's other path.
bool IsNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

CRegistryKey::CRegistryKey(const std::string& keyPath, bool create) {
    Open(keyPath, create);
}

CRegistryKey::~CRegistryKey() = default;

void CRegistryKey::Open(const std::string& keyPath, bool create) {
    // Closes the former key first, so that a failed Open does not leave it in use under the new
    // path.
    settings_.reset();
    QStringList parts = QString::fromStdString(keyPath).split('\\');
    if (parts.size() != 3 || parts[0] != "Software" || parts[1].isEmpty() || parts[2].isEmpty())
        return;
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                parts[1], parts[2]);
    // Constructing QSettings writes no file, so the check can follow it. With create, the file
    // appears with the first write.
    if (!create && !QFile::exists(settings->fileName()))
        return;
    settings_ = std::move(settings);
}

bool CRegistryKey::ReadString(const std::string& valueName, std::span<char> buffer) const {
    if (!settings_)
        return false;
    QVariant value = settings_->value(QString::fromStdString(valueName));
    // A missing value gives an invalid QVariant, which this type check refuses too.
    if (value.typeId() != QMetaType::QString)
        return false;
    QByteArray text = value.toString().toUtf8();
    // The extra byte is the NUL that constData supplies: a buffer of 8 takes 7 bytes of UTF-8. A
    // longer text leaves the buffer untouched.
    if (static_cast<std::size_t>(text.size()) + 1 > buffer.size())
        return false;
    std::memcpy(buffer.data(), text.constData(), static_cast<std::size_t>(text.size()) + 1);
    return true;
}

bool CRegistryKey::WriteString(const std::string& valueName, const std::string& text) {
    return Write(valueName, QString::fromStdString(text));
}

bool CRegistryKey::ReadInteger(const std::string& valueName, std::uint32_t& number) const {
    if (!settings_)
        return false;
    QVariant value = settings_->value(QString::fromStdString(valueName));
    if (IsNumber(value)) {
        number = value.toUInt();
        return true;
    }
    if (value.typeId() != QMetaType::QString)
        return false;
    QByteArray text = value.toString().toUtf8();
    if (static_cast<std::size_t>(text.size()) + 1 > kIntegerTextLimit)
        return false;
    number = DecimalText(text);
    return true;
}

bool CRegistryKey::WriteManualCs0(std::uint32_t number) {
    return Write(ManualCs0Value, number);
}

bool CRegistryKey::Write(const std::string& valueName, const QVariant& value) {
    if (!settings_)
        return false;
    settings_->setValue(QString::fromStdString(valueName), value);
    // setValue alone changes only memory; the status tells about the file after sync has written
    // it.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

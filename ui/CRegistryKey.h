#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class QSettings;
class QVariant;

// One open key of the per-user settings store. A key path "Software\<Organisation>\<Application>"
// is the store's file ~/.config/<Organisation>/<Application>.conf; a key exists once that file
// does. Opening never reports a failure: a key that could not be opened makes every read and
// write fail.
class CRegistryKey {
  public:
    CRegistryKey(const std::string& keyPath, bool create);
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    virtual ~CRegistryKey();

    // Without create, a key that does not exist stays closed and nothing is created.
    void Open(const std::string& keyPath, bool create);
    bool IsOpen() const { return settings_ != nullptr; }

    // False when the key is closed, the value is missing or not text, or the text and its
    // terminating NUL do not fit in the buffer.
    bool ReadString(const std::string& valueName, std::span<char> buffer) const;
    bool WriteString(const std::string& valueName, const std::string& text);
    // A number gives itself; a text of up to 19 bytes gives its decimal conversion (leading
    // white space, optional sign, digits up to the first other character, 0 without digits).
    bool ReadInteger(const std::string& valueName, std::uint32_t& number) const;
    bool WriteManualCs0(std::uint32_t number);

  private:
    bool Write(const std::string& valueName, const QVariant& value);

    std::unique_ptr<QSettings> settings_;
};

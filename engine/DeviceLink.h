#pragma once

#include "engine/PortType.h"

#include <cstdint>
#include <span>
#include <string>

class CFlashProgrammerHciInterface;
class SequencePlan;
struct OperationParameters;

// What differs by the kind of port: one link per kind, in a file of its own, found in the
// table of DeviceLinks.cpp by the port type the engine opened. A link keeps no state: it works
// on the engine's port objects, so that the engine stays the façade of one operation and the
// one owner of what it opened. A step the base answers is one that kind of port cannot do.
class DeviceLink {
  public:
    using Engine = CFlashProgrammerHciInterface;

    virtual ~DeviceLink() = default;

    virtual bool Open(Engine& engine, PortSelection selection,
                      const std::string& serialDevice) const = 0;
    virtual void Close(Engine&) const {}
    // A sequence the port refuses before anything runs: the line that says why, or null.
    virtual const char* RefusalOf(const SequencePlan&) const { return nullptr; }
    // Ends the operation, with the version or the line of the port that has none.
    virtual void QueryVersion(Engine& engine, const OperationParameters& parameters) const;
    // False once the operation has ended.
    virtual bool PrepareDevice(Engine& engine, const OperationParameters& parameters) const = 0;

    virtual bool WriteHardwareRegister(Engine& engine, std::uint32_t address,
                                       std::uint16_t value) const = 0;
    virtual bool ReadMemoryBlock(Engine& engine, std::uint8_t* destination, std::uint32_t address,
                                 std::uint8_t count) const;
    virtual bool WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                                  std::uint32_t address) const = 0;
    virtual bool ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                                    const std::uint8_t* data) const;
    virtual bool JumpToLoader(Engine& engine) const = 0;
    virtual bool WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const;
    // One window of a verify: the device's bytes compared with the file's (swapped pairs).
    virtual bool VerifyWindow(Engine& engine, std::uint32_t address,
                              std::span<const std::uint8_t> fileBytes, int& mismatches) const;
    // The file the port's mode makes, saved at the end: false when it could not be written.
    virtual bool SaveProduct(Engine&) const { return true; }

  protected:
    // A step the port cannot do fails with its text as the operation's error.
    static bool NotSupported(Engine& engine, const char* text);
};

// The link of a port type; null for one that is not a port.
const DeviceLink* FindDeviceLink(PortType kind);

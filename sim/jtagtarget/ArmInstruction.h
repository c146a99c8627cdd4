#pragma once

#include "sim/jtagtarget/ArmRegisters.h"
#include "sim/jtagtarget/CommsChannel.h"

#include <cstdint>
#include <optional>
#include <vector>

// One access an instruction makes to the data bus, in bus order.
struct BusTransfer {
    std::uint32_t address = 0;
    unsigned size = 4; // bytes
    bool load = false;
    unsigned reg = 0;             // destination of a load
    bool signedLoad = false;      // LDRSB, LDRSH
    bool userBank = false;        // LDM with the S bit and no PC: User-mode registers
    bool userAccess = false;      // LDRT/STRT: a User-mode access (nTRANS low)
    std::uint32_t storeValue = 0; // what a store drives
};

// What executing one instruction leaves to do. Register-only instructions are done at once and
// report a new PC when they wrote r15; loads and stores are described, for the caller to carry
// out against memory (system speed) or the scan chain (debug speed).
struct InstructionEffect {
    std::vector<BusTransfer> transfers;
    std::optional<std::pair<unsigned, std::uint32_t>> writeback; // base register, new value
    std::optional<std::uint32_t> newPc;
    bool restoreCpsrOnPcLoad = false; // LDM with the S bit and PC in the list
    // Clocks at zero wait states, from the ARM7TDMI's instruction cycle table (S, N and I
    // cycles alike); the core adds the wait states of each memory access.
    unsigned cycles = 1;
};

// Executes the instruction found at address (ARM, or Thumb when the core is in Thumb state):
// the whole ARMv4T set of the ARM7TDMI. MRC and MCR reach the comms channel as coprocessor 14;
// every other coprocessor instruction, an encoding the architecture leaves undefined, or a
// CP14 access without a channel takes the undefined-instruction trap, and SWI its own: the
// trap's mode, saved status and return address are set and newPc is its vector.
InstructionEffect ExecuteInstruction(ArmRegisters& regs, std::uint32_t opcode,
                                     std::uint32_t address, CommsChannel* comms = nullptr);

// Exception vectors.
constexpr std::uint32_t kUndefinedVector = 0x04, kSoftwareInterruptVector = 0x08,
                        kPrefetchAbortVector = 0x0C, kDataAbortVector = 0x10;

// The value a load places in its register, from the bus word read at the transfer's address
// (byte and halfword lanes as on a little-endian bus, a word load rotated when unaligned).
std::uint32_t LoadedValue(const BusTransfer& transfer, std::uint32_t busWord);

// Stores a loaded value; returns the new PC when the load targets r15.
std::optional<std::uint32_t> ApplyLoad(ArmRegisters& regs, const BusTransfer& transfer,
                                       std::uint32_t value);

#pragma once

#include "ArmRegisters.h"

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
};

// Executes the instruction found at address (ARM, or Thumb when the core is in Thumb state):
// data processing, MRS, MSR, B, BL, BX, LDR/STR (word, byte, halfword, signed), LDM/STM, and
// in Thumb state the subset a debugger feeds (MOV/ADD/CMP with high registers, BX, PC-relative
// LDR, LDR/STR with immediate offset, MOV/CMP/ADD/SUB immediate, branches). Anything else acts
// as no operation.
InstructionEffect ExecuteInstruction(ArmRegisters& regs, std::uint32_t opcode,
                                     std::uint32_t address);

// The value a load places in its register, from the bus word read at the transfer's address
// (byte and halfword lanes as on a little-endian bus, a word load rotated when unaligned).
std::uint32_t LoadedValue(const BusTransfer& transfer, std::uint32_t busWord);

// Stores a loaded value; returns the new PC when the load targets r15.
std::optional<std::uint32_t> ApplyLoad(ArmRegisters& regs, const BusTransfer& transfer,
                                       std::uint32_t value);

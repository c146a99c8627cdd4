#pragma once

#include <cstdint>

// The ARM7TDMI's TAP instructions, EmbeddedICE registers and status bits, and the instructions
// the debug logic feeds the core, shared by the files of CARM7TDMI.
namespace arm7debug {

inline constexpr std::uint32_t kScanN = 0x2;
inline constexpr std::uint32_t kRestart = 0x4;
inline constexpr std::uint32_t kIntest = 0xC;
inline constexpr std::uint32_t kIdcode = 0xE;

inline constexpr std::uint32_t kDebugControl = 0;
inline constexpr std::uint32_t kDebugStatus = 1;
inline constexpr std::uint32_t kCommsControl = 4;
inline constexpr std::uint32_t kCommsData = 5;
inline constexpr std::uint32_t kWatchpoint0AddressValue = 8;
inline constexpr std::uint32_t kWatchpoint0AddressMask = 9;
inline constexpr std::uint32_t kWatchpoint0DataMask = 11;
inline constexpr std::uint32_t kWatchpoint0ControlValue = 12;
inline constexpr std::uint32_t kWatchpoint0ControlMask = 13;
inline constexpr std::uint32_t kWatchpoint1ControlValue = 20;

inline constexpr std::uint32_t kIceWrite = 0x20;
inline constexpr int kIceRegisterBits = 38;
inline constexpr int kIceAddressBits = 6;
inline constexpr int kChainOneBits = 33;

inline constexpr std::uint32_t kNop = 0xE1A00000; // MOV R0, R0
// Its address does not matter (the word comes from the scan chain), and unlike a load relative
// to the PC it does not rotate the word when the halted program left the PC off a word boundary.
inline constexpr std::uint32_t kLoadR0 = 0xE8900001;         // LDMIA R0, {R0}
inline constexpr std::uint32_t kLoadAdvancing = 0xE8B00000;  // LDMIA R0!, {list}
inline constexpr std::uint32_t kStoreMultiple = 0xE8800000;  // STMIA R0, {list}
inline constexpr std::uint32_t kCpsrToR9 = 0xE10F9000;       // MRS R9, CPSR
inline constexpr std::uint32_t kStoreR9 = 0xE58F9000;        // STR R9, [PC]
inline constexpr std::uint32_t kSupervisorMode = 0xE321F0D3; // MSR CPSR_c, #0xD3
inline constexpr std::uint32_t kLoadR0R1 = 0xE8900003;       // LDMIA R0, {R0, R1}
inline constexpr std::uint32_t kStoreByte = 0xE5C01000;      // STRB R1, [R0]
inline constexpr std::uint32_t kStoreHalfword = 0xE1C010B0;  // STRH R1, [R0]
inline constexpr std::uint32_t kLoadMultiple = 0xE8900000;   // LDMIA R0, {list}
inline constexpr std::uint32_t kStoreWord = 0xE5801000;      // STR R1, [R0]
inline constexpr std::uint32_t kMovePcZero = 0xE3A0F000;     // MOV PC, #0
inline constexpr std::uint32_t kMovePcR12 = 0xE1A0F00C;      // MOV PC, R12

inline constexpr std::uint32_t kDisabled = 0xF0;
inline constexpr std::uint32_t kAnyFetch = 0x1F0;
inline constexpr std::uint32_t kFetchOnlyMask = 0xF7;
inline constexpr std::uint32_t kFetch = 0x100;
inline constexpr std::uint32_t kCoreWrote = 1 << 1; // comms control W
inline constexpr std::uint32_t kInterruptsDisabled = 4;
inline constexpr std::uint32_t kDebugAcknowledge = 1 << 0;
inline constexpr std::uint32_t kAccessDone = 1 << 3;
inline constexpr std::uint32_t kThumbState = 1 << 4;
inline constexpr std::uint32_t kBackInDebugState = kDebugAcknowledge | kAccessDone;
inline constexpr std::uint32_t kModeMask = 0x1F;
inline constexpr std::uint32_t kAbortMode = 0x17;
inline constexpr std::uint32_t kSupervisorModeBits = 0x13;
// More NOPs than any instruction of ours keeps the pipeline busy: an eight-register store and
// the two instructions behind it.
inline constexpr int kPipelineDrain = 12;

} // namespace arm7debug

// LOGMEND's numbered files, in one place so no two operations that are open
// together share a number. The program keeps the work list (1), the airport
// table (7), the passenger table (10), the work file (32) and AIRCRAFT.DAT
// (99) open around the operations.
#pragma once

namespace virn::logmend {

// The structure check, the walk in pointer mode and the rebuild.
inline constexpr int kLogsheetFile = 2;
inline constexpr int kCompanionFile = 3;
inline constexpr int kRejectsFile = 4;  // the structure check's rejects file, held for its rewrite
inline constexpr int kPurposeFile = 5;
inline constexpr int kBlockPrinterFile = 6;  // the block-time report's printer
inline constexpr int kPrinterCodesFile = 8;

// The charge walk, which runs after a pointer operation has closed its files.
inline constexpr int kChargeLogFile = 41;
inline constexpr int kChargeCompanionFile = 42;
inline constexpr int kChargeDepartmentFile = 43;
inline constexpr int kChargePurposeFile = 44;
inline constexpr int kChargeTableFile = 45;

}  // namespace virn::logmend

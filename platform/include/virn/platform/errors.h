// The two error families of the platform's file services.
//
// DOS function codes are what the machine-level library routines return
// (FILELOAD, FCOPY, ...). Runtime error numbers are what the file opener and
// the programs' error handlers catch. Both are derived from one errno table
// (errors.cpp); failures that have no errno of their own (a full root
// directory, a file open in this program) name both codes directly.
#pragma once

#include <stdexcept>
#include <string>

namespace virn {

// DOS function error codes (INT 21h, carry set, code in AX).
namespace dos_error {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidAccessCode = 12;
constexpr int kInvalidDrive = 15;
constexpr int kRemoveCurrentDirectory = 16;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kWriteProtected = 19;
constexpr int kNotReady = 21;
constexpr int kSeekError = 25;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kDiskFull = 39;
constexpr int kFileExists = 80;
}  // namespace dos_error

// Runtime error numbers of the programs' BASIC runtime.
namespace rt_error {
constexpr int kNone = 0;
constexpr int kIllegalFunctionCall = 5;
constexpr int kOutOfMemory = 7;
constexpr int kFieldOverflow = 50;
constexpr int kBadFileNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIO = 57;
constexpr int kFileAlreadyExists = 58;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;  // access denied, or in use elsewhere
constexpr int kDiskNotReady = 71;
constexpr int kDiskMediaError = 72;
constexpr int kFeatureUnavailable = 73;
constexpr int kRenameAcrossDisks = 74;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace rt_error

// One failure in both families. dos == 0 means success.
struct FileError {
  int dos = 0;
  int runtime = 0;
  explicit operator bool() const { return dos != 0; }
  friend bool operator==(const FileError&, const FileError&) = default;
};

// The single errno table. An errno the table does not know becomes
// general failure / device I/O error.
FileError error_from_errno(int err);
inline int dos_error_from_errno(int err) { return error_from_errno(err).dos; }
inline int runtime_error_from_errno(int err) { return error_from_errno(err).runtime; }

// For callers that hold only a DOS code (the library routines' results):
// the runtime number the BASIC runtime raised for it.
int runtime_error_from_dos(int dos_code);

// The runtime's message for an error number ("File not found"), for
// diagnostics; the programs' own screens carry their own texts.
std::string runtime_error_text(int number);

// Raised by NumberedFiles, carrying the runtime error number and, where a
// DOS call failed, its DOS code: the runtime's 70 is a file in use at another
// station (32, 33) as well as a file or disk that cannot be written (5, 19).
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int number);
  RuntimeError(int number, const std::string& name, int dos_code = 0);
  int number() const { return number_; }
  int dos_code() const { return dos_code_; }

 private:
  int number_;
  int dos_code_ = 0;
};

// The DOS codes of a sharing conflict: the file is in use at another station.
inline bool is_sharing_conflict(int dos_code) {
  return dos_code == dos_error::kSharingViolation || dos_code == dos_error::kLockViolation;
}
// The DOS codes of a change refused because a file, its folder or its disk
// cannot be written (no write permission, a read-only file system, a
// write-protected diskette).
inline bool is_read_only_refusal(int dos_code) {
  return dos_code == dos_error::kAccessDenied || dos_code == dos_error::kWriteProtected;
}

}  // namespace virn

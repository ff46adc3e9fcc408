#include "virn/platform/errors.h"

#include <cerrno>

namespace virn {

namespace {

struct ErrnoRow {
  int err;
  FileError error;
};

// The one place where host failures become the programs' failures. Several
// errno values share a DOS code but not a runtime number: DOS says "access
// denied" for a locked file and for a directory opened as a file alike,
// while the runtime tells "permission denied" (70) from "path/file access"
// (75).
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, {dos_error::kFileNotFound, rt_error::kFileNotFound}},
    {ENOTDIR, {dos_error::kPathNotFound, rt_error::kPathNotFound}},
    {ELOOP, {dos_error::kPathNotFound, rt_error::kPathNotFound}},
    {ENAMETOOLONG, {dos_error::kPathNotFound, rt_error::kBadFileName}},
    {EINVAL, {dos_error::kPathNotFound, rt_error::kBadFileName}},
    {EMFILE, {dos_error::kTooManyOpenFiles, rt_error::kTooManyFiles}},
    {ENFILE, {dos_error::kTooManyOpenFiles, rt_error::kTooManyFiles}},
    {EACCES, {dos_error::kAccessDenied, rt_error::kPermissionDenied}},
    {EPERM, {dos_error::kAccessDenied, rt_error::kPermissionDenied}},
    {EISDIR, {dos_error::kAccessDenied, rt_error::kPathFileAccess}},
    {ENOTEMPTY, {dos_error::kAccessDenied, rt_error::kPathFileAccess}},
    {EEXIST, {dos_error::kAccessDenied, rt_error::kFileAlreadyExists}},
    {EBADF, {dos_error::kInvalidHandle, rt_error::kBadFileNumber}},
    {EAGAIN, {dos_error::kSharingViolation, rt_error::kPermissionDenied}},
    {EBUSY, {dos_error::kSharingViolation, rt_error::kPermissionDenied}},
    {ETXTBSY, {dos_error::kSharingViolation, rt_error::kPermissionDenied}},
    {EDEADLK, {dos_error::kLockViolation, rt_error::kPermissionDenied}},
    {ENOLCK, {dos_error::kSharingViolation, rt_error::kFeatureUnavailable}},
    {ENOSPC, {dos_error::kDiskFull, rt_error::kDiskFull}},
    {EDQUOT, {dos_error::kDiskFull, rt_error::kDiskFull}},
    {EFBIG, {dos_error::kDiskFull, rt_error::kDiskFull}},
    {EROFS, {dos_error::kWriteProtected, rt_error::kPermissionDenied}},
    {EXDEV, {dos_error::kNotSameDevice, rt_error::kRenameAcrossDisks}},
    {ENODEV, {dos_error::kInvalidDrive, rt_error::kDeviceUnavailable}},
    {ENXIO, {dos_error::kNotReady, rt_error::kDeviceUnavailable}},
    {ENOMEDIUM, {dos_error::kNotReady, rt_error::kDiskNotReady}},
    {EMEDIUMTYPE, {dos_error::kGeneralFailure, rt_error::kDiskMediaError}},
    {EIO, {dos_error::kGeneralFailure, rt_error::kDeviceIO}},
    {EPIPE, {dos_error::kWriteFault, rt_error::kDeviceIO}},
    {ENOMEM, {dos_error::kInsufficientMemory, rt_error::kOutOfMemory}},
    {EOVERFLOW, {dos_error::kSeekError, rt_error::kBadRecordNumber}},
};

}  // namespace

// Callers may pass errno or a fixed value for a failure they found themselves, as the drive code
// does with ENOMEDIUM and EROFS. A real errno has to be read before another call can change it.
FileError error_from_errno(int err) {
  // The empty FileError tests as false, which callers take for success.
  if (err == 0) return {};
  // The first matching row wins, so the order would matter if two errno names had the same value
  // on a host.
  for (const auto& row : kErrnoTable)
    if (row.err == err) return row.error;
  // A value without a row still counts as a failure, so an unexpected errno cannot pass for
  // success.
  return {dos_error::kGeneralFailure, rt_error::kDeviceIO};
}

// Several runtime errors share one DOS code, so this direction loses detail: access denied gives
// "Permission denied" here, while the table gives EISDIR "Path/File access error". Where a
// FileError is at hand, its own runtime number is the more exact one.
int runtime_error_from_dos(int dos_code) {
  switch (dos_code) {
    case dos_error::kNone: return rt_error::kNone;
    case dos_error::kInvalidFunction: return rt_error::kIllegalFunctionCall;
    case dos_error::kFileNotFound: return rt_error::kFileNotFound;
    case dos_error::kPathNotFound: return rt_error::kPathNotFound;
    case dos_error::kTooManyOpenFiles: return rt_error::kTooManyFiles;
    case dos_error::kAccessDenied: return rt_error::kPermissionDenied;
    case dos_error::kInvalidHandle: return rt_error::kBadFileNumber;
    case dos_error::kInsufficientMemory: return rt_error::kOutOfMemory;
    case dos_error::kInvalidAccessCode: return rt_error::kBadFileMode;
    case dos_error::kInvalidDrive: return rt_error::kDeviceUnavailable;
    case dos_error::kRemoveCurrentDirectory: return rt_error::kPathFileAccess;
    case dos_error::kNotSameDevice: return rt_error::kRenameAcrossDisks;
    // A directory search that runs out of entries has no runtime number of its own and ends up as
    // "File not found".
    case dos_error::kNoMoreFiles: return rt_error::kFileNotFound;
    case dos_error::kWriteProtected: return rt_error::kPermissionDenied;
    case dos_error::kNotReady: return rt_error::kDiskNotReady;
    // The table pairs this DOS code with a bad record number for EOVERFLOW; from the code alone it
    // becomes a media error.
    case dos_error::kSeekError: return rt_error::kDiskMediaError;
    case dos_error::kWriteFault: return rt_error::kDeviceIO;
    case dos_error::kReadFault: return rt_error::kDeviceIO;
    // EMEDIUMTYPE and EIO both carry this DOS code. The choice here follows EMEDIUMTYPE, so an EIO
    // that went through the DOS code alone changes from "Device I/O error" to "Disk-media error".
    case dos_error::kGeneralFailure: return rt_error::kDiskMediaError;
    case dos_error::kSharingViolation: return rt_error::kPermissionDenied;
    case dos_error::kLockViolation: return rt_error::kPermissionDenied;
    case dos_error::kDiskFull: return rt_error::kDiskFull;
    case dos_error::kFileExists: return rt_error::kFileAlreadyExists;
    // The same runtime number that error_from_errno falls back to.
    default: return rt_error::kDeviceIO;
  }
}

// Gives the bare message; the RuntimeError constructors add the number.
std::string runtime_error_text(int number) {
  switch (number) {
    case rt_error::kIllegalFunctionCall: return "Illegal function call";
    case rt_error::kOutOfMemory: return "Out of memory";
    case rt_error::kFieldOverflow: return "FIELD overflow";
    // This text speaks of names as well, but malformed names have their own number and message,
    // kBadFileName.
    case rt_error::kBadFileNumber: return "Bad file name or number";
    case rt_error::kFileNotFound: return "File not found";
    case rt_error::kBadFileMode: return "Bad file mode";
    case rt_error::kFileAlreadyOpen: return "File already open";
    case rt_error::kDeviceIO: return "Device I/O error";
    case rt_error::kFileAlreadyExists: return "File already exists";
    case rt_error::kDiskFull: return "Disk full";
    case rt_error::kInputPastEnd: return "Input past end of file";
    case rt_error::kBadRecordNumber: return "Bad record number";
    case rt_error::kBadFileName: return "Bad file name";
    case rt_error::kTooManyFiles: return "Too many files";
    case rt_error::kDeviceUnavailable: return "Device unavailable";
    case rt_error::kPermissionDenied: return "Permission denied";
    case rt_error::kDiskNotReady: return "Disk not ready";
    case rt_error::kDiskMediaError: return "Disk-media error";
    case rt_error::kFeatureUnavailable: return "Advanced feature unavailable";
    case rt_error::kRenameAcrossDisks: return "Rename across disks";
    case rt_error::kPathFileAccess: return "Path/File access error";
    case rt_error::kPathNotFound: return "Path not found";
    // Reached by any number without a message above, kNone included, so the text is never empty.
    default: return "Unprintable error";
  }
}

// For 70 the message reads "Permission denied (70)". The number is also kept by itself, so a
// handler need not parse the text.
RuntimeError::RuntimeError(int number)
    : std::runtime_error(runtime_error_text(number) + " (" + std::to_string(number) + ")"),
      number_(number) {}

RuntimeError::RuntimeError(int number, const std::string& name, int dos_code)
    : std::runtime_error(runtime_error_text(number) + " (" + std::to_string(number) + "): " + name),
      number_(number),
      dos_code_(dos_code) {}

}  // namespace virn

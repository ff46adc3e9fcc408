// A file of the host written whole: its bytes go to a work file beside it,
// which replaces it at the commit; a reader never sees half of it, and a
// failure (or no commit) leaves what was there.
#pragma once

#include <string>
#include <string_view>

namespace virn::print {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // without a commit the work file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the work file in the folder of path; false with a message.
  bool open(const std::string& path, std::string* error);
  // Appends bytes; false once any write failed.
  bool write(std::string_view bytes);
  // Syncs the work file and renames it over the path (the umask's
  // permissions); false with a message, the work file removed.
  bool commit(std::string* error);

 private:
  void discard();
  std::string path_;
  std::string work_;
  int fd_ = -1;
  int errno_ = 0;
};

// The whole file in one step.
bool write_output_file(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace virn::print

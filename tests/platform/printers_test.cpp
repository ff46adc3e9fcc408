// Printer devices: files appended to, commands fed on their standard input,
// and the two ways a device fails. Also the in-memory fake.
#include "virn/platform/printers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/recording.h"
#include "temp_dir.h"

namespace virn {
namespace {

using test::slurp;

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and removes it with its contents afterwards.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "virn-printers-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and tmpl
    // holds the real name only after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }


  // Opens, prints and closes; the runtime error number, 0 when all went well.
  static int print(Printers& printers, const std::string& device, std::string_view bytes) {
    int error = 0;
    auto stream = printers.open(device, &error);
    if (!stream) return error;
    bool ok = stream->write(bytes);
    // close() stands before && so that it runs even after a failed write; the other way round, a
    // failed write would skip it.
    ok = stream->close() && ok;
    // 57 covers a failed write and a failed close alike, while a failed open has already returned
    // its own number.
    return ok ? 0 : 57;
  }

  fs::path dir_;
};

// Printed bytes include the codes the printer-code files hold: ESC, NUL, FF.
const std::string kPage = std::string("\x1b" "E", 2) + "TITLE\r\n" + std::string(1, '\0') + "\x0c";

TEST_F(PrinterTest, FileIsCreatedWithItsFolderAndAppendedTo) {
  // Neither state nor printers exists yet, so the device has to create both folders before it can
  // create the file.
  fs::path file = dir_ / "state" / "printers" / "LPT1.PRN";
  HostPrinters printers({{"LPT1", DeviceTarget{file.string(), {}, {}}}});
  ASSERT_EQ(print(printers, "LPT1", kPage), 0);
  // The lower-case name with a colon finds the same mapping, and its bytes land behind the first
  // job's.
  ASSERT_EQ(print(printers, "lpt1:", "second\r\n"), 0);
  EXPECT_EQ(slurp(file), kPage + "second\r\n");
}

TEST_F(PrinterTest, CommandReceivesTheBytesOnItsStandardInput) {
  // The argument holds shell metacharacters: without a shell they reach tee
  // as one literal file name.
  fs::path out = dir_ / "out $(x);y.txt";
  HostPrinters printers({{"COM2", DeviceTarget{"", {"tee", "-a", out.string()}, {}}}});
  std::string big(200000, 'x');  // more than a pipe holds at once
  // The file is read right after this call, so close() must have waited for tee to finish, or the
  // comparison could see a partial file.
  ASSERT_EQ(print(printers, "COM2", kPage + big), 0);
  EXPECT_EQ(slurp(out), kPage + big);
}

// Error 68 means the device could not be opened, 57 that it opened but the job failed. A command
// that cannot be started must therefore already be noticed by open.
TEST_F(PrinterTest, Failures) {
  fs::path blocker = dir_ / "plainfile";
  std::ofstream(blocker) << "x";
  HostPrinters printers({
      {"LPT1", DeviceTarget{(blocker / "LPT1.PRN").string(), {}, {}}},  // folder is a file
      {"LPT2", DeviceTarget{"", {"/nonexistent/virn-printer"}, {}}},
      {"LPT3", DeviceTarget{"", {"virn-no-such-command-anywhere"}, {}}},
      {"LPT4", DeviceTarget{"", {"false"}, {}}},  // ends with status 1 at once
      {"COM1", DeviceTarget{"", {"true"}, {}}},   // ends without reading: the pipe breaks
  });
  struct Case {
    const char* device;
    int error;
  };
  const Case cases[] = {
      {"LPT1", 68}, {"LPT2", 68}, {"LPT3", 68}, {"COM3", 68},  // COM3 has no mapping
      {"LPT9", 68}, {"LPT4", 57}, {"COM1", 57},
  };
  // A megabyte is more than a pipe holds by default, so the writes cannot all vanish into the
  // pipe's buffer after the command has ended.
  const std::string big(1 << 20, 'p');
  for (const Case& c : cases) {
    EXPECT_EQ(print(printers, c.device, big), c.error) << c.device;
  }
}

// The pdf: device with a maker that marks what it was given, so the file
// shows the job it came from.
class PrintoutTest : public PrinterTest {
 protected:
  HostPrinters printers_at(const fs::path& folder) {
    HostPrinters printers({{"LPT2", DeviceTarget{"", {}, folder.string()}},
                           {"COM1", DeviceTarget{"", {}, folder.string()}}},
                          [this] { return now_; });
    printers.set_printout_maker([this](const HostPrinters::PrintoutReader& read, const HostPrinters::PrintoutSink& file,
                                       std::string* error) {
      ++made_;
      std::string job, piece;
      while (read(&piece)) job += piece;
      if (job.find("BAD") != std::string::npos) {
        *error = "refused";
        return false;
      }
      return file("PDF of " + job);
    });
    return printers;
  }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> out;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  DateTime now_{2026, 12, 23, 10, 30, 5, 0};
  int made_ = 0;
};

TEST_F(PrintoutTest, EachJobIsOneFileNamedByTheDeviceAndTheClock) {
  const fs::path folder = dir_ / "state" / "virn" / "printouts";  // made on the first job
  HostPrinters printers = printers_at(folder);
  ASSERT_EQ(print(printers, "LPT2", "first"), 0);
  ASSERT_EQ(print(printers, "lpt2:", "second"), 0);  // same second: a suffix
  ASSERT_EQ(print(printers, "LPT2", "third"), 0);
  // AUX is COM1, whose name is still free in this second, so it gets no suffix although three LPT2
  // jobs came before it.
  ASSERT_EQ(print(printers, "AUX", "serial"), 0);
  // A new second makes a new base name, and the numbering starts over without a suffix.
  now_.second = 6;
  ASSERT_EQ(print(printers, "LPT2", "later"), 0);
  // The list is in byte order: '-' sorts before '.', which puts the -2 and -3 files ahead of the
  // one without a suffix.
  EXPECT_EQ(names(folder), (std::vector<std::string>{
                               "COM1-20261223-103005.pdf", "LPT2-20261223-103005-2.pdf",
                               "LPT2-20261223-103005-3.pdf", "LPT2-20261223-103005.pdf",
                               "LPT2-20261223-103006.pdf"}));
  EXPECT_EQ(slurp(folder / "LPT2-20261223-103005.pdf"), "PDF of first");
  EXPECT_EQ(slurp(folder / "LPT2-20261223-103005-3.pdf"), "PDF of third");
  EXPECT_EQ(slurp(folder / "COM1-20261223-103005.pdf"), "PDF of serial");
}

TEST_F(PrintoutTest, AJobIsWrittenWhenItClosesAndAnEmptyJobMakesNoFile) {
  HostPrinters printers = printers_at(dir_);
  int error = 0;
  auto job = printers.open("LPT2", &error);
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->write("page one\r\n"));
  ASSERT_TRUE(job->write("\x0c"));
  EXPECT_TRUE(names(dir_).empty()) << "nothing before the close";
  ASSERT_TRUE(job->close());
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"LPT2-20261223-103005.pdf"}));
  EXPECT_EQ(slurp(dir_ / "LPT2-20261223-103005.pdf"), "PDF of page one\r\n\x0c");

  ASSERT_EQ(print(printers, "COM1", ""), 0);
  EXPECT_EQ(names(dir_).size(), 1u);
  // Still 1 after the empty COM1 job: the job succeeds without the maker being called.
  EXPECT_EQ(made_, 1);
}

TEST_F(PrintoutTest, FailuresAreDeviceErrorsAtTheCloseAndLeaveNoFile) {
  fs::path blocker = dir_ / "plainfile";
  std::ofstream(blocker) << "x";
  {
    // A folder cannot be made below a plain file. open and write still succeed because the folder
    // is first needed when the job closes.
    HostPrinters printers = printers_at(blocker / "printouts");  // a folder that cannot be made
    int error = 0;
    auto job = printers.open("LPT2", &error);
    ASSERT_TRUE(job) << "the failure shows at the close";
    EXPECT_TRUE(job->write("text"));
    EXPECT_FALSE(job->close());
  }
  const fs::path folder = dir_ / "out";
  HostPrinters printers = printers_at(folder);
  EXPECT_EQ(print(printers, "LPT2", "BAD bytes"), 57);  // the maker fails
  HostPrinters no_maker({{"LPT1", DeviceTarget{"", {}, folder.string()}}});
  // With no maker set, the job is taken in and then fails at the close in the same way as a
  // refused one.
  EXPECT_EQ(print(no_maker, "LPT1", "text"), 57);
  EXPECT_TRUE(names(folder).empty()) << "no file, no work file";
}

// Another process writing a printout: it creates the work file and holds it
// (a write lock of its opening) until it ends; stop() kills it outright, as
// a SIGKILL in the middle of a job would, and the file stays behind.
class PrintingProcess {
 public:
  explicit PrintingProcess(const fs::path& part) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(part.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      const char ok = fd >= 0 && write(fd, "%PDF-1.5 half", 13) == 13 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = 'n';
    started_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
  }
  ~PrintingProcess() { stop(); }
  bool started() const { return started_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// The next job on a device removes the work files killed jobs of that device
// left; one a running job holds, and other devices' ones, stay.
TEST_F(PrintoutTest, TheNextJobRemovesWhatAKilledJobOfItsDeviceLeft) {
  HostPrinters printers = printers_at(dir_);
  PrintingProcess killed(dir_ / ".LPT2-k1ll3d.part");
  PrintingProcess running(dir_ / ".LPT2-runn1n.part");
  PrintingProcess other_device(dir_ / ".COM1-0th3r0.part");
  ASSERT_TRUE(killed.started() && running.started() && other_device.started());
  killed.stop();
  other_device.stop();
  ASSERT_EQ(print(printers, "LPT2", "page"), 0);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{".COM1-0th3r0.part", ".LPT2-runn1n.part",
                                                   "LPT2-20261223-103005.pdf"}));
  running.stop();
  ASSERT_EQ(print(printers, "LPT2", "next"), 0);
  ASSERT_EQ(print(printers, "COM1", "serial"), 0);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"COM1-20261223-103005.pdf", "LPT2-20261223-103005-2.pdf",
                                                   "LPT2-20261223-103005.pdf"}));
}

TEST(PrintoutName, PadsTheFieldsAndNumbersTheTries) {
  const DateTime at{2027, 1, 2, 3, 4, 5, 0};
  // The first try carries no number; from the second on it is added, as in -12 below.
  EXPECT_EQ(printout_name("LPT1", at, 1), "LPT1-20270102-030405.pdf");
  EXPECT_EQ(printout_name("COM4", at, 12), "COM4-20270102-030405-12.pdf");
}

TEST(PrinterDeviceName, DosNames) {
  // Case is ignored and one trailing colon is dropped, while two are refused. PRN stands for LPT1
  // and AUX for COM1; names that are not printer devices give an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"LPT1", "LPT1"}, {"lpt3:", "LPT3"}, {"PRN", "LPT1"}, {"prn:", "LPT1"}, {"AUX", "COM1"},
      {"COM4", "COM4"}, {"LPT5", ""},      {"LPT0", ""},    {"CON", ""},     {"LPT1::", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(printer_device_name(in), want) << in;
}

TEST(MemoryPrinters, CapturesBytesPerDevice) {
  MemoryPrinters printers;
  // Starts at -1 so that the check for 0 shows that a successful open sets it.
  int error = -1;
  auto a = printers.open("LPT1", &error);
  ASSERT_TRUE(a);
  EXPECT_EQ(error, 0);
  auto b = printers.open("COM1:", &error);
  ASSERT_TRUE(b);
  EXPECT_TRUE(a->write("ab\r\n"));
  EXPECT_TRUE(b->write("serial"));
  // The length is given because the text begins with NUL; taken as a C string it would be empty.
  EXPECT_TRUE(a->write(std::string_view("\0\x0c", 2)));
  EXPECT_TRUE(a->close());
  b.reset();  // closing by destruction counts too
  EXPECT_EQ(printers.output("LPT1"), std::string("ab\r\n\0\x0c", 6));
  EXPECT_EQ(printers.output("COM1"), "serial");
  EXPECT_EQ(printers.opens("LPT1"), 1);
  EXPECT_EQ(printers.closes("LPT1"), 1);
  EXPECT_EQ(printers.closes("COM1"), 1);
}

TEST(MemoryPrinters, UnavailableAndFailingDevices) {
  MemoryPrinters printers;
  printers.set_unavailable("LPT2");
  int error = 0;
  EXPECT_EQ(printers.open("LPT2", &error), nullptr);
  EXPECT_EQ(error, 68);

  // The limit counts bytes over the whole stream: "abc" uses three of the five, "de" the other
  // two. After that, further writes and the close fail, but what fitted stays in the output.
  printers.set_failing("LPT3", 5);
  auto s = printers.open("LPT3", &error);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->write("abc"));
  EXPECT_FALSE(s->write("defg"));  // only "de" fits
  EXPECT_FALSE(s->write("h"));
  EXPECT_FALSE(s->close());
  EXPECT_EQ(printers.output("LPT3"), "abcde");

  // One call lifts either kind of failure, the refused open and the byte limit.
  printers.clear_failure("LPT2");
  printers.clear_failure("LPT3");
  EXPECT_TRUE(printers.open("LPT2", &error));
  auto t = printers.open("LPT3", &error);
  EXPECT_TRUE(t->write("more"));
  EXPECT_TRUE(t->close());
}

}  // namespace
}  // namespace virn

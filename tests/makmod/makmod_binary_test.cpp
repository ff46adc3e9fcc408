// The real makmod binary, headless: settings from the environment, keys from
// a key script, the last screen in the screen dump, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "demo-data/demo_data.h"
#include "makmod_fixture.h"
#include "print/pdf_text.h"
#include "support/program_run.h"
#include "virn/print/render.h"

namespace virn::test {
namespace {

using Outcome = ProgramRun;

// Runs build/bin/makmod with exactly the given environment and arguments.
Outcome run_makmod_binary(const std::map<std::string, std::string>& env, const std::vector<std::string>& args = {}) {
  return run_piped(program_path("makmod"), env, args);
}

class Binary : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env(const std::string& keys) {
    dir.write("keys.txt", keys);
    return {{"VIRN_DISPLAY", "headless"},
            {"VIRN_KEYS", (dir / "keys.txt").string()},
            {"VIRN_DRIVE_C", data.path().string()},
            {"VIRN_SCREEN_DUMP", (dir / "screen.txt").string()},
            {"VIRN_LPT1", (dir / "lpt1.prn").string()},
            {"VIRN_TODAY", "2026-12-23"},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"HOME", dir.path().string()}};
  }
  TempDir dir;
  TempDir data;
};

TEST_F(Binary, HelpSaysWhatItDoesWithoutATerminal) {
  Outcome r = run_makmod_binary({{"HOME", dir.path().string()}}, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("aircraft-type table"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("aircraft codes list"), std::string::npos);
  EXPECT_NE(r.out.find("VIRN_KEYS"), std::string::npos);
  EXPECT_NE(r.out.find("VIRN_LPT1"), std::string::npos);
}

TEST_F(Binary, AddsATypeAndPrintsTheList) {
  data.write("MAKMOD.HLP", makmod_help_library());
  data.write("MAKMOD.DAT", type_file({{"C560", "CE56", "CESSNA CITATION V", "JT"}}));
  Outcome r = run_makmod_binary(env("F3 \"B350\" ENTER \"BE35\" ENTER \"BEECH KING AIR 350\" ENTER \"PT\" F1\nF6 F10\n"));
  EXPECT_EQ(r.status, 0);
  const std::vector<AircraftType> types = {{"B350", "BE35", "BEECH KING AIR 350", "PT"},
                                           {"C560", "CE56", "CESSNA CITATION V", "JT"}};
  EXPECT_EQ(data.read("MAKMOD.DAT"), type_file(types));
  EXPECT_EQ(data.read("MAKMOD.IDX"), type_index(types));
  const std::string printed = dir.read("lpt1.prn");
  EXPECT_LT(printed.find("CESSNA CITATION V"), printed.find("BEECH KING AIR 350")) << "jets come first";
  EXPECT_EQ(printed.back(), '\x0c');
  // The program clears the screen as it ends.
  const std::string screen = dir.read("screen.txt");
  EXPECT_EQ(screen.substr(0, screen.find("--\n")).find_first_not_of(" \n"), std::string::npos);
}

TEST_F(Binary, RefusedSignOnEndsWithStatusTwo) {
  std::string company(80, ' ');
  company[67] = 'S';
  data.write("COMPANY", company);
  Outcome r = run_makmod_binary(env("ENTER\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(dir.read("screen.txt").substr(0, 20), "INVALID VIRN ACCESS!");
}

TEST_F(Binary, ABadSettingEndsWithStatusOne) {
  auto e = env("ENTER\n");
  e["VIRN_DISPLAY"] = "sideways";
  Outcome r = run_makmod_binary(e);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VIRN_DISPLAY"), std::string::npos);
}

TEST_F(Binary, UsedUpKeyScriptEndsWithStatusThree) {
  data.write("MAKMOD.HLP", makmod_help_library());
  Outcome r = run_makmod_binary(env("DOWN\n"));
  EXPECT_EQ(r.status, 3);
}

// Four stations add and delete types at once on one table, each in its own
// band of descriptions: two at the front (deleting the first type), two at
// the end (deleting the last), and all four adding the same shared codes in
// the middle, among types nobody deletes. However their steps interleave,
// no type of the middle is lost, no code is there twice, and the key index is
// the one a rebuild makes.
TEST_F(Binary, StationsChangingOneTableAtOnceLoseNothing) {
  data.write("MAKMOD.HLP", makmod_help_library());
  std::vector<AircraftType> seeds;
  for (int i = 0; i < 5; ++i) seeds.push_back({"S" + std::to_string(i), "SEED" + std::to_string(i), "M SEED " + std::to_string(i), "PT"});
  data.write("MAKMOD.DAT", type_file(seeds));

  struct Station {
    std::string band;        // the description's start
    std::string code;        // the code's start
    std::string delete_key;  // HOME: the first type; END: the last
  };
  const std::vector<Station> stations = {
      {"0A ", "LA", "HOME"}, {"0B ", "LB", "HOME"}, {"ZZC ", "HC", "END"}, {"ZZD ", "HD", "END"}};
  constexpr int kTypes = 200;
  std::vector<pid_t> pids;
  for (size_t s = 0; s < stations.size(); ++s) {
    const Station& st = stations[s];
    auto add = [](const std::string& faa, const std::string& code, const std::string& description) {
      return "F3 \"" + faa + "\" ENTER \"" + code + "\" ENTER \"" + description + "\" ENTER \"JT\" F1\n";
    };
    std::string keys;
    for (int i = 0; i < kTypes; ++i) {
      const std::string n = std::to_string(100 + i);
      keys += add(st.code, st.code + n, st.band + n);
      // Never more deletes than adds of its own: its band is never empty
      // when it deletes, so the middle is never at the front or the end.
      if (i % 2 == 1) keys += st.delete_key + " F4 \"Y\"\n";
      if (i % 4 == 0) keys += add("SH", "SH" + n, "M SHARED " + n + " " + st.code);
    }
    keys += "F10\n";
    const std::string script = "keys-" + std::to_string(s) + ".txt";
    dir.write(script, keys);
    auto e = env("");
    e["VIRN_KEYS"] = (dir / script).string();
    e["VIRN_SCREEN_DUMP"] = (dir / ("screen-" + std::to_string(s) + ".txt")).string();
    pids.push_back(start_piped(program_path("makmod"), e, {}, (dir / ("out-" + std::to_string(s))).string()));
  }
  for (size_t s = 0; s < pids.size(); ++s) {
    int status = 0;
    ASSERT_EQ(::waitpid(pids[s], &status, 0), pids[s]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "station " << s << ": " << status << " " << dir.read("out-" + std::to_string(s));
  }

  const std::string table = data.read("MAKMOD.DAT");
  std::vector<std::string> records, codes;
  for (size_t at = 0; at + 100 <= table.size() && table[at] != '\0'; at += 100) records.push_back(table.substr(at, 100));
  std::string rebuilt;
  for (const std::string& r : records) {
    const std::string code = r.substr(8, 8);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 0) << "twice: " << code;
    codes.push_back(code);
    rebuilt += code;
  }
  EXPECT_EQ(data.read("MAKMOD.IDX"), rebuilt + std::string(8, '\0'));
  for (const AircraftType& seed : seeds)
    EXPECT_NE(std::find(records.begin(), records.end(), type_record(seed)), records.end()) << seed.description;
  // Every shared code was stored by one station.
  for (int i = 0; i < kTypes; i += 4)
    EXPECT_EQ(std::count(codes.begin(), codes.end(), pad_right("SH" + std::to_string(100 + i), 8)), 1) << i;
  // Each band keeps at least its adds less its deletes (24 at each end).
  const auto in_band = [&](const std::string& start) {
    return std::count_if(records.begin(), records.end(), [&](const std::string& r) { return r.substr(16).starts_with(start); });
  };
  EXPECT_GE(in_band("0"), kTypes);
  EXPECT_GE(in_band("ZZ"), kTypes);
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                             [](const std::string& a, const std::string& b) { return a.substr(16, 30) < b.substr(16, 30); }));
}

// The codes list of the demo data through a pdf: printer: one PDF a print
// job, holding what the printer would have printed.
class Printouts : public Binary {
 protected:
  void SetUp() override {
    std::ostringstream notes;
    std::filesystem::remove(data.path());
    ASSERT_EQ(demo::write_demo_folder(data.path(), {}, notes), "");
    data.write("MAKMOD.HLP", makmod_help_library());
  }
  std::map<std::string, std::string> env_with(const std::string& keys, const std::string& lpt1) {
    auto e = env(keys);
    e["VIRN_LPT1"] = lpt1;
    e["VIRN_NOW"] = "10:30";
    return e;
  }
  std::vector<std::string> pdfs(const std::filesystem::path& folder) const {
    std::vector<std::string> out;
    if (std::filesystem::exists(folder))
      for (const auto& f : std::filesystem::directory_iterator(folder)) out.push_back(f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Printouts, TheCodesListBecomesOnePdfOfThePrintedPages) {
  // The same list once as the raw bytes the printer gets, once as a PDF.
  ASSERT_EQ(run_makmod_binary(env_with("F6 F10\n", (dir / "raw.prn").string())).status, 0);
  const std::string raw = dir.read("raw.prn");
  const std::filesystem::path folder = dir / "printouts";
  ASSERT_EQ(run_makmod_binary(env_with("F6 F10\n", "pdf:" + folder.string())).status, 0);
  ASSERT_EQ(pdfs(folder), (std::vector<std::string>{"LPT1-20261223-103000.pdf"}));
  const std::string pdf = (folder / "LPT1-20261223-103000.pdf").string();

  const std::string text = print::to_text(print::render(raw));
  EXPECT_NE(text.find("VIRN AIRCRAFT CODES"), std::string::npos);
  EXPECT_EQ(pdf_text(pdf), text);
  EXPECT_EQ(pdf_pages(pdf), std::count(raw.begin(), raw.end(), '\x0c'));
  const std::string fonts = pdf_fonts(pdf);
  const size_t font = fonts.find("DejaVuSansMono");
  ASSERT_NE(font, std::string::npos) << fonts;
  EXPECT_NE(fonts.substr(font, fonts.find('\n', font) - font).find(" yes "), std::string::npos)
      << "embedded: " << fonts;
}

TEST_F(Printouts, ASecondPrintJobIsASecondFile) {
  const std::filesystem::path folder = dir / "printouts";
  ASSERT_EQ(run_makmod_binary(env_with("F6 F6 F10\n", "pdf:" + folder.string())).status, 0);
  EXPECT_EQ(pdfs(folder), (std::vector<std::string>{"LPT1-20261223-103000-2.pdf", "LPT1-20261223-103000.pdf"}));
  EXPECT_EQ(pdf_text((folder / "LPT1-20261223-103000-2.pdf").string()),
            pdf_text((folder / "LPT1-20261223-103000.pdf").string()));
}

TEST_F(Printouts, AFolderThatCannotBeWrittenIsAPrinterErrorAndNoFile) {
  dir.write("plain", "x");
  // The key script ends at the message's key wait, so the dump shows it.
  Outcome r = run_makmod_binary(env_with("F6\n", "pdf:" + (dir / "plain" / "printouts").string()));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(dir.read("screen.txt").find("Printing stopped: printer error 57.  Press any key."), std::string::npos)
      << dir.read("screen.txt");
  EXPECT_EQ(dir.read("plain"), "x");
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_NE(f.path().extension(), ".pdf") << f.path();
}

TEST_F(Printouts, AProgramWithoutItsPdfWriterIsAPrinterErrorThatSaysWhy) {
  // The program alone in a bin folder: no lib/virn/virn-pdf.so beside it.
  std::filesystem::create_directories(dir / "alone" / "bin");
  const std::filesystem::path alone = dir / "alone" / "bin" / "makmod";
  std::filesystem::copy_file(program_path("makmod"), alone);
  const std::filesystem::path folder = dir / "printouts";
  Outcome r = run_piped(alone.string(), env_with("F6\n", "pdf:" + folder.string()), {});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(dir.read("screen.txt").find("Printing stopped: printer error 57.  Press any key."), std::string::npos)
      << dir.read("screen.txt");
  EXPECT_NE(r.err.find("makmod: no printout: cannot load the PDF writer: " +
                       (dir / "alone" / "lib" / "virn" / "virn-pdf.so").string()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(pdfs(folder), std::vector<std::string>{});
}

TEST_F(Printouts, TwoStationsPrintingAtOnceGetEachTheirOwnList) {
  // Station A's printer takes the job and then holds A at the close until
  // station B has printed its whole list: A keeps its report work file open
  // all that time.
  const std::string started = (dir / "started").string(), gate = (dir / "gate").string();
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const int started_fd = ::open(started.c_str(), O_RDONLY | O_NONBLOCK);
  const int gate_fd = ::open(gate.c_str(), O_RDWR);  // "go" waits in the pipe for A's printer
  ASSERT_GE(started_fd, 0);
  ASSERT_GE(gate_fd, 0);
  const std::filesystem::path printer = dir.write(
      "printer-a", "#!/bin/sh\necho started > '" + started + "'\nread x < '" + gate + "'\nexec cat > '" +
                       (dir / "a.prn").string() + "'\n");
  std::filesystem::permissions(printer, std::filesystem::perms::owner_all);

  // The list before, as a station alone prints it.
  ASSERT_EQ(run_makmod_binary(env_with("F6 F10\n", (dir / "before.prn").string())).status, 0);
  const std::string before = dir.read("before.prn");
  EXPECT_NE(before.find("VIRN AIRCRAFT CODES"), std::string::npos);

  auto env_a = env_with("F6 F10\n", "|" + printer.string());
  // Station B adds a type and prints while A is still at its list.
  dir.write("keys-b.txt", "F3 \"Z999\" ENTER \"ZZ99\" ENTER \"ZEPHYR 999 TEST\" ENTER \"JT\" F1\nF6 F10\n");
  auto env_b = env_with("F6 F10\n", (dir / "b.prn").string());  // keys.txt stays A's
  env_b["VIRN_KEYS"] = (dir / "keys-b.txt").string();
  env_b["VIRN_SCREEN_DUMP"] = (dir / "screen-b.txt").string();

  // Station A runs from a child of the test, which stays a single thread.
  const pid_t station_a = ::fork();
  if (station_a == 0) ::_exit(run_makmod_binary(env_a).status & 0xFF);
  ASSERT_GT(station_a, 0);
  pollfd wait_start{started_fd, POLLIN, 0};
  const bool a_printing = ::poll(&wait_start, 1, 20000) == 1;
  Outcome b;
  if (a_printing) b = run_makmod_binary(env_b);
  ASSERT_EQ(::write(gate_fd, "go\n", 3), 3);
  Outcome a;
  int wait_status = 0;
  ::waitpid(station_a, &wait_status, 0);
  a.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  ::close(started_fd);
  ::close(gate_fd);
  ASSERT_TRUE(a_printing) << "station A never reached its printer";

  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0) << dir.read("screen-b.txt");
  ASSERT_EQ(run_makmod_binary(env_with("F6 F10\n", (dir / "after.prn").string())).status, 0);
  const std::string after = dir.read("after.prn");
  EXPECT_NE(after.find("ZEPHYR 999 TEST"), std::string::npos);
  EXPECT_EQ(dir.read("a.prn"), before) << "A's list is the table as A copied it";
  EXPECT_EQ(dir.read("b.prn"), after) << "B's list holds B's new type";
  // Nothing of either run is left in the data folder.
  for (const auto& f : std::filesystem::directory_iterator(data.path()))
    EXPECT_EQ(f.path().filename().string().find("virnwork"), std::string::npos) << f.path();
  EXPECT_FALSE(std::filesystem::exists(data / "TEMP.RPT"));
}

}  // namespace
}  // namespace virn::test

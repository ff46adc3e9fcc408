// The real logmend binary in batch mode, as cron starts it: no terminal,
// lines on standard output, failures on standard error, the outcome in the
// exit status; and on a terminal, which a batch run leaves alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "charge_fixture.h"
#include "check_fixture.h"
#include "logmend/packed.h"
#include "flow_fixture.h"
#include "support/harness.h"
#include "support/other_station.h"
#include "support/program_run.h"

namespace virn::test {
namespace {

using Outcome = ProgramRun;

// The test:: qualification reaches the three-argument helper of the enclosing namespace; the plain
// name would find this two-argument wrapper first and not compile.
Outcome run_piped(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  return test::run_piped(program_path("logmend"), env, args);
}
Outcome run_on_tty(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  return test::run_on_tty(program_path("logmend"), env, args);
}

// GoogleTest builds a new fixture object for each test, so each starts with empty folders of its
// own. The data folder stands for the program's drive C, while dir takes the state folder, demo
// data, key scripts and captured output, so that comparing the data folder before and after a run
// is not disturbed by them.
class Batch : public ::testing::Test {
 protected:
  // Two aircraft are on file in each test, so a test can give one of them trouble and still see
  // whether the run gets to the other.
  void SetUp() override {
    data.write("AIRCRAFT.DAT", aircraft_file({{"N101AB", "KING AIR 350"}, {"N202CD", "CITATION V"}}));
  }
  // The map is returned by value, and a test changes its own copy. The pinned day is what makes
  // the outputs comparable as whole texts: it is the 12/23/26 that ends the printed period and the
  // date in the run log's headers.
  std::map<std::string, std::string> env() const {
    return {{"VIRN_DRIVE_C", data.path().string()},
            {"VIRN_TODAY", "2026-12-23"},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"HOME", dir.path().string()},
            {"PATH", "/usr/bin:/bin"}};
  }
  TempDir dir;
  TempDir data;
};

TEST_F(Batch, HelpListsWordsSettingsAndStatusesWithoutATerminal) {
  Outcome r = run_piped(env(), {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"ALL", "CHECK", "DACCUM", "VIRN_ACCUM_MONTH", "VIRN_ACCUM_COSTS",
                           "4 wins over 1", "crontab"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

TEST_F(Batch, RefusedRunsEndWithTwoBeforeAnyFileIsWritten) {
  struct Case {
    std::vector<std::string> words;
    std::map<std::string, std::string> settings;
  };
  // The accumulation words are refused without a month as well as with a bad one: 9013 asks for a
  // thirteenth month, and 8312 is refused although its month number exists. In the MAYBE case the
  // month is one that can occur, which leaves the costs setting as the thing under test.
  const Case cases[] = {
      {{"ALL", "ACCUM"}, {}},
      {{"ALL", "DACCUM"}, {}},
      {{"ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", "8312"}}},
      {{"ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", "9013"}}},
      {{"ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", "9001"}, {"VIRN_ACCUM_COSTS", "MAYBE"}}},
      {{"ALL", "CHECK"}, {{"VIRN_DISPLAY", "sideways"}}},  // a bad setting of the platform
  };
  for (const Case& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    SCOPED_TRACE(words);
    // The snapshot is taken anew for each case, before the program starts, so a file left by one
    // refused run is not blamed on the next.
    const auto before = folder_files(data.path());
    auto e = env();
    for (const auto& [k, v] : c.settings) e[k] = v;
    Outcome r = run_piped(e, c.words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    EXPECT_EQ(folder_files(data.path()), before) << "nothing changed or added";
  }
}

TEST_F(Batch, ACheckRunPrintsOnlyItsLines) {
  Outcome r = run_piped(env(), {"ALL", "CHECK"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The lengths count the newline: 29 characters and a newline make 30 here, 26 and a newline make
  // 27 below. A changed message needs its number changed with it.
  EXPECT_EQ(r.out.substr(0, 30), "LOGSHEET CHECKING IN PROGRESS\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 27), "LOGSHEET CHECKING COMPLETE\n");
  // The escape character opens terminal control sequences, so its absence shows that no screen was
  // drawn.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(Batch, ABatchRunLeavesTheTerminalAlone) {
  auto e = env();
  // A real terminal type is named, so the missing control sequences cannot be put down to an
  // unknown terminal.
  e["TERM"] = "xterm";
  Outcome r = run_on_tty(e, {"ALL", "CHECK"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no terminal control: " << r.out;
  // The text is looked for without its newline, because a terminal may turn the newline into a
  // carriage return and a newline.
  EXPECT_NE(r.out.find("LOGSHEET CHECKING COMPLETE"), std::string::npos);
}


TEST_F(Batch, ACheckFindsTheLogsheetsOfEveryYearAndEndsWithOneWhenItCorrects) {
  // 1990 and 2005 logsheets, an orphan leg, and one of 2025: under a 2026
  // clock a text comparison of the keys would find none of them.
  const auto fixture = logmend::test::make_fixture({logmend::test::H("900105", 1), logmend::test::L(),
                                                    logmend::test::H("050105", 1), logmend::test::L(),
                                                    logmend::test::L(), logmend::test::H("250110", 1),
                                                    logmend::test::L()});
  // Counted from 1, the records are header 1 with leg 2, header 3 with legs 4 and 5, and header 6
  // with leg 7. Header 3 announces one leg, so record 5 is the orphan. The last header is record 6
  // before the correction and record 5 after it, which is why the ending record differs between
  // the two runs.
  data.write("N101AB.dat", fixture.logsheet);
  data.write("N101ABx.dat", fixture.companion);
  Outcome first = run_piped(env(), {"ALL", "CHECK"});
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(first.out,
            "LOGSHEET CHECKING IN PROGRESS\n"
            "AIRCRAFT N101AB  12/01/88 - 12/23/26\n"
            "STARTING/ENDING RECORD: 1 6\n"
            "ERROR DETECTED AT RECORD: 5 1\n"
            "AIRCRAFT N202CD  12/01/88 - 12/23/26\n"
            "LOGSHEET CHECKING COMPLETE\n"
            "LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!\n");
  EXPECT_EQ(first.err, "");
  // The second run works on the files the first one left. Status 0 and no error line prove that
  // the correction was written to disk and that it needs no further one.
  Outcome second = run_piped(env(), {"ALL", "CHECK"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out,
            "LOGSHEET CHECKING IN PROGRESS\n"
            "AIRCRAFT N101AB  12/01/88 - 12/23/26\n"
            "STARTING/ENDING RECORD: 1 5\n"
            "AIRCRAFT N202CD  12/01/88 - 12/23/26\n"
            "LOGSHEET CHECKING COMPLETE\n");
}

// Each flight-log file of one demo aircraft cut inside its last record (for
// the logsheet file: 80 bytes into its last header), as a stop or a full
// disk leaves it: the first check corrects what it says it corrects, the
// second finds nothing, ends with 0 and changes no byte.
TEST_F(Batch, ACheckOfATornFlightLogFileSettlesInOneRun) {
  namespace lm = logmend;
  const std::filesystem::path demo = dir / "demo";
  ASSERT_EQ(test::run_piped(program_path("virn-demo-data"), env(), {demo.string()}).status, 0);
  struct Torn {
    const char* file;
    int length;
  };
  // The length beside each name is that file's record length, from which the place of the cut is
  // worked out.
  const Torn files[] = {{"N230BH.DAT", lm::logsheet::kLength}, {"N230BHX.DAT", lm::companion::kLength},
                        {"N230BH.PUR", lm::purpose::kLength}, {"N230BHD.DAT", lm::department::kLength},
                        {"N230BHA.DAT", lm::accumulation::kLength}};
  for (const Torn& t : files) {
    SCOPED_TRACE(t.file);
    TempDir folder;
    // Each case tears a fresh copy of the demo, so exactly one file is damaged and the corrections
    // of one case do not reach the next.
    std::filesystem::copy(demo, folder.path(), std::filesystem::copy_options::recursive);
    std::string bytes = folder.read(t.file);
    // This is the index of the last whole record, counted from 0. For the logsheet file the loop
    // below steps back from it to the last header, which relies on the file holding at least one.
    std::size_t last = bytes.size() / std::size_t(t.length) - 1;
    if (t.length == lm::logsheet::kLength) {
      while (!lm::is_header(bytes.substr(last * std::size_t(t.length), std::size_t(t.length)))) --last;
    }
    // All records before the chosen one stay whole, and it keeps half its length, at most 80
    // bytes. Ten records of 100 bytes, for example, have a last index of 9 and are cut to 950
    // bytes.
    bytes.resize(last * std::size_t(t.length) + std::min(80, t.length / 2));
    folder.write(t.file, bytes);
    auto e = env();
    e["VIRN_DRIVE_C"] = folder.path().string();
    const Outcome first = run_piped(e, {"ALL", "CHECK"});
    // Either status is accepted, because not every torn file has to lead to a reported correction.
    // What is fixed is that the message and the status agree, in both directions, as checked
    // below.
    ASSERT_TRUE(first.status == 0 || first.status == 1) << first.err;
    EXPECT_EQ(first.err, "");
    const bool corrected = first.out.find("FILES HAVE BEEN CORRECTED!") != std::string::npos;
    EXPECT_EQ(corrected, first.status == 1);
    const auto after_first = folder_files(folder.path());
    const Outcome second = run_piped(e, {"ALL", "CHECK"});
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("ERROR"), std::string::npos) << second.out;
    EXPECT_EQ(second.err, "");
    // The comparison goes through EXPECT_TRUE so that a failure prints this short message and not
    // the binary contents of the whole folder twice.
    EXPECT_TRUE(folder_files(folder.path()) == after_first) << "the second check changed a file";
  }
}

// The run log in the state folder: every batch run's lines under one header
// line (date, time, data folder, command words), its failures among them,
// each aircraft's lines after the line that names it and the period.
TEST_F(Batch, TheRunLogKeepsEveryRunUnderItsHeader) {
  namespace lm = logmend;
  const auto fixture = lm::test::make_fixture({lm::test::H("050105", 1), lm::test::L(), lm::test::L(),
                                               lm::test::H("050110", 1), lm::test::L()});
  data.write("N101AB.dat", fixture.logsheet);
  data.write("N101ABx.dat", fixture.companion);
  const Outcome first = run_piped(env(), {"ALL", "CHECK"});
  ASSERT_EQ(first.status, 1) << first.err;
  // Declared outside the block because the other station lives only inside it, while the outcome
  // is compared with the log afterwards.
  Outcome second;
  {
    // The second aircraft gets its files only now, so the first run passed it without findings and
    // the second has a file of it to run into.
    data.write("N202CD.dat", fixture.logsheet);
    OtherStation other(data.path().string(), "N202CD.DAT", 0x02);
    ASSERT_TRUE(other.started());
    second = run_piped(env(), {"ALL", "CHECK"});
  }
  const std::string log = read_file(dir / "state" / "virn" / "logmend.log");
  // The header lines, then each run's lines as it printed them.
  std::vector<std::string> headers;
  std::string body;
  std::size_t at = 0;
  // The log is taken apart line by line. Headers hold a clock time that cannot be predicted, so
  // they are collected for checks of their own and a bar marks their place in the body. The rest
  // can then be compared as one text: bar, first run, bar, second run.
  while (at < log.size()) {
    const std::size_t end = log.find('\n', at);
    const std::string l = log.substr(at, end - at);
    at = end + 1;
    if (l.rfind("--- ", 0) == 0) {
      headers.push_back(l);
      body += "|";
    } else {
      body += l + "\n";
    }
  }
  ASSERT_EQ(headers.size(), 2u) << log;
  const std::string prefix = "--- 2026-12-23 ";
  const std::string suffix = " " + data.path().string() + ": logmend ALL CHECK";
  for (const std::string& h : headers) {
    EXPECT_EQ(h.substr(0, prefix.size()), prefix) << h;
    // The time is the one part of a header not known beforehand, so only its width of 8 is
    // checked, between a fixed beginning and a fixed end.
    EXPECT_EQ(h.size(), prefix.size() + 8 + suffix.size()) << h;  // HH:MM:SS
    EXPECT_TRUE(h.ends_with(suffix)) << h;
  }
  EXPECT_EQ(first.out,
            "LOGSHEET CHECKING IN PROGRESS\n"
            "AIRCRAFT N101AB  12/01/88 - 12/23/26\n"
            "STARTING/ENDING RECORD: 1 4\n"
            "ERROR DETECTED AT RECORD: 3 1\n"
            "AIRCRAFT N202CD  12/01/88 - 12/23/26\n"
            "LOGSHEET CHECKING COMPLETE\n"
            "LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!\n");
  // The second run's failure comes in its place among the lines.
  const std::string skipped = "AIRCRAFT N202CD SKIPPED: ITS FILES ARE IN USE ELSEWHERE (N202CD.DAT)\n";
  EXPECT_EQ(second.err, skipped);
  std::string second_lines = second.out;
  // Standard output and standard error are captured apart, so their order has to be rebuilt. The
  // skipped aircraft is the last one on file, hence its line belongs directly before the closing
  // line.
  second_lines.insert(second_lines.find("LOGSHEET CHECKING COMPLETE"), skipped);
  EXPECT_EQ(body, "|" + first.out + "|" + second_lines);
}

// The real program, headless with a key script, on the demo folder: the
// check of N650BH's last month ends in the findings window (the script runs
// out there: the last screen is dumped), and the run log holds the lines.
TEST_F(Batch, TheFindingsWindowOfTheRealProgram) {
  const std::filesystem::path demo = dir / "demo";
  ASSERT_EQ(test::run_piped(program_path("virn-demo-data"), env(), {demo.string()}).status, 0);
  // The keys open the check from the menu and type the two dates of the period. None is left for
  // the findings window, so that window is what the dump shows.
  dir.write("keys.txt", "F4 DOWN ENTER \"12/01/26\" ENTER \"12/23/26\" ENTER\n");
  auto e = env();
  e["VIRN_DRIVE_C"] = demo.string();
  e["VIRN_DISPLAY"] = "headless";
  e["VIRN_KEYS"] = (dir / "keys.txt").string();
  e["VIRN_SCREEN_DUMP"] = (dir / "screen.txt").string();
  // Without command words the program starts with its menu, not as a batch run.
  const Outcome r = run_piped(e, {});
  EXPECT_EQ(r.status, 3) << r.err;  // the script ran out at the window
  const std::string screen = dir.read("screen.txt");
  for (const char* text : {" FINDINGS: 8 LINES ", "AIRCRAFT N650BH  12/01/26 - 12/23/26", "ERROR DETECTED AT RECORD: 380 1",
                           "LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!", "any other key: go on"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  const std::string log = read_file(dir / "state" / "virn" / "logmend.log");
  // A run from the menu has no command words to log, so its header carries the name of the menu
  // entry in parentheses. The period is the one typed by the script, not the one from 12/01/88
  // that batch runs take.
  EXPECT_NE(log.find(": logmend (Check Records for Errors)\nLOGSHEET CHECKING IN PROGRESS\n"
                     "AIRCRAFT N650BH  12/01/26 - 12/23/26\n"),
            std::string::npos)
      << log;
}

// A run the opener ends says so at the end of its lines in the log.
TEST_F(Batch, TheRunLogSaysWhyARunEndedEarly) {
  OtherStation other(data.path().string(), "AIRCRAFT.DAT", 0x12);  // read/write, deny all
  ASSERT_TRUE(other.started());
  // The aircraft file is needed for the whole run, so here the run ends, whereas a busy file of a
  // single aircraft only gets that aircraft skipped. Both give status 4.
  const Outcome r = run_piped(env(), {"ALL", "CHECK"});
  EXPECT_EQ(r.status, 4);
  const std::string log = read_file(dir / "state" / "virn" / "logmend.log");
  EXPECT_TRUE(log.ends_with("\nLOGSHEET CHECKING IN PROGRESS\nRUN ENDED: FILE ERROR 70 ON AIRCRAFT.DAT\n")) << log;
}

// Two stations' runs appending to one log at once: each run's block whole.
TEST_F(Batch, TwoRunsAppendToTheLogAtOnce) {
  // The runs have a data folder each but share the state folder in dir, and with it the log. The
  // folder path in the header then tells which block belongs to which run.
  TempDir other;
  std::filesystem::copy_file(data / "AIRCRAFT.DAT", other / "AIRCRAFT.DAT");
  auto env_on = [&](const TempDir& folder) {
    auto e = env();
    e["VIRN_DRIVE_C"] = folder.path().string();
    return e;
  };
  // Neither start waits for its program to end, so the two can overlap. Each writes to its own
  // text file, which gives the lines to look for in the log.
  const pid_t a = test::start_piped(program_path("logmend"), env_on(data), {"ALL", "CHECK"}, (dir / "a.txt").string());
  const pid_t b = test::start_piped(program_path("logmend"), env_on(other), {"ALL", "CHECK"}, (dir / "b.txt").string());
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int st = 0;
  ::waitpid(a, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  ::waitpid(b, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  const std::string log = read_file(dir / "state" / "virn" / "logmend.log");
  for (const TempDir* folder : {&data, &other}) {
    const std::string header = ": logmend ALL CHECK\n";
    // The end of the header and the complete output are searched for as one piece, so a single
    // line of the other run in between makes the search fail. The time before the folder path is
    // left out, and the order of the two blocks is left open.
    const std::string block = " " + folder->path().string() + header + read_file(dir / (folder == &data ? "a.txt" : "b.txt"));
    EXPECT_NE(log.find(block), std::string::npos) << log;
  }
}

// The closing lines are those of what ran: the structure check after the
// block-time walk, the calculation lines after a rebuild, which shows no
// progress in batch.
TEST_F(Batch, TheClosingLinesAreThoseOfWhatRan) {
  struct Case {
    std::vector<std::string> words;
    std::string ending;
  };
  const Case cases[] = {
      {{"ALL", "CHECK", "BLOCKID"}, "LOGSHEET CHECKING COMPLETE\nLOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!\n"},
      {{"ALL", "ACCUM"}, "Searching for Records from 881201 to 261223\nLOGSHEET CALCULATION CHECKING COMPLETE!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    // The files are written again for each case, because the check corrects them and the rebuild
    // should not start from what it left.
    const auto fixture = logmend::test::make_fixture({logmend::test::H("050105", 1), logmend::test::L(),
                                                      logmend::test::L(), logmend::test::H("050110", 1),
                                                      logmend::test::L()});
    data.write("N101AB.dat", fixture.logsheet);
    data.write("N101ABx.dat", fixture.companion);
    auto e = env();
    e["VIRN_LPT1"] = (dir / "lpt1.prn").string();
    // The month is that of the fixture's logsheets, January 2005. The run still reports the whole
    // period, 881201 to 261223.
    e["VIRN_ACCUM_MONTH"] = "0501";
    const Outcome r = run_piped(e, c.words);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
    EXPECT_TRUE(r.out.ends_with(c.ending)) << r.out;
    EXPECT_EQ(r.out.find("Processing Record"), std::string::npos);
  }
}

TEST_F(Batch, AllCalculatesThePassengerChargesAndPrintsTheLinesOfThoseItCannot) {
  namespace lm = logmend;
  lm::test::Header sheet{"050105", "00007", 2};
  data.write("N101AB.dat", lm::test::header_record(sheet) + lm::test::leg_record({{"P1", "P2"}, 100, 130}) +
                               lm::test::leg_record({{"P1"}, 100, 100, 100, 0, "", 2}));
  // The companion file runs record for record beside the logsheet file: one for the header and one
  // for each of the two legs. They start as zero bytes, so charges found in them later come from
  // the run.
  const std::string blank_companion(lm::companion::kLength, '\0');
  data.write("N101ABx.dat", blank_companion + blank_companion + blank_companion);
  // Both records match the logsheet by key and number. The second is for leg 2 and has an empty
  // basis, and leg 2 is the one the run names as having no charge; that line does not change the
  // status from 0.
  data.write("N101AB.PUR", lm::test::purpose_record({.key = "050105", .number = "00007",
                                                     .blocks = {{'N', "P1", "SALES"}, {'N', "P2", "SALES"}}}) +
                               lm::test::purpose_record({.key = "050105", .number = "00007", .leg = 2, .basis = "",
                                                         .blocks = {{'N', "P1", "SALES"}}}));
  data.write("PASSEN.DAT", lm::test::passenger_file({{"P1", "SALES", 'E'}, {"P2", "SALES", 'E'}}));
  Outcome r = run_piped(env(), {"ALL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nNO LEG CHARGE AT LOGSHEET DATE/LOGNUM//LEG: 01/05/05/00007/2\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // 1:30 block hours at 100 an hour, shared by two.
  const std::string companion = data.read("N101ABx.dat");
  // Record 0 belongs to the header, so the first leg is the second companion record. An hour and a
  // half at 100 is 150, and half of it is 75 for each passenger, held in two neighbouring fields
  // of four bytes.
  const std::string leg = companion.substr(lm::companion::kLength, lm::companion::kLength);
  EXPECT_FLOAT_EQ(lm::FCVS(leg.substr(96, 4)), 75);
  EXPECT_FLOAT_EQ(lm::FCVS(leg.substr(100, 4)), 75);
}

TEST_F(Batch, TheDemoFolderGetsChargesForEachMethodItUses) {
  namespace lm = logmend;
  const std::string folder = (dir / "demo").string();
  ASSERT_EQ(test::run_piped(program_path("virn-demo-data"), env(), {folder}).status, 0);
  auto e = env();
  e["VIRN_DRIVE_C"] = folder;
  Outcome r = run_piped(e, {"ALL"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Cuts a file into records of fixed length and drops an incomplete tail: 250 bytes at a length
  // of 100 give two records.
  const auto records = [&](const std::string& name, std::size_t length) {
    std::vector<std::string> out;
    const std::string bytes = read_file(std::filesystem::path(folder) / name);
    for (std::size_t at = 0; at + length <= bytes.size(); at += length) out.push_back(bytes.substr(at, length));
    return out;
  };
  // By registration: the aircraft's default method, and the authorizer's
  // trips of the demo.
  const std::map<std::string, std::string> methods = {
      {"N650BH", "SA"}, {"N940BH", "SA"}, {"N230BH", "GA"}, {"N81BH", "RA"}};
  // The first letter is the method for trips whose purpose record leaves it blank, the second one
  // that some trips name themselves. For N650BH a blank counts as S, and an A in the record stays
  // A.
  for (const auto& [reg, want] : methods) {
    SCOPED_TRACE(reg);
    const auto log = records(reg + ".DAT", lm::logsheet::kLength);
    const auto companion = records(reg + "X.DAT", lm::companion::kLength);
    const auto purposes = records(reg + ".PUR", lm::purpose::kLength);
    std::set<char> charged;
    long header = 0;
    // The same index is used in both files, so the walk stops at the end of the shorter one.
    for (std::size_t n = 0; n < log.size() && n < companion.size(); ++n) {
      if (lm::is_header(log[n])) {
        header = long(n);
        continue;
      }
      // The pointer counts purpose records from 1, hence the subtraction below. A leg whose
      // pointer is below 1 or past the end has no purpose record to read and is passed over.
      const int p = lm::field_int(log[n], lm::logsheet::kPurposePointer);
      if (p < 1 || std::size_t(p) > purposes.size()) continue;
      char m = lm::field_text(purposes[std::size_t(p - 1)], lm::purpose::kChargeMethod)[0];
      if (m == ' ') m = want[0];
      const int leg = int(long(n) - header);
      // Where the charge is found depends on the method. For A and R it is in the companion record
      // of the header, at the number of the leg, which is its distance from the header; for the
      // others it is the passenger charge in the leg's own companion record. Reading the wrong
      // place would make a charged leg look unpaid.
      const bool paid = m == 'A' || m == 'R'
                            ? lm::FCVS(lm::field_text(companion[std::size_t(header)], lm::companion::kLegCharges.at(leg))) > 0
                            : lm::FCVS(lm::field_text(companion[n], lm::companion::kPassengerCharges.at(1))) > 0;
      if (paid) charged.insert(m);
    }
    // The sets must be equal, so a method that charged nothing fails the test just as an
    // unexpected one does. The order of the two letters does not matter.
    EXPECT_EQ(charged, std::set<char>(want.begin(), want.end()));
  }
}

// One aircraft's file held by another station: that aircraft is skipped
// with a line that names it and the file, the aircraft after it are still
// worked on, and the run ends with 4.
TEST_F(Batch, AnAircraftWhoseFilesAreInUseElsewhereIsSkipped) {
  namespace lm = logmend;
  struct Case {
    std::vector<std::string> words;
    std::string busy;
  };
  const Case cases[] = {
      {{"ALL", "CHECK"}, "N101AB.DAT"},
      {{"ALL", "CHECK"}, "N101ABX.DAT"},
      {{"ALL"}, "N101AB.PUR"},
  };
  // An orphan leg in each: a check corrects it.
  const auto fixture = lm::test::make_fixture(
      {lm::test::H("050105", 1), lm::test::L(), lm::test::L(), lm::test::H("050106", 1), lm::test::L()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy);
    // Both aircraft get their files afresh in each round, since a check corrects those of the
    // second. The purpose file is empty but has to exist for the other station to hold it.
    for (const char* r : {"N101AB", "N202CD"}) {
      data.write(std::string(r) + ".dat", fixture.logsheet);
      data.write(std::string(r) + "x.dat", fixture.companion);
      data.write(std::string(r) + ".PUR", "");
    }
    OtherStation other(data.path().string(), c.busy, 0x02);
    ASSERT_TRUE(other.started());
    Outcome r = run_piped(env(), c.words);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "AIRCRAFT N101AB SKIPPED: ITS FILES ARE IN USE ELSEWHERE (" + c.busy + ")\n");
    EXPECT_NE(r.out.find("COMPLETE"), std::string::npos) << "the run went on: " << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    // The logsheet file must stay as it was even when the busy file is the companion or the
    // purpose file: a skipped aircraft is not half corrected.
    EXPECT_EQ(data.read("N101AB.dat"), fixture.logsheet);
    // Only the two check cases have two words. The plain ALL run is not asked to correct the
    // orphan leg.
    if (c.words.size() == 2) {
      EXPECT_NE(data.read("N202CD.dat"), fixture.logsheet) << "the aircraft after it was checked";
      EXPECT_NE(r.out.find("FILES HAVE BEEN CORRECTED!"), std::string::npos);
    }
  }
}

// The same words without a month are refused with status 2. With the month alone the run is
// accepted, so the costs setting may be left out.
TEST_F(Batch, AnAccumulationRunTakesItsMonthFromTheSetting) {
  auto e = env();
  e["VIRN_ACCUM_MONTH"] = "0501";
  Outcome r = run_piped(e, {"ALL", "DACCUM"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 51), "PLEASE STANDBY BY - CHECKING LOGSHEET CALCULATIONS\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 40), "LOGSHEET CALCULATION CHECKING COMPLETE!\n");
}


// The size of the folder's file with this extension (any case), -1 when
// there is none.
long long size_with_ext(const std::filesystem::path& folder, std::string_view ext) {
  // The folder is read while the program under test creates and renames files in it. With an error
  // code, a folder that cannot be opened gives an empty listing instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      const auto bytes = e.file_size(ec);
      // A file that vanishes between listing and measuring counts as present with size 0. Callers
      // rely on the difference: at least 0 means the file exists, above 0 that something has been
      // written to it.
      return ec ? 0 : static_cast<long long>(bytes);
    }
  }
  return -1;
}

bool has_rewrite_files(const std::filesystem::path& folder) {
  for (std::string_view ext : {".LMN", ".LMC", ".LMR", ".LMP", ".LMA"}) {
    if (size_with_ext(folder, ext) >= 0) return true;
  }
  return false;
}

TEST_F(Batch, ASigkillDuringALargeCheckLeavesTheOldPairOrTheNew) {
  // An orphan leg near the start: every record after it moves up, so the
  // whole pair is rewritten.
  using logmend::test::H;
  using logmend::test::L;
  std::vector<logmend::test::Rec> records = {H("900105", 1), L(), L()};
  // Each turn adds a header and its two legs to the first three records, which makes exactly 24000
  // after 7999 turns. The size gives the rewrite enough duration for a kill to land in it.
  for (int i = 0; records.size() < 24000; ++i) {
    const int year = 90 + (i / 600) % 37;  // 1990 .. 2026
    char key[8];
    // At i = 6000 the year is 100, written as 00, and the key becomes 000109. Six digits and the
    // terminator fit the buffer of 8.
    std::snprintf(key, sizeof key, "%02d%02d%02d", year % 100, 1 + (i / 50) % 12, 1 + i % 28);
    records.push_back(H(key, 2));
    records.push_back(L());
    records.push_back(L(i % 97 == 0 ? 9 : 1));
  }
  const auto old_pair = logmend::test::make_fixture(records);
  // Rejects from before the run are part of the state to keep, so a kill that loses or doubles
  // them shows up as a mix.
  const std::string old_rejects = "earlier rejects";
  auto put_old = [&](const TempDir& folder) {
    std::filesystem::copy_file(data / "AIRCRAFT.DAT", folder / "AIRCRAFT.DAT");
    folder.write("N101AB.dat", old_pair.logsheet);
    folder.write("N101ABx.dat", old_pair.companion);
    folder.write("N101AB.rej", old_rejects);
  };
  struct Pair {
    std::string logsheet, companion, rejects;
    bool operator==(const Pair&) const = default;
  };
  auto pair_in = [](const TempDir& folder) {
    return Pair{folder.read("N101AB.dat"), folder.read("N101ABx.dat"), folder.read("N101AB.rej")};
  };
  const Pair old_state{old_pair.logsheet, old_pair.companion, old_rejects};
  auto env_on = [&](const TempDir& folder) {
    auto e = env();
    e["VIRN_DRIVE_C"] = folder.path().string();
    return e;
  };

  // The corrected pair, from a run left to finish.
  TempDir whole;
  // An undisturbed run supplies the new state to compare with. The assertions after it make sure
  // that old and new differ and that a finished run leaves no working files; otherwise the rounds
  // below would prove nothing.
  put_old(whole);
  const Outcome finished = run_piped(env_on(whole), {"ALL", "CHECK"});
  ASSERT_EQ(finished.status, 1) << finished.err;
  const Pair new_state = pair_in(whole);
  ASSERT_NE(new_state.logsheet, old_state.logsheet);
  ASSERT_GT(new_state.rejects.size(), old_rejects.size());
  ASSERT_FALSE(has_rewrite_files(whole.path()));

  // Where the kill lands, and what the next start must then find.
  enum Expect { kOld, kEither, kNew };
  struct Moment {
    const char* what;
    std::function<bool(const TempDir&)> reached;
    Expect expect;  // when the kill came before the program ended
  };
  const long long half = static_cast<long long>(old_pair.logsheet.size() / 2);
  // Writing into a file keeps its inode, while putting another file in its place changes it. A
  // missing file gives 0, which differs from the old number too.
  auto inode_of = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  // The note is the turning point. Before it exists the next start must come back to the old
  // files; once it exists either state is allowed; after the logsheet file has been replaced only
  // the new state is right.
  const Moment moments[] = {
      {"the new logsheet file created", [](const TempDir& f) { return size_with_ext(f.path(), ".LMN") >= 0; }, kOld},
      {"the rejects written", [](const TempDir& f) { return size_with_ext(f.path(), ".LMR") > 0; }, kOld},
      {"half the new logsheet written",
       [half](const TempDir& f) { return size_with_ext(f.path(), ".LMN") >= half; }, kOld},
      {"the note created", [](const TempDir& f) { return size_with_ext(f.path(), ".LMP") >= 0; }, kEither},
      // Put in place: the companion may still be the old one on disk.
      {"the logsheet file replaced", {}, kNew},
  };
  int killed_in_rewrite = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    TempDir folder;
    put_old(folder);
    const ino_t old_logsheet = inode_of(folder / "N101AB.dat");
    // The last moment has no function in the table because it needs the inode of this round's own
    // file, known only after the old files were put down.
    auto reached = m.reached ? m.reached : [&](const TempDir& f) { return inode_of(f / "N101AB.dat") != old_logsheet; };
    const pid_t pid =
        test::start_piped(program_path("logmend"), env_on(folder), {"ALL", "CHECK"}, (dir / "out.txt").string());
    ASSERT_GT(pid, 0);
    int st = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool late = false;
    // The loop polls without a pause, to send the kill as soon as possible after the moment.
    // Asking for the child's end each time keeps it from waiting for a moment that a finished
    // program can no longer reach.
    while (!reached(folder)) {
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        late = true;
        break;
      }
    }
    // A child already collected by waitpid must not be signalled again, as its number may have
    // passed to another process. A late one is still killed here, before the assertion below
    // leaves the test.
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
    }
    ASSERT_FALSE(late) << "the check never got there";
    // The program can finish between the last poll and the signal. Then it did not die from the
    // kill, and the demand for the old pair does not apply.
    const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    // Under load the kill may land later than the moment that sent it: past
    // the commit note (or past the replacement) only "old or new" holds.
    const bool past_commit = size_with_ext(folder.path(), ".LMP") >= 0 ||
                             inode_of(folder / "N101AB.dat") != old_logsheet;
    if (killed && has_rewrite_files(folder.path())) ++killed_in_rewrite;

    // The next start clears what the kill left, before it shows the menu.
    const std::string keys = (dir / "exit.keys").string();
    dir.write("exit.keys", "F10\n");
    auto e = env_on(folder);
    e["VIRN_KEYS"] = keys;
    // Started without words, the program comes up with its menu, and the single key of the script
    // ends it.
    const Outcome next = run_piped(e, {});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(has_rewrite_files(folder.path()));
    const Pair after = pair_in(folder);
    EXPECT_TRUE(after == old_state || after == new_state) << "a mix of the old files and the new";
    if (killed && m.expect == kOld && !past_commit) {
      EXPECT_TRUE(after == old_state) << "the old pair";
    }
    // This holds without asking whether the kill landed, since a program that finished first has
    // put the new files in place as well.
    if (m.expect == kNew) {
      EXPECT_TRUE(after == new_state) << "the new pair";
    }
  }
  // Each round also passes when the program finishes before the kill. At least one kill must have
  // left working files behind, or the recovery was never exercised.
  EXPECT_GT(killed_in_rewrite, 0) << "no kill landed during a rewrite";
}

}  // namespace
}  // namespace virn::test

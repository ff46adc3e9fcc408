// The backup engine with diskettes in temporary folders and a user that
// answers without a screen: spanning, the same-diskette test, preparation,
// packing, the SKIPPED lines and archive requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "saverest/backup.h"
#include "saverest/directory_file.h"
#include "support/file_harness.h"
#include "support/other_station.h"
#include "virn/platform/diskette_tools.h"
#include "virn/platform/shelf.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;

// A user without a screen: records what is shown, answers through hooks.
class FakeUi : public BackupUi {
 public:
  // With no hook set the answer is abort, which makes the pass throw RestartRequested. A test that
  // expects no drive error therefore ends at once when one comes up, instead of retrying without
  // end.
  ErrorAnswer drive_error(const DriveError& error) override {
    errors.push_back(error);
    return on_error ? on_error(error) : ErrorAnswer::kAbort;
  }
  // Counts the call before asking the hook, so formats includes attempts whose drive query failed.
  // Without a hook it returns 0, which stands for a query that did not fail; no diskette is
  // changed here.
  int format_diskette(char drive) override {
    ++formats;
    return on_format ? on_format(drive) : 0;
  }
  // A call with an empty reason leaves no trace in refusals, so a test comparing that list sees
  // just the refusals that carried a text.
  void diskette_refused(std::string_view why) override {
    if (!why.empty()) refusals.emplace_back(why);
  }
  void status_open(const StatusHeading& heading) override { titles.push_back(heading.title); }
  void status_drive(const DriveReport& report) override {
    if (on_drive) on_drive(report);
  }
  // The figures are kept per file name in the order of the calls. A test that wants the free space
  // a file first met takes front(); for a split file that is the figure of the diskette holding
  // its first portion.
  void status_file(int64_t free_bytes, std::string_view name, int, int64_t) override {
    file_free[std::string(name)].push_back(free_bytes);
  }
  // The line is stored before the hook runs. A hook may thus change the disk at a known point of
  // the pass, such as removing a file that the search has found but that has not had its turn.
  void status_log(std::string_view line) override {
    log.emplace_back(line);
    if (on_log) on_log(log.back());
  }
  void progress_line(std::string_view text) override { progress.emplace_back(text); }
  // The prompt is recorded before the hook answers, so prompts also holds those answered with
  // abandon, F1 or F3, and a repeated prompt appears once for each time it was shown.
  PromptKey diskette_prompt(const DiskettePrompt& prompt) override {
    prompts.push_back(prompt);
    return on_prompt ? on_prompt(prompt) : PromptKey::kGoOn;
  }
  // Consent is the default: a test that must not see an erase question has to check that questions
  // is empty, because the run goes on either way.
  bool confirm_erase(const EraseQuestion& question) override {
    questions.push_back(question.text);
    return on_erase ? on_erase(question) : true;
  }

  // A hook left unset tests as false and its method falls back to the default answer. Hooks set by
  // a test stay in force for later runs in the same test until they are replaced.
  std::function<ErrorAnswer(const DriveError&)> on_error;
  std::function<int(char)> on_format;  // the format's failed drive query, or 0
  std::function<PromptKey(const DiskettePrompt&)> on_prompt;
  std::function<bool(const EraseQuestion&)> on_erase;
  std::function<void(const std::string&)> on_log;
  std::function<void(const DriveReport&)> on_drive;
  std::vector<DriveError> errors;
  std::vector<DiskettePrompt> prompts;
  std::vector<std::string> questions, log, progress, titles, refusals;
  std::map<std::string, std::vector<int64_t>> file_free;
  int formats = 0;
};

// Repeatable filler: the same length and seed give the same bytes, and the bytes vary, so portions
// joined in the wrong order or with a gap do not compare equal. With seed 0 the first state is
// 12345, and 12345 >> 16 gives a first byte of 0.
std::string pattern_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    // The state is unsigned, so the product wraps modulo 2^32 by definition; a signed state would
    // overflow with undefined behaviour.
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state. The low bits of such a generator repeat after very few
    // steps (the lowest one merely alternates) and would make the data too regular.
    s[i] = char(seed >> 16);
  }
  return s;
}

// Common ground of the backup tests: drive A on the harness, folders that play the diskettes, and
// settings whose drive query can be made to give other figures than the real ones. GoogleTest
// builds a new object for each test, so the hooks, counters and folders of one test do not reach
// the next.
class Backup_ : public ::testing::Test {
 protected:
  Backup_() {
    h.drives.mount_diskette('A');
    settings.data_folder = "C:\\";
    settings.module_labels = {"Shared Data", "Flight Log Recordkeeping", "Scheduling"};
    // The query is the real one with its free bytes adjusted afterwards. Only a report with status
    // 0 is touched, so an empty or unformatted drive still fails as it would without the fixture.
    // The lambda reads the members when called, so a test may change them in the middle of a run.
    settings.drive_query = [this](Runtime& rt, std::string_view drive) {
      DriveReport r = drive_information(rt, drive);
      // The test for an empty string comes first because drive[0] is read next.
      if (r.status == 0 && !drive.empty() && (drive[0] == 'A' || drive[0] == 'a')) {
        const std::string folder = h.drives.folder('A');
        // The figure is looked up by the folder now in the drive, so it goes with the diskette and
        // not with the drive letter. It stays the same however much has been written to that
        // diskette.
        if (auto f = reported_free.find(folder); f != reported_free.end()) r.free_bytes = f->second;
        r.free_bytes += overstated;
      }
      // Zero is a valid figure here, meaning a full data drive; a negative data_free leaves the
      // real one. The comparison is with the whole string, so only the forms "C:" and "B:" are
      // affected.
      if (r.status == 0 && (drive == "C:" || drive == "B:") && data_free >= 0) r.free_bytes = data_free;
      return r;
    };
    // The user puts a new blank diskette in for every prompt but the last.
    ui.on_prompt = [this](const DiskettePrompt& p) {
      // At the complete prompt nothing is inserted: an extra folder would enter diskettes, and the
      // tests that count the diskettes of a set or look at the last one would be wrong.
      if (p.form != PromptForm::kComplete) insert(new_diskette());
      return PromptKey::kGoOn;
    };
  }

  // Creates and formats a folder and appends it to diskettes, but does not put it in the drive;
  // insert does that. Where a test neither clears nor edits the list, diskettes[i] is the diskette
  // created as number i + 1.
  std::string new_diskette(const DisketteGeometry& g = DisketteGeometry::ss_160k()) {
    // The folder's number comes from made, which keeps rising when a test clears diskettes, so a
    // later round cannot be handed an old folder with files in it.
    const std::string folder = (shelf / ("D" + std::to_string(++made))).string();
    // An EXPECT, since the fatal ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(format_diskette(folder, g));
    diskettes.push_back(folder);
    return folder;
  }
  void insert(const std::string& folder) { h.drives.insert('A', folder); }

  // Starts a new pass on each call. A test about what one pass remembers from module to module
  // must build its own BackupPass and call backup_module on it repeatedly.
  BackupResult run(const BackupModule& module) {
    BackupPass pass(h.rt, ui, settings);
    return pass.backup_module(module);
  }
  // Only number 1 gets the label "Shared Data"; any other number, 2 and 7 included, is labelled
  // "Scheduling". Tests that compare prompt texts depend on this.
  BackupModule module(std::vector<BackupPattern> patterns, int number = 1) {
    return {number, number == 1 ? "Shared Data" : "Scheduling", std::move(patterns)};
  }

  DirectoryListing listing(const std::string& folder) {
    DirectoryListing l = parse_directory(test::read_file(fs::path(folder) / "VVIRN" / "VIRNDIR.SYS"));
    return l;
  }
  std::string on_disk(const std::string& folder, const std::string& name) {
    return test::read_file(fs::path(folder) / "VVIRN" / name);
  }
  // The portions of `name` over the diskettes used, in order, and their statuses.
  std::string joined(const std::string& name, std::string* statuses) {
    // Portions are joined in the order of the list diskettes, not by their disk numbers, so a
    // diskette that dropped out of the set has to be erased from the list first. Statuses are
    // appended to what the caller passes in: two calls on one string give, for instance, "BEBE".
    std::string bytes;
    for (const std::string& d : diskettes) {
      // A diskette that was created but never prepared has no directory yet and adds nothing.
      if (!fs::exists(fs::path(d) / "VVIRN" / "VIRNDIR.SYS")) continue;
      for (const DirectoryEntry& e : listing(d).entries) {
        if (e.file_name != name) continue;
        *statuses += e.portion;
        bytes += on_disk(d, name);
      }
    }
    return bytes;
  }

  // Declared ahead of the settings and the hooks, so it is destroyed after them; those hold
  // lambdas that refer to it.
  test::FileHarness h;
  test::TempDir shelf;
  FakeUi ui;
  BackupSettings settings;
  std::map<std::string, int64_t> reported_free;  // a diskette's free bytes as the fake drive says
  // Added to the figure for drive A, on top of an entry in reported_free if there is one.
  int64_t overstated = 0;
  // Free bytes to report for the data drive; negative means the real figure.
  int64_t data_free = -1;
  std::vector<std::string> diskettes;
  // The number of diskettes created in this test. A prompt hook reads it after new_diskette, when
  // the new one is already counted.
  int made = 0;
};

// --- spanning ------------------------------------------------------------------------

// On the shelf, as a user works: the state file is read again only when it
// changed, so a backup reads it a few times (at its first look, after each
// diskette change) however many files it copies.
TEST_F(Backup_, OnTheShelfTheStateIsReadAsOftenForFortyFilesAsForThree) {
  std::map<int, int> reads;
  for (const int files : {3, 40}) {
    const fs::path folder = shelf.path() / ("SHELF" + std::to_string(files));
    // Held by a shared pointer that the test keeps as well, so that reads() can be asked after the
    // run. The platform's diskettes folder is set to the same place, which lets disk_tool and the
    // mounted drive work on one shelf.
    auto on_shelf = std::make_shared<const Shelf>(folder.string());
    h.platform.diskettes = folder.string();
    h.drives.use_shelf(on_shelf);
    ui.on_prompt = [&](const DiskettePrompt& p) {
      if (p.form != PromptForm::kComplete) {
        // Puts the next diskette in through the tool, as a user at the shelf does, instead of the
        // fixture's insert.
        EXPECT_EQ(disk_tool(h.platform, {"A:", "next"}).status, 0);
      }
      return PromptKey::kGoOn;
    };
    std::vector<BackupPattern> patterns;
    for (int n = 0; n < files; ++n) {
      // The file count is part of the name, and each pattern is a full name. The three files of
      // the first round, still in the data folder, are thus not copied again in the second.
      const std::string name = "F" + std::to_string(files) + "_" + std::to_string(n) + ".DAT";
      h.write(name, pattern_bytes(700, unsigned(n)));
      patterns.push_back({"", name});
    }
    const BackupResult r = run(module(patterns));
    ASSERT_EQ(r.outcome, BackupOutcome::kComplete);
    ASSERT_EQ(r.not_backed_up, 0);
    reads[files] = on_shelf->reads();
  }
  // Equality is the real check: a read per file would give 40 against 3 in a difference of 37,
  // while the limit below only keeps both rounds small.
  EXPECT_EQ(reads[40], reads[3]);
  EXPECT_LE(reads[40], 2) << "the first look, then one after the diskette went in";
}

TEST_F(Backup_, WholeUnderTheReserveSplitOneByteMore) {
  struct Case {
    int64_t free;
    int64_t size;
    std::string statuses;
    int64_t first_portion;
  } cases[] = {
      {50'000, 50'000 - 1024, " ", 50'000 - 1024},
      {50'000, 50'000 - 1023, "BE", 50'000 - 1024},
      {60'000, 100'000, "BE", 58'976},
      {512, 3000, "BE", 0},
      {1024, 3000, "BE", 0},
  };
  // The pass keeps 1024 bytes of the reported space back. With 50,000 free, a file of 48,976 bytes
  // goes whole; one of 48,977 is split into 48,976 and 1. With 60,000 free, 100,000 bytes become
  // 58,976 and 41,024. With 512 or 1024 free nothing is left to fill, and the first portion is an
  // empty file marked B.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    // Makes diskettes[0] the first diskette of this round; the checks below rely on that index.
    diskettes.clear();
    h.write("BIG.DAT", pattern_bytes(std::size_t(c.size), unsigned(c.size)));
    ui.on_prompt = [&](const DiskettePrompt& p) {
      if (p.form == PromptForm::kFirst) {
        const std::string d = new_diskette();
        // Only the first diskette gets the lowered figure. The second reports its real space, so
        // the rest of the file fits there.
        reported_free[d] = c.free;
        insert(d);
      } else if (p.form == PromptForm::kDiskFull) {
        insert(new_diskette());
      }
      return PromptKey::kGoOn;
    };
    const BackupResult r = run(module({{"", "BIG.DAT"}}));
    EXPECT_EQ(r.outcome, BackupOutcome::kComplete);
    EXPECT_EQ(r.not_backed_up, 0);
    std::string statuses;
    EXPECT_EQ(joined("BIG.DAT", &statuses), h.read("BIG.DAT"));
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(int64_t(on_disk(diskettes[0], "BIG.DAT").size()), c.first_portion);
    if (c.statuses.size() > 1) {
      const auto second = listing(diskettes[1]);
      ASSERT_EQ(second.entries.size(), 1u);
      // The three heading records come first, so the first entry of a directory is record 4.
      EXPECT_EQ(second.entries[0].record, 4);
      EXPECT_EQ(second.entries[0].disk, 2);
      // The size recorded with a portion is that of the whole file, not of the bytes on this
      // diskette.
      EXPECT_EQ(second.entries[0].size, c.size);
    }
  }
}

TEST_F(Backup_, ThreeDiskettesGiveBCEWithTheirNumbers) {
  h.write("A.DAT", "first");
  h.write("LONG.DAT", pattern_bytes(70'000, 7));
  h.write("Z.DAT", "last");
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kComplete) return PromptKey::kGoOn;
    const std::string d = new_diskette();
    // new_diskette has already raised made, so this covers diskettes 1 and 2. Each takes at most
    // 30,000 - 1024 = 28,976 bytes of a file, two make 57,952, and the remaining 12,048 of the
    // 70,000 need a third.
    if (made <= 2) reported_free[d] = 30'000;
    insert(d);
    return PromptKey::kGoOn;
  };
  const BackupResult r = run(module({{"", "*.DAT"}}));
  ASSERT_EQ(r.outcome, BackupOutcome::kComplete);
  EXPECT_EQ(r.backed_up, 3);
  ASSERT_EQ(diskettes.size(), 3u);
  std::string statuses;
  EXPECT_EQ(joined("LONG.DAT", &statuses), h.read("LONG.DAT"));
  EXPECT_EQ(statuses, "BCE");
  EXPECT_EQ(on_disk(diskettes[1], "LONG.DAT").size(), 30'000u - 1024);
  // The index i belongs to diskette number i + 1. A continued file must be the first entry of the
  // diskette it continues on.
  for (int i = 1; i <= 2; ++i) {
    const auto l = listing(diskettes[std::size_t(i)]);
    ASSERT_FALSE(l.entries.empty());
    EXPECT_EQ(l.entries[0].file_name, "LONG.DAT");
    EXPECT_EQ(l.entries[0].record, 4);
    EXPECT_EQ(l.entries[0].disk, i + 1);
  }
  // The file after the split one follows on the same diskette, behind the E portion.
  EXPECT_EQ(listing(diskettes[2]).entries.back().file_name, "Z.DAT");
  // The disk-full prompts asked to label diskettes 1 and 2, the complete one 3.
  std::vector<std::string> labels;
  for (const auto& p : ui.prompts)
    if (p.form != PromptForm::kFirst) labels.push_back(p.lines[1]);
  EXPECT_EQ(labels, (std::vector<std::string>{"REMOVE DISK AND LABEL as # 1 OF Shared Data",
                                              "REMOVE DISK AND LABEL as # 2 OF Shared Data",
                                              "REMOVE DISK AND LABEL as # 3 OF Shared Data"}));
  EXPECT_EQ(ui.prompts.front().lines,
            (std::vector<std::string>{"BACKING UP: Shared Data", "INSERT A DISK IN DRIVE A"}));
  EXPECT_EQ(ui.prompts.back().lines, (std::vector<std::string>{"....Backup COMPLETE....",
                                                               "REMOVE DISK AND LABEL as # 3 OF Shared Data", "",
                                                               "Press any key to continue...."}));
  EXPECT_EQ(ui.prompts.back().key_line, "Press any key to Continue...");
  EXPECT_EQ(ui.progress, (std::vector<std::string>{"PLEASE STANDBY BACKING UP Shared Data DATABASE",
                                                   "Press any key to Continue..."}));
  EXPECT_EQ(ui.titles, (std::vector<std::string>{"Backup Status"}));
}

TEST_F(Backup_, ADriveThatOverstatesItsFreeSpaceStillGivesAJoinableSet) {
  h.write("ONE.DAT", pattern_bytes(120'000, 1));
  h.write("TWO.DAT", pattern_bytes(300'000, 2));
  h.write("TRE.DAT", pattern_bytes(20'000, 3));
  // Each report for drive A claims 90,000 bytes more than there are. The pass plans its portions
  // by that figure and meets the disk-full error in the middle of a write; what was written by
  // then must become the portion, with the rest on the next diskette.
  overstated = 90'000;
  const BackupResult r = run(module({{"", "*.DAT"}}));
  ASSERT_EQ(r.outcome, BackupOutcome::kComplete);
  EXPECT_EQ(r.not_backed_up, 0);
  for (const char* name : {"ONE.DAT", "TWO.DAT", "TRE.DAT"}) {
    std::string statuses;
    EXPECT_EQ(joined(name, &statuses), h.read(name)) << name;
    // A blank status means the file is whole on one diskette; a split one has to open with B and
    // close with E, with any C portions between.
    EXPECT_TRUE(statuses == " " || (statuses.front() == 'B' && statuses.back() == 'E')) << statuses;
  }
  // The platform's disk full cut the first split portion short of the figure.
  const int64_t claimed = ui.file_free.at("TWO.DAT").front() - 1024;
  // Strictly less: equal sizes would mean that the write never met the real end of the diskette,
  // and the test would prove nothing.
  EXPECT_LT(int64_t(on_disk(diskettes[0], "TWO.DAT").size()), claimed);
  // Every diskette but the last ends with a file continuing on the next.
  for (std::size_t i = 0; i + 1 < diskettes.size(); ++i) {
    const auto l = listing(diskettes[i]);
    ASSERT_FALSE(l.entries.empty());
    EXPECT_TRUE(l.entries.back().portion == 'B' || l.entries.back().portion == 'C');
    // The directory consists of 80-byte records, so a remainder would show a record cut off by the
    // full diskette. For an unsigned value "at most 0" means exactly 0.
    EXPECT_LE(fs::file_size(fs::path(diskettes[i]) / "VVIRN" / "VIRNDIR.SYS") % 80, 0u);
  }
}

TEST_F(Backup_, TwoDiskettesOfOneModuleByteForByte) {
  // The stamps are packed the DOS way: years since 1980 above bit 9, the month above bit 5, then
  // the day; hours above bit 11, minutes above bit 5, then two-second units. So (8 << 11) | (5 <<
  // 5) is 08:05:00.
  struct File {
    std::string name;
    std::size_t size;
    uint16_t date, time;
  } files[] = {{"A.DAT", 1000, uint16_t((10 << 9) | (3 << 5) | 7), uint16_t((8 << 11) | (5 << 5))},
               {"B.DAT", 2'000'000, uint16_t((25 << 9) | (11 << 5) | 30), uint16_t((23 << 11) | (59 << 5))},
               {"C.DAT", 77, uint16_t((46 << 9) | (12 << 5) | 1), uint16_t((0 << 11) | (1 << 5))}};
  for (const File& f : files) {
    h.write(f.name, pattern_bytes(f.size, unsigned(f.size)));
    int handle = -1;
    // The stamp is set after the contents are written, since writing would renew it, and the
    // handle is closed again so that the backup does not find the file open.
    ASSERT_EQ(h.dos->open("C:\\" + f.name, open_mode::kReadWrite, &handle), 0);
    ASSERT_EQ(h.dos->set_stamp(handle, f.date, f.time), 0);
    h.dos->close(handle);
  }
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form != PromptForm::kComplete) insert(new_diskette(DisketteGeometry::hd_1440k()));
    return PromptKey::kGoOn;
  };
  ASSERT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kComplete);
  ASSERT_EQ(diskettes.size(), 2u);
  // With 1 cluster for VIRNDIR.SYS, 2 for the 1000 bytes of A.DAT and 1 for the folder, 1,457,664
  // - 2048 = 1,455,616 bytes are free. B.DAT's first portion is then 1,454,592 bytes, and 545,408
  // go to diskette 2.
  const int64_t free_at_b = ui.file_free.at("B.DAT").front();
  // 1.44M less VIRNDIR.SYS, A.DAT and the folder VVIRN, by whole clusters.
  EXPECT_EQ(free_at_b, 1'457'664 - 512 * (1 + 2 + 1));
  const std::size_t first = std::size_t(free_at_b - 1024);
  // Builds the directory record the pass should have written. The backup stamp is a constant, so
  // the comparison holds only while the harness clock gives exactly that time.
  auto record = [&](const File& f, int disk, char portion) {
    DirectoryEntry e;
    e.file_name = f.name;
    e.set_source_stamp(f.date, f.time);
    e.set_backup_stamp(uint16_t((46 << 9) | (12 << 5) | 23), uint16_t((10 << 11) | (30 << 5)));
    e.disk = disk;
    e.portion = portion;
    e.size = int64_t(f.size);
    e.module = 1;
    return *entry_record(e);
  };
  const std::string headings = heading_record(1) + heading_record(2) + heading_record(3);
  // B.DAT has a record on both diskettes, with the same stamps and full size; only the disk number
  // and the status differ.
  EXPECT_EQ(on_disk(diskettes[0], "VIRNDIR.SYS"), headings + record(files[0], 1, ' ') + record(files[1], 1, 'B'));
  EXPECT_EQ(on_disk(diskettes[1], "VIRNDIR.SYS"), headings + record(files[1], 2, 'E') + record(files[2], 2, ' '));
  EXPECT_EQ(on_disk(diskettes[0], "B.DAT").size(), first);
  EXPECT_EQ(on_disk(diskettes[0], "B.DAT") + on_disk(diskettes[1], "B.DAT"), h.read("B.DAT"));
  EXPECT_EQ(on_disk(diskettes[1], "C.DAT"), h.read("C.DAT"));
}

// --- the same diskette after DISK FULL ---------------------------------------------------

TEST_F(Backup_, AFilledOrEarlierDisketteOfThePassIsRefused) {
  // 400,000 bytes need three 160K diskettes, as two hold less than 327,680. That gives the two
  // disk changes in which the wrong diskette is offered.
  h.write("LONG.DAT", pattern_bytes(400'000, 9));
  int full_prompts = 0;
  std::string kept_directory, kept_portion;
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kFirst) {
      insert(new_diskette());
    } else if (p.form == PromptForm::kDiskFull) {
      ++full_prompts;
      if (full_prompts == 1) {  // keeps the diskette just filled
        kept_directory = on_disk(diskettes[0], "VIRNDIR.SYS");
        kept_portion = on_disk(diskettes[0], "LONG.DAT");
      } else if (full_prompts == 2) {
        // The second prompt is the first refusal coming back. The diskette left in the drive must
        // still hold what it held when it filled up.
        EXPECT_EQ(on_disk(diskettes[0], "VIRNDIR.SYS"), kept_directory);
        EXPECT_EQ(on_disk(diskettes[0], "LONG.DAT"), kept_portion);
        insert(new_diskette());
      } else if (full_prompts == 3) {  // diskette 3 wanted: puts diskette 1 back
        insert(diskettes[0]);
      } else {
        EXPECT_EQ(on_disk(diskettes[0], "VIRNDIR.SYS"), kept_directory);
        insert(new_diskette());
      }
    }
    return PromptKey::kGoOn;
  };
  ASSERT_EQ(run(module({{"", "LONG.DAT"}})).outcome, BackupOutcome::kComplete);
  // Two prompts for the real changes and one more for each refused diskette.
  EXPECT_EQ(full_prompts, 4);
  EXPECT_EQ(ui.questions.size(), 0u);  // nothing was ever offered for erasing
  // Each refusal said why before the prompt came again.
  EXPECT_EQ(ui.refusals, std::vector<std::string>(2, "This diskette already holds part of this backup...insert another one"));
  std::string statuses;
  EXPECT_EQ(joined("LONG.DAT", &statuses), h.read("LONG.DAT"));
  EXPECT_EQ(statuses, "BCE");
}

TEST_F(Backup_, ADisketteOfTheSetPutInWhileTheErrorWindowWaitsIsRefused) {
  // 250,000 bytes take two 160K diskettes, so without the mistake there would be one disk-full
  // prompt; the second one counted below is the refusal.
  h.write("LONG.DAT", pattern_bytes(250'000, 13));
  int full = 0;
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kFirst) insert(new_diskette());
    // The counter rises in the first condition alone, and only for a disk-full prompt, since &&
    // stops before it otherwise. The else branch tests the form again without counting.
    if (p.form == PromptForm::kDiskFull && ++full == 1) h.drives.eject('A');
    else if (p.form == PromptForm::kDiskFull) insert(new_diskette());
    return PromptKey::kGoOn;
  };
  ui.on_error = [&](const DriveError&) {
    insert(diskettes[0]);  // "Disk Drive Not Ready": the user puts diskette 1 back
    // Retry finds a ready drive, but with a diskette of the set in it. The same-diskette test has
    // to run after the error window as well, or the first portion would be erased.
    return ErrorAnswer::kRetry;
  };
  ASSERT_EQ(run(module({{"", "LONG.DAT"}})).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(full, 2);
  std::string statuses;
  EXPECT_EQ(joined("LONG.DAT", &statuses), h.read("LONG.DAT"));
  EXPECT_EQ(statuses, "BE");
}

TEST_F(Backup_, TheAllEntryRefusesEveryDisketteOfItsPass) {
  h.write("ONE.DAT", pattern_bytes(200'000, 21));
  h.write("TWO.SCH", pattern_bytes(200'000, 22));
  int full = 0;
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kFirst) insert(new_diskette());
    // Disk-full prompts are numbered through both modules: 1 belongs to the first module, 2 to the
    // second, and 3 is the second one repeated after the refusal.
    if (p.form == PromptForm::kDiskFull && ++full == 2) {
      insert(diskettes[0]);  // module 1's first diskette, at module 3's disk full
    } else if (p.form == PromptForm::kDiskFull) {
      insert(new_diskette());
    }
    return PromptKey::kGoOn;
  };
  // One pass serves both modules, because what is tested is that it still knows the first module's
  // diskettes during the second.
  BackupPass pass(h.rt, ui, settings);
  ASSERT_EQ(pass.backup_module(module({{"", "*.DAT"}}, 1)).outcome, BackupOutcome::kComplete);
  const std::string first_directory = on_disk(diskettes[0], "VIRNDIR.SYS");
  ASSERT_EQ(pass.backup_module(module({{"", "*.SCH"}}, 3)).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(full, 3);  // the put-back diskette was refused and asked for again
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(on_disk(diskettes[0], "VIRNDIR.SYS"), first_directory);
  std::string statuses;
  EXPECT_EQ(joined("ONE.DAT", &statuses), h.read("ONE.DAT"));
  EXPECT_EQ(joined("TWO.SCH", &statuses), h.read("TWO.SCH"));
  // The string was not cleared between the two calls, so it shows both files, each split in two.
  EXPECT_EQ(statuses, "BEBE");
}

// --- preparation ------------------------------------------------------------------------

class Preparation : public Backup_ {
 protected:
  // A diskette holding a backup of `db` and a stray file in its root.
  std::string used_diskette(int db) {
    // The directory must be one the engine can read, with a module number in its entry, because
    // the erase question names the module found there.
    const std::string d = new_diskette();
    fs::create_directories(fs::path(d) / "VVIRN");
    DirectoryEntry e;
    e.file_name = "OLD.DAT";
    e.disk = 1;
    e.size = 3;
    e.module = db;
    test::write_file(fs::path(d) / "VVIRN" / "VIRNDIR.SYS",
                     heading_record(1) + heading_record(2) + heading_record(3) + *entry_record(e));
    test::write_file(fs::path(d) / "VVIRN" / "OLD.DAT", "old");
    test::write_file(fs::path(d) / "ROOT.TXT", "root");
    return d;
  }
};

TEST_F(Preparation, WhatIsAskedBeforeADisketteIsErased) {
  h.write("A.DAT", "data");
  // Another module's backup and foreign files need consent; an earlier backup of the same module
  // and a blank diskette do not. Where a question is due it appears twice, since the first answer
  // is no.
  struct Case {
    int db;  // 0: foreign files, -1: blank diskette
    std::vector<std::string> questions;
  } cases[] = {
      {3, {"Scheduling will be erased...Continue (Y/N)?", "Scheduling will be erased...Continue (Y/N)?"}},
      {1, {}},
      {0, {"Non VIRN Files on Disk in Drive A will be erased...Continue (Y/N)?",
           "Non VIRN Files on Disk in Drive A will be erased...Continue (Y/N)?"}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    ui.questions.clear();
    ui.prompts.clear();
    std::string d;
    if (c.db < 0) {
      d = new_diskette();
    } else if (c.db == 0) {
      d = new_diskette();
      test::write_file(fs::path(d) / "LETTER.DOC", "foreign");
    } else {
      d = used_diskette(c.db);
    }
    insert(d);
    int answers = 0;
    ui.on_erase = [&](const EraseQuestion&) { return ++answers > 1; };  // "N", then "Y"
    // Replaces the fixture's hook, which would put a new blank diskette over the prepared one.
    ui.on_prompt = [](const DiskettePrompt&) { return PromptKey::kGoOn; };
    ASSERT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kComplete);
    EXPECT_EQ(ui.questions, c.questions);
    // "N" repeated the first prompt.
    EXPECT_EQ(ui.prompts.size(), c.questions.empty() ? 2u : 3u);
    // Preparing a diskette clears its root as well as VVIRN, so none of these may be left,
    // whichever kind it was.
    EXPECT_FALSE(fs::exists(fs::path(d) / "ROOT.TXT"));
    EXPECT_FALSE(fs::exists(fs::path(d) / "LETTER.DOC"));
    EXPECT_FALSE(fs::exists(fs::path(d) / "VVIRN" / "OLD.DAT"));
    EXPECT_EQ(on_disk(d, "A.DAT"), "data");
    const auto l = listing(d);
    EXPECT_FALSE(l.old_format);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].file_name, "A.DAT");
  }
}

TEST_F(Preparation, AFixedDiskKeepsItsRootAndTheDataFolder) {
  test::TempDir d_drive;
  d_drive.write("KEEP.TXT", "mine");
  fs::create_directories(d_drive.path() / "VVIRN");
  d_drive.write("VVIRN/STALE.DAT", "stale");
  h.drives.mount_fixed('D', d_drive.path().string());
  h.write("A.DAT", "data");
  settings.drive = 'D';
  ui.on_prompt = [](const DiskettePrompt&) { return PromptKey::kGoOn; };
  // On a fixed disk a no ends the run with kDriveRefused; there is no other disk to ask for, so
  // the prompt does not come again as it does for a diskette.
  ui.on_erase = [](const EraseQuestion&) { return false; };
  EXPECT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kDriveRefused);
  EXPECT_EQ(ui.questions,
            (std::vector<std::string>{"WARNING!  All files on your hard drive will be erased...Continue (Y/N)?"}));
  EXPECT_TRUE(fs::exists(d_drive.path() / "VVIRN" / "STALE.DAT"));

  ui.on_erase = [](const EraseQuestion&) { return true; };
  EXPECT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kComplete);
  // Unlike on a diskette, only the folder VVIRN is emptied, whatever the wording of the question.
  EXPECT_EQ(d_drive.read("KEEP.TXT"), "mine");
  EXPECT_FALSE(fs::exists(d_drive.path() / "VVIRN" / "STALE.DAT"));
  EXPECT_EQ(d_drive.read("VVIRN/A.DAT"), "data");

  // A data folder that is \\VVIRN of the backup drive is never emptied.
  fs::create_directories(h.dir / "VVIRN");
  // Data folder and backup folder are now one place. Preparing the drive would delete the very
  // files to be backed up, so the run has to stop before it asks; on_erase would still say yes
  // here.
  h.write("VVIRN/MINE.DAT", "mine");
  settings.data_folder = "C:\\VVIRN\\";
  settings.drive = 'C';
  ui.questions.clear();
  EXPECT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kDriveRefused);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(h.read("VVIRN/MINE.DAT"), "mine");
  // Clears the way for the last part, where C: is a valid target again and VVIRN must hold just
  // what that run writes.
  fs::remove_all(h.dir / "VVIRN");
  settings.data_folder = "C:\\";

  // To C:, the data folder's own drive: its files stay as they were.
  h.write("B.DAT", "more");
  settings.drive = 'C';
  EXPECT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(h.read("A.DAT"), "data");
  EXPECT_EQ(h.read("B.DAT"), "more");
  EXPECT_EQ(h.read("VVIRN/A.DAT"), "data");
  EXPECT_EQ(h.read("VVIRN/B.DAT"), "more");
}

// --- packing ----------------------------------------------------------------------------

TEST_F(Backup_, PackedFilesOpenWithGunzip) {
  const std::string text(40'000, 'x');
  h.write("TEXT.DAT", text);
  // A bystander in the data folder: packing must leave this file as it is.
  h.write("X.CMX", "user's file");
  settings.packer_present = true;
  settings.pack_switch = true;
  ASSERT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kComplete);
  ASSERT_GE(ui.log.size(), 3u);
  EXPECT_EQ(ui.log[0], "PACKING TEXT.DAT");
  EXPECT_EQ(ui.log[1], "   REDUCED BY  99 PERCENT");
  EXPECT_EQ(ui.log[2], "BACKING UP: TEXT.DAT");
  const auto l = listing(diskettes[0]);
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_TRUE(l.entries[0].packed);
  // The directory records the size before packing, 40,000, although the file on the diskette is
  // far smaller.
  EXPECT_EQ(l.entries[0].size, 40'000);
  EXPECT_EQ(h.read("X.CMX"), "user's file");
  test::TempDir out;
  // Copied under another name on purpose: gunzip -N restores the name stored in the packed file,
  // so finding TEXT.DAT afterwards shows that the name was stored too. The -S option makes gunzip
  // accept the upper-case suffix.
  fs::copy_file(fs::path(diskettes[0]) / "VVIRN" / "TEXT.DAT", out / "COPY.GZ");
  ASSERT_EQ(std::system(("cd '" + out.path().string() + "' && gunzip -N -S .GZ COPY.GZ").c_str()), 0);
  EXPECT_EQ(out.read("TEXT.DAT"), text);

  // Without room on the data drive the file goes unpacked.
  ui.log.clear();
  diskettes.clear();
  // Free space is reported as 1000 bytes against a file of 40,000. The log then has the PACKING
  // line but no REDUCED BY line, and the copy goes on unpacked.
  data_free = 1000;
  ASSERT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"PACKING TEXT.DAT", "BACKING UP: TEXT.DAT"}));
  EXPECT_FALSE(listing(diskettes[0]).entries[0].packed);
  EXPECT_EQ(on_disk(diskettes[0], "TEXT.DAT"), text);
}

TEST_F(Backup_, APackerFailureCopiesTheFileUnpacked) {
  // The data on a diskette in B: that has less room than it says.
  const std::string data = (shelf / "DATA").string();
  // Formatted directly and not through new_diskette, so the data diskette does not enter the list
  // of backup diskettes.
  ASSERT_TRUE(format_diskette(data, DisketteGeometry::ss_160k()));
  test::write_file(fs::path(data) / "X.DAT", pattern_bytes(100'000, 3));
  h.drives.mount_diskette('B', data);
  settings.data_folder = "B:\\";
  // The packer starts because a million bytes seem free. In truth the 100,000-byte file leaves
  // less than 64,000 on a 160K diskette, and its patterned bytes hardly shrink, so the work file
  // runs into the end of the disk.
  data_free = 1'000'000;
  settings.packer_present = settings.pack_switch = true;
  ASSERT_EQ(run(module({{"", "X.DAT"}})).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"PACKING X.DAT", "   PACKING FAILED - COPIED UNPACKED",
                                              "BACKING UP: X.DAT"}));
  EXPECT_EQ(on_disk(diskettes[0], "X.DAT"), test::read_file(fs::path(data) / "X.DAT"));
  EXPECT_FALSE(listing(diskettes[0]).entries.at(0).packed);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(data)) left.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so they are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".VIRNDISK", "X.DAT"}));  // no work file stays
}

TEST_F(Backup_, F3FlipsPackingOnlyWithThePacker) {
  h.write("A.DAT", std::string(5000, 'a'));
  for (bool packer : {false, true}) {
    settings.packer_present = packer;
    // The run writes the flipped switch back into the settings, so each round has to set it again.
    settings.pack_switch = false;
    ui.prompts.clear();
    int flips = 0;
    ui.on_prompt = [&](const DiskettePrompt& p) {
      // The first prompt is answered with F3 and the next one with a diskette. F3 brings the
      // prompt again even without the packer, when it changes nothing.
      if (p.form == PromptForm::kFirst && flips++ == 0) return PromptKey::kFlipPack;
      if (p.form == PromptForm::kFirst) insert(new_diskette());
      return PromptKey::kGoOn;
    };
    run(module({{"", "A.DAT"}}));
    EXPECT_EQ(settings.pack_switch, packer);
    const std::string tail = "   ESC=ABORT  -  Any other key to Backup";
    // The key line offers the opposite of the present state: F3=PACK DATA while packing is off,
    // F3=DO NOT PACK DATA after the flip. Without the packer it does not mention F3.
    EXPECT_EQ(ui.prompts[0].key_line, "F1=FORMAT DISK   " + std::string(packer ? "F3=PACK DATA" : "") + tail);
    EXPECT_EQ(ui.prompts[1].key_line,
              "F1=FORMAT DISK   " + std::string(packer ? "F3=DO NOT PACK DATA" : "") + tail);
    // back(), because diskettes is not cleared between the rounds and its front still belongs to
    // the first.
    EXPECT_EQ(listing(diskettes.back()).entries[0].packed, packer);
  }
}

// --- what is not backed up ---------------------------------------------------------------------

TEST_F(Backup_, SkippedFilesMakeThePassIncomplete) {
  h.write("A.DAT", "aaaa");
  h.write("B.DAT", "bbbb");
  h.write("EMPTY.DAT", "");
  h.write("HUGE.DAT", "");
  fs::resize_file(h.dir / "HUGE.DAT", 100'000'000);  // sparse
  ui.on_log = [&](const std::string& line) {
    // A.DAT is logged before B.DAT has its turn, so B.DAT is on the list of files found but no
    // longer on the disk.
    if (line == "BACKING UP: A.DAT") fs::remove(h.dir / "B.DAT");  // gone since the search
  };
  // Two patterns matching A.DAT: it is backed up once.
  const BackupResult r = run(module({{"", "*.DAT"}, {"", "A*.*"}}));
  EXPECT_EQ(r.outcome, BackupOutcome::kComplete);
  // B.DAT and HUGE.DAT. The empty file is passed over without a log line and is not counted as
  // missed.
  EXPECT_EQ(r.not_backed_up, 2);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"BACKING UP: A.DAT", "SKIPPED: B.DAT (NOT FOUND)",
                                              "SKIPPED: HUGE.DAT (TOO LARGE)"}));
  const auto l = listing(diskettes[0]);
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_FALSE(fs::exists(fs::path(diskettes[0]) / "VVIRN" / "B.DAT"));
  EXPECT_EQ(closing_line("Backup", r.not_backed_up), "Backup INCOMPLETE: 2 File(s) NOT Backed Up");
  EXPECT_EQ(closing_line("Archive", 0), "Archive Complete");
}

TEST_F(Backup_, ASubfolderPatternKeepsItsPathName) {
  fs::create_directories(h.dir / "MTXTFILE");
  h.write("MTXTFILE/NOTE.TXT", "note");
  // On the diskette the file lies directly in VVIRN; the subfolder is kept only in the directory
  // entry, as its path name with the trailing backslash.
  ASSERT_EQ(run(module({{"MTXTFILE\\", "*.*"}}, 7)).outcome, BackupOutcome::kComplete);
  const auto l = listing(diskettes[0]);
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].path_name, "MTXTFILE\\");
  EXPECT_EQ(l.entries[0].module, 7);
  EXPECT_EQ(on_disk(diskettes[0], "NOTE.TXT"), "note");
}

// --- the error window -------------------------------------------------------------------------

// F1 at the prompt with no diskette in the drive: the format's drive query
// fails before anything is asked, and that failure is the error window's.
TEST_F(Backup_, F1WithAnEmptyDriveReachesTheErrorWindow) {
  h.write("A.DAT", "data");
  h.drives.eject('A');
  // Answers F1 every time, so the loop of prompt, format and error window ends only through the
  // abort below.
  ui.on_prompt = [&](const DiskettePrompt&) { return PromptKey::kFormat; };
  ui.on_format = [](char) { return 21; };  // the drive query's "not ready"
  int retries = 0;
  // The first error is answered with retry, which leads to a second format attempt, and the second
  // with abort.
  ui.on_error = [&](const DriveError&) { return ++retries < 2 ? ErrorAnswer::kRetry : ErrorAnswer::kAbort; };
  // Abort leaves the pass by an exception. The check for open handles below shows that the files
  // were closed on the way out.
  EXPECT_THROW(run(module({{"", "A.DAT"}})), RestartRequested);
  // A key tried the format again; ESC unwound.
  EXPECT_EQ(ui.formats, 2);
  ASSERT_EQ(ui.errors.size(), 2u);
  EXPECT_EQ(error_window_text(ui.errors[0]), "Disk Drive Not Ready !!");
  EXPECT_EQ(h.dos->open_handle_count(), 0);
}

// The complete prompt stands over the last diskette's figures as they are
// once the last file is on it.
TEST_F(Backup_, TheCompletePromptShowsTheDisketteAsTheBackupLeftIt) {
  h.write("A.DAT", pattern_bytes(20'000, 3));
  h.write("B.DAT", pattern_bytes(30'000, 4));
  DriveReport shown;
  ui.on_drive = [&](const DriveReport& r) { shown = r; };
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kComplete) {
      // Asks the drive directly, past the fixture's query. The two agree because this test sets no
      // false figures.
      const DriveReport now = drive_information(h.rt, "A:");
      EXPECT_EQ(shown.free_bytes, now.free_bytes);
      EXPECT_EQ(shown.percent_used, now.percent_used);
      // Guards against two equal reports of an empty diskette: 50,000 bytes on 360K are about 13
      // percent.
      EXPECT_GT(shown.percent_used, 0);
    } else {
      insert(new_diskette(DisketteGeometry::dd_360k()));
    }
    return PromptKey::kGoOn;
  };
  ASSERT_EQ(run(module({{"", "*.DAT"}})).outcome, BackupOutcome::kComplete);
}

TEST_F(Backup_, AnUnformattedDisketteIsFormattedWithF1AndEscUnwinds) {
  h.write("A.DAT", "data");
  const std::string raw = (shelf / "RAW").string();
  fs::create_directories(raw);
  // Listed by hand, since the folder did not come from new_diskette and carries no format yet.
  diskettes.push_back(raw);
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form == PromptForm::kFirst) insert(raw);
    return PromptKey::kGoOn;
  };
  ui.on_error = [](const DriveError& e) { return e.format_allowed ? ErrorAnswer::kFormat : ErrorAnswer::kAbort; };
  ui.on_format = [&](char) {
    format_diskette(raw, DisketteGeometry::hd_1440k());
    // Zero means the format's drive query did not fail; the pass then tries the drive again and
    // finds it formatted.
    return 0;
  };
  ASSERT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kComplete);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(error_window_text(ui.errors[0]), "Disk Not Formatted!!  Press F1 to FORMAT");
  EXPECT_EQ(ui.formats, 1);
  EXPECT_EQ(on_disk(raw, "A.DAT"), "data");

  // An empty drive: ESC leaves no file open.
  ui.errors.clear();
  ui.on_prompt = [&](const DiskettePrompt&) {
    // Ejecting at each prompt keeps the drive empty, so the pass gets as far as the error window
    // and no file is copied.
    h.drives.eject('A');
    return PromptKey::kGoOn;
  };
  ui.on_error = [](const DriveError&) { return ErrorAnswer::kAbort; };
  EXPECT_THROW(run(module({{"", "A.DAT"}})), RestartRequested);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(error_window_text(ui.errors[0]), "Disk Drive Not Ready !!");
  EXPECT_FALSE(ui.errors[0].format_allowed);
  EXPECT_EQ(h.dos->open_handle_count(), 0);
}

TEST_F(Backup_, ADisketteTooFullForARecordIsReplacedAndTheSetNeverFormatted) {
  h.write("LONG.DAT", pattern_bytes(200'000, 11));
  // Clusters of 128 bytes: VIRNDIR.SYS needs a new one for record 4.
  const DisketteGeometry small{0xFE, 128, 1, 1252, 64, {}};
  ui.on_prompt = [&](const DiskettePrompt& p) {
    if (p.form != PromptForm::kComplete) insert(new_diskette(small));
    return PromptKey::kGoOn;
  };
  // Another program fills diskette 2 once it is prepared.
  ui.on_drive = [&](const DriveReport& r) {
    // Diskette 2 is filled to the last free byte at its first status report. The three headings
    // take 240 bytes in two clusters of 128; record 4 would end at byte 320 and needs a third,
    // which is no longer there. The test for FILLER makes this happen once.
    if (made == 2 && !fs::exists(fs::path(diskettes[1]) / "FILLER")) {
      test::write_file(fs::path(diskettes[1]) / "FILLER", std::string(std::size_t(r.free_bytes), 'f'));
    }
  };
  int answers = 0;
  ui.on_error = [&](const DriveError& e) {
    EXPECT_EQ(e.runtime, 61);
    if (++answers == 1) {  // puts diskette 1 back and presses F1
      // The window offers F1, but the diskette now in the drive belongs to the set. It must be
      // refused without a format, and the window comes a second time.
      insert(diskettes[0]);
      return ErrorAnswer::kFormat;
    }
    insert(new_diskette());
    return ErrorAnswer::kRetry;
  };
  ASSERT_EQ(run(module({{"", "LONG.DAT"}})).outcome, BackupOutcome::kComplete);
  EXPECT_EQ(ui.formats, 0);
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(error_window_text(ui.errors[0]), "Disk Full, Insert New Disk and Press F1");
  // A portion without a directory record could not be restored, so none may stay on the diskette
  // that was given up.
  EXPECT_FALSE(fs::exists(fs::path(diskettes[1]) / "VVIRN" / "LONG.DAT"));
  diskettes.erase(diskettes.begin() + 1);  // the filled diskette is no part of the set
  std::string statuses;
  EXPECT_EQ(joined("LONG.DAT", &statuses), h.read("LONG.DAT"));
  EXPECT_EQ(statuses.front(), 'B');
  EXPECT_EQ(statuses.back(), 'E');
  // The replacement takes over the number of the diskette it stands in for, so the set is numbered
  // without a gap.
  for (std::size_t i = 0; i < diskettes.size(); ++i)
    EXPECT_EQ(listing(diskettes[i]).entries.at(0).disk, int(i) + 1);
}

// A station that holds a data file for a moment (LOGMEND at work on an
// aircraft) is waited for quietly: no window, and the file goes whole.
TEST_F(Backup_, ASourceHeldForAMomentIsWaitedForQuietly) {
  h.write("A.DAT", "data");
  // Owned by a pointer so that the hook can end the hold with reset() in the middle of the run.
  auto other = std::make_unique<test::OtherStation>(h.dir.path().string(), "A.DAT", 0x02);
  ASSERT_TRUE(other->started());
  // A minute is far longer than the attempts need. The wait must end because the file is released,
  // not because the time runs out.
  settings.in_use_wait_ms = 60000;
  int tries = 0;
  // The hook counts the attempts on A.DAT and releases the file at the third. Two attempts have
  // failed by then, so the pass must have waited and tried again.
  h.dos->set_lock_hook([&](std::string_view name) {
    if (name.find("A.DAT") != std::string_view::npos && ++tries == 3) other.reset();  // it lets go
  });
  ASSERT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kComplete);
  // The hook captures locals of this test by reference, so it is taken out before they go.
  h.dos->set_lock_hook(nullptr);
  EXPECT_GE(tries, 3);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(on_disk(diskettes[0], "A.DAT"), "data");
}

// Held for longer than the quiet wait: the window asks.
TEST_F(Backup_, ASourceHeldElsewhereAsksAgainAndNeverOffersFormatting) {
  // Short, so that the quiet wait runs out while the other station still holds the file and the
  // window has to appear.
  settings.in_use_wait_ms = 50;
  h.write("A.DAT", "data");
  auto other = std::make_unique<test::OtherStation>(h.dir.path().string(), "A.DAT", 0x02);
  ASSERT_TRUE(other->started());
  ui.on_error = [&](const DriveError& e) {
    EXPECT_FALSE(e.format_allowed);
    other.reset();  // the other station lets go
    // Answers F1 although formatting is not allowed here. It has to count as any other key, that
    // is as a retry; the check that formats is 0 confirms it.
    return ErrorAnswer::kFormat;
  };
  ASSERT_EQ(run(module({{"", "A.DAT"}})).outcome, BackupOutcome::kComplete);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0].runtime, 70);
  // The window names the cause: no diskette is write-protected here.
  EXPECT_EQ(error_window_text(ui.errors[0]), "File in Use at Another Station !!");
  EXPECT_EQ(ui.formats, 0);
  EXPECT_EQ(on_disk(diskettes[0], "A.DAT"), "data");
}

// A backup taken while a LOGMEND run works: the run's half-written rewrite,
// its note and its work list stay off the diskette (a restored note would
// replay an old rewrite); the flight logs go, and nothing counts as missed.
TEST_F(Backup_, ALogmendRunsFilesStayOffTheDiskette) {
  for (const char* name : {"N230BH.DAT", "N230BHA.DAT", "N230BH.REJ"}) h.write(name, std::string("log ") + name);
  for (const char* name : {"N230BH.LMN", "N230BH.LMC", "N230BH.LMR", "N230BH.LMP", "N230BH.LMA", "LM0019A6.RPT"})
    h.write(name, "half");
  // Both patterns match the run's own files too, so it is the engine and not the pattern that must
  // leave them out, without counting them as not backed up.
  const BackupResult r = run(module({{"", "N230BH*.*"}, {"", "LM*.*"}}, 2));
  ASSERT_EQ(r.outcome, BackupOutcome::kComplete);
  EXPECT_EQ(r.not_backed_up, 0);
  std::vector<std::string> names;
  for (const DirectoryEntry& e : listing(diskettes[0]).entries) names.push_back(e.file_name);
  // Sorted by the name before the extension: both N230BH files precede N230BHA.DAT.
  EXPECT_EQ(names, (std::vector<std::string>{"N230BH.DAT", "N230BH.REJ", "N230BHA.DAT"}));
}

// The window's first line by cause: the fixed texts for the diskette, texts
// of their own where the runtime number alone would name the wrong cause.
TEST(ErrorWindowText, NamesTheCause) {
  // The runtime number does not settle the text: 70 stands in five of these cases with four
  // different texts. The DOS error and the side decide. Error 19 is a write-protected disk on the
  // backup side but a read-only folder on the data side, while 32 and 33 mean a file in use on
  // either side.
  constexpr ErrorSide kDisk = ErrorSide::kBackupDrive, kData = ErrorSide::kDataFolder;
  struct Case {
    DriveError error;
    const char* text;
  } cases[] = {
      {{70, 'A', false, 19, kDisk}, "Disk is Write Protected!!"},
      {{61, 'A', true, 39, kDisk}, "Disk Full, Insert New Disk and Press F1"},
      {{70, 'A', false, 32, kData}, "File in Use at Another Station !!"},
      {{70, 'A', false, 33, kDisk}, "File in Use at Another Station !!"},
      {{61, 'A', false, 39, kData}, "Data Drive is Full !!"},
      {{70, 'A', false, 19, kData}, "Data Folder is Read-Only !!"},
      {{70, 'A', false, 5, kData}, "No Access to a File of the Data Folder !!"},
      {{71, 'B', false, 21, kDisk}, "Disk Drive Not Ready !!"},
      {{62, 'B', false, 0, kData}, "Check Disk Drive B !!  62"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_window_text(c.error), c.text) << c.error.runtime << "/" << c.error.dos;
}

// --- archive requests ---------------------------------------------------------------------------

class Archive : public Backup_ {
 protected:
  // Builds one 80-byte entry of a request: the data file's name from byte 0, the diskette name
  // from 12, the offset in bytes 25 to 28 and the count in 29 to 32. Inside this fixture it hides
  // the function of the same name that builds directory records.
  std::string entry_record(const std::string& data, const std::string& disk, int32_t offset, int32_t count) {
    std::string r(80, ' ');
    r.replace(0, data.size(), data);
    r.replace(12, disk.size(), disk);
    for (int i = 0; i < 4; ++i) {
      // Lowest byte first: an offset of 1000 is stored as E8 03 00 00. The shift is done on an
      // unsigned value, so a negative number would keep its bit pattern.
      r[std::size_t(25 + i)] = char(uint32_t(offset) >> (8 * i));
      r[std::size_t(29 + i)] = char(uint32_t(count) >> (8 * i));
    }
    return r;
  }
  // Writes SAVEREST.SYS as one 80-byte head followed by the entries. The number of entries takes
  // two columns, padded with a blank below ten, so that the fields behind it keep their places.
  void request(const std::vector<std::string>& entries) {
    std::string first(80, ' ');
    const std::string head = "LOGBOOK.EXE A" + std::string(entries.size() < 10 ? " " : "") +
                             std::to_string(entries.size());
    first.replace(0, head.size(), head);
    first.replace(15, 8, "N123AB  ");
    first.replace(35, 1, "A");
    first.replace(36, 7, "JANUARY");
    first.replace(58, 2, "2 ");
    std::string bytes = first;
    for (const auto& e : entries) bytes += e;
    h.write("SAVEREST.SYS", bytes);
  }
  Request read() {
    Request r;
    EXPECT_EQ(read_request(*h.dos, "C:\\SAVEREST.SYS", &r), 0);
    return r;
  }
};

TEST_F(Archive, RangesUnderTheirDisketteNamesAndTheirMarks) {
  const std::string data = pattern_bytes(5000, 5);
  h.write("N123AB.LOG", data);
  // Of the five entries only the first and the last can be copied. A path leading out of the data
  // folder, a DOS device name, and a range ending at 4000 + 2000 = 6000 in a file of 5000 bytes
  // are left out and make up the three files not backed up.
  request({entry_record("N123AB.LOG", "JAN.LOG", 1000, 2500), entry_record("..\\X", "X.LOG", 0, 10),
           entry_record("LPT1", "P.LOG", 0, 10), entry_record("N123AB.LOG", "PAST.LOG", 4000, 2000),
           entry_record("N123AB.LOG", "ALL.LOG", 0, 5000)});
  Request req = read();
  settings.mode_word = "Archive";
  settings.packer_present = true;
  settings.pack_switch = true;
  BackupPass pass(h.rt, ui, settings);
  const BackupResult r = pass.backup_archive(module({}, 2), req, "C:\\SAVEREST.SYS");
  EXPECT_EQ(r.outcome, BackupOutcome::kComplete);
  EXPECT_EQ(r.not_backed_up, 3);
  EXPECT_EQ(ui.progress[0], "PLEASE STANDBY, ARCHIVING N123AB JANUARY");
  EXPECT_EQ(ui.prompts[0].title, " ARCHIVE N123AB ");
  EXPECT_EQ(ui.prompts.back().lines[2], "N123AB archive for JANUARY");
  EXPECT_EQ(on_disk(diskettes[0], "JAN.LOG"), data.substr(1000, 2500));
  const auto l = listing(diskettes[0]);
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].size, 2500);
  EXPECT_FALSE(l.entries[0].packed);  // a part of a file is never packed
  EXPECT_TRUE(l.entries[1].packed);   // the whole file is
  EXPECT_EQ(l.entries[1].file_name, "ALL.LOG");
  EXPECT_EQ(ui.log[0], "ARCHIVING:  JAN.LOG");
  // Reads the file again instead of looking at req, which shows that the marks were written to
  // disk and only for the entries copied.
  const Request after = read();
  std::vector<bool> marks;
  for (const auto& e : after.entries) marks.push_back(e.done);
  EXPECT_EQ(marks, (std::vector<bool>{true, false, false, false, true}));
}

TEST_F(Archive, ARangeAbandonedAtItsSecondDisketteStaysUnmarked) {
  h.write("N123AB.LOG", pattern_bytes(200'000, 4));
  request({entry_record("N123AB.LOG", "JAN.LOG", 0, 200'000)});
  Request req = read();
  ui.on_prompt = [&](const DiskettePrompt& p) {
    // 200,000 bytes do not fit on one 160K diskette, so this prompt comes when the first portion
    // is already written. A part of a range does not count as done.
    if (p.form == PromptForm::kDiskFull) return PromptKey::kAbandon;
    insert(new_diskette());
    return PromptKey::kGoOn;
  };
  BackupPass pass(h.rt, ui, settings);
  EXPECT_EQ(pass.backup_archive(module({}, 2), req, "C:\\SAVEREST.SYS").outcome, BackupOutcome::kAbandoned);
  EXPECT_FALSE(read().entries[0].done);
  // The request in memory must agree with the file, since a caller may go on using it after the
  // pass was abandoned.
  EXPECT_FALSE(req.entries[0].done);
  EXPECT_EQ(h.dos->open_handle_count(), 0);
}

}  // namespace
}  // namespace virn::saverest

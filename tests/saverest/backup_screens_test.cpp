// The backup's screens on the fake display: where each text stands, which
// key gives which answer, and that every pop-up gives the screen back.
#include <gtest/gtest.h>

#include <string>

#include "saverest/backup_screens.h"
#include "saverest/error_window.h"
#include "support/harness.h"

namespace virn::saverest {
namespace {

// The members depend on their order: the harness comes first, the error window uses its runtime,
// and the screens use both.
class Screens : public ::testing::Test {
 protected:
  // The text of row r from column c (1-based) for n columns.
  std::string at(int r, int c, std::size_t n) { return h.row(r).substr(std::size_t(c - 1), n); }
  test::Harness h;
  ErrorWindow errors{h.rt, ""};
  BackupScreens screens{h.rt, errors};
};

// The arguments are text width, window width and the offset added. 25 in 50 leaves 12.5, which
// rounds to the even 12, plus 16 gives 28; rounding halves up would give 29.
TEST_F(Screens, CentringRoundsHalfToEven) {
  EXPECT_EQ(centred_column(25, 50, 16), 28);  // "Disk is Write Protected!!"
  EXPECT_EQ(centred_column(23, 50, 16), 30);  // 13.5 -> 14
  EXPECT_EQ(centred_column(21, 50, 16), 30);  // 14.5 -> 14
  EXPECT_EQ(centred_column(10, 80, 0), 35);
}

TEST_F(Screens, StatusWindowLabelsValuesAndScrollingLog) {
  screens.status_open({"Backup Status", true, "Backup"});
  screens.status_drive({0, 0xF0, 1'000'000, 1'457'664, 31, "1.44 MEG"});
  // The free figure passed here replaces the one from the drive report: 1,000,000 less the 576
  // bytes of the file is 999,424, and that is what row 9 must show.
  screens.status_file(999'424, "A.DAT", 31, 576);
  EXPECT_EQ(at(8, 10, 19), "Disk Type: 1.44 MEG");
  EXPECT_EQ(at(9, 10, 26), "Available Bytes:  999424  ");
  EXPECT_EQ(at(10, 10, 17), "% Disk Used:  31 ");
  EXPECT_EQ(at(8, 40, 16), "Options On: PACK");
  EXPECT_EQ(at(9, 40, 18), "Backup File: A.DAT");
  EXPECT_EQ(at(10, 40, 15), "Filesize:   576");
  // The line-drawing bytes of the PC character set: a left junction, 62 dashes and a right
  // junction, from column 9 to column 72.
  EXPECT_EQ(at(11, 9, 64), "\xC3" + std::string(62, '\xC4') + "\xB4");
  EXPECT_NE(h.row(7).find("Backup Status"), std::string::npos);
  for (int i = 1; i <= 11; ++i) screens.status_log("LINE " + std::to_string(i) + std::string(70, '.'));
  // Nine rows, 61 columns each: lines 3-11 after two scrolls, cut at column 70.
  EXPECT_EQ(at(12, 10, 7), "LINE 3.");
  EXPECT_EQ(at(20, 10, 8), "LINE 11.");
  EXPECT_EQ(at(20, 70, 1), ".");
  EXPECT_EQ(at(20, 71, 1), " ");
}

TEST_F(Screens, DiskFullPromptTextsKeysAndTheScreenGivenBack) {
  DiskettePrompt p;
  p.form = PromptForm::kDiskFull;
  p.mode_word = "Backup";
  p.drive = 'A';
  p.disk_number = 2;
  p.label = "Shared Data";
  p.packer_present = true;
  prompt_texts(p);
  // F3 without a packer is just another key and means go on, so the caller is never asked to flip
  // a setting it cannot use.
  struct Case {
    const char* keys;
    bool packer;
    PromptKey answer;
  } cases[] = {{"ESC", true, PromptKey::kAbandon},  {"F1", true, PromptKey::kFormat},
               {"F3", true, PromptKey::kFlipPack}, {"F3", false, PromptKey::kGoOn},
               {"\"x\"", true, PromptKey::kGoOn}};
  for (const Case& c : cases) {
    p.packer_present = c.packer;
    // The texts are derived from the other fields, so they must be built again after
    // packer_present changes.
    prompt_texts(p);
    h.type(c.keys);
    std::string shown;
    // The prompt restores the screen before it returns, so its content is copied while it waits
    // for a key. The hook refers to this round's string and is replaced before the next wait.
    h.keys.on_wait = [&](int) { shown = h.screen(); };
    EXPECT_EQ(screens.diskette_prompt(p), c.answer) << c.keys;
    EXPECT_NE(shown.find("DISK FULL!"), std::string::npos);
  }
  h.type("\"x\"");
  // These columns follow the centring rule for a window 56 wide: 10 characters leave 46, half is
  // 23, plus 13 gives 36.
  h.keys.on_wait = [&](int) {
    EXPECT_EQ(at(11, 36, 10), "DISK FULL!");                                    // round(23) + 13
    EXPECT_EQ(at(12, 19, 43), "REMOVE DISK AND LABEL as # 2 OF Shared Data");  // round(6.5) = 6
    EXPECT_EQ(at(14, 26, 30), "INSERT ANOTHER DISK IN DRIVE A");
    EXPECT_EQ(at(25, 1, 80),
              "F1=FORMAT DISK   F3=PACK DATA   ESC=ABORT  -  Any other key to Backup" + std::string(11, ' '));
  };
  p.packer_present = true;
  prompt_texts(p);
  screens.diskette_prompt(p);
  EXPECT_EQ(h.row(12), std::string(80, ' '));  // the window is gone
}

TEST_F(Screens, ErrorWindowAndItsKeys) {
  // F1 asks for formatting only where formatting is allowed; otherwise it is any other key and
  // means retry.
  struct Case {
    const char* keys;
    bool format_allowed;
    ErrorAnswer answer;
  } cases[] = {{"ESC", false, ErrorAnswer::kAbort},
               {"F1", false, ErrorAnswer::kRetry},
               {"F1", true, ErrorAnswer::kFormat},
               {"ENTER", true, ErrorAnswer::kRetry}};
  for (const Case& c : cases) {
    h.type(c.keys);
    h.keys.on_wait = [&](int) {
      // Column 28 is the 25-character case of the centring test; the 40-character line below
      // starts at 16 + 5 = 21.
      EXPECT_EQ(at(13, 28, 25), "Disk is Write Protected!!");
      EXPECT_EQ(at(14, 21, 40), "Press ANY KEY when READY or ESC to ABORT");
    };
    EXPECT_EQ(screens.drive_error({70, 'A', c.format_allowed}), c.answer) << c.keys;
    EXPECT_EQ(h.row(13), std::string(80, ' '));
  }
  // A code without a text of its own shows the drive letter and the number. The offer of F1
  // appears only when formatting is allowed.
  EXPECT_EQ(error_window_text({53, 'B', false}), "Check Disk Drive B !!  53");
  EXPECT_EQ(error_window_text({72, 'A', true}), "Disk Not Formatted!!  Press F1 to FORMAT");
  EXPECT_EQ(error_window_text({72, 'A', false}), "Disk Not Formatted!!");
  EXPECT_EQ(error_window_text({57, 'A', false}), "Disk Not Formatted!!");
}

TEST_F(Screens, EraseQuestionOnRow25) {
  const std::string text = erase_question_text(EraseKind::kForeign, "", 'A');
  EXPECT_EQ(text, "Non VIRN Files on Disk in Drive A will be erased...Continue (Y/N)?");
  // Three keys serve two questions: the first ignores q and takes n, and y stays waiting for the
  // second.
  h.type("\"q\" \"n\" \"y\"");
  h.keys.on_wait = [&](int) { EXPECT_EQ(at(25, 1, text.size()), text); };
  EXPECT_FALSE(screens.confirm_erase({EraseKind::kForeign, text}));
  EXPECT_TRUE(screens.confirm_erase({EraseKind::kForeign, text}));
  EXPECT_EQ(h.row(25), std::string(80, ' '));
}

}  // namespace
}  // namespace virn::saverest

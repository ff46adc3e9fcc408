// Key words of characters, key scripts, and the two unattended key sources.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "virn/platform/exit.h"
#include "virn/platform/headless.h"
#include "virn/platform/keyboard.h"

namespace virn {
namespace {

TEST(KeyWords, TypedCharactersCarryTheirKeysScanCode) {
  struct Case {
    uint8_t ch;
    uint16_t word;
  };
  // Shift changes the character but not the scan code: 'a' is 0x1E61 and 'A' is 0x1E41. Control
  // characters take their letter's scan code, so 0x01 is 0x1E01, except for those with a key of
  // their own, such as Tab, Enter, Backspace and Esc. Codes from 0x80 up belong to no key here and
  // get scan code 0.
  const Case cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'s', 0x1F73}, {'z', 0x2C7A}, {'m', 0x326D},
      {'1', 0x0231}, {'!', 0x0221}, {'0', 0x0B30}, {')', 0x0B29}, {'=', 0x0D3D},
      {' ', 0x3920}, {'/', 0x352F}, {'?', 0x353F}, {'~', 0x297E}, {'\\', 0x2B5C},
      {'"', 0x2822}, {'[', 0x1A5B}, {'}', 0x1B7D}, {',', 0x332C}, {'>', 0x343E},
      {'\r', 0x1C0D}, {0x1B, 0x011B}, {'\t', 0x0F09}, {0x08, 0x0E08},
      {0x01, 0x1E01}, {0x13, 0x1F13}, {0x82, 0x0082}, {0xB3, 0x00B3},
  };
  for (const Case& c : cases) {
    // The cast makes the stream print a number, since a uint8_t would be printed as a character.
    EXPECT_EQ(key::of_char(c.ch), c.word) << "char " << std::hex << int(c.ch);
  }
}

// The low byte is 0 because an Alt key types no character, so both cases of a letter give the same
// word. Digits are refused with an exception, even though Alt-1 has a word of its own in the
// decoder.
TEST(KeyWords, AltLettersUseTheLettersScanCode) {
  EXPECT_EQ(key::alt_letter('S'), 0x1F00);
  EXPECT_EQ(key::alt_letter('s'), 0x1F00);
  EXPECT_EQ(key::alt_letter('B'), 0x3000);
  EXPECT_EQ(key::alt_letter('D'), 0x2000);
  EXPECT_EQ(key::alt_letter('Q'), 0x1000);
  EXPECT_EQ(key::alt_letter('Z'), 0x2C00);
  EXPECT_THROW(key::alt_letter('1'), std::invalid_argument);
}

// Shifting right by 8 leaves the scan code: F1 is 0x3B00, and 0x3B is 59.
TEST(KeyWords, NamedKeysMatchTheCodesTheProgramsTest) {
  // GETKEY's code is minus the scan code of an extended key.
  EXPECT_EQ(key::f(1) >> 8, 59);
  EXPECT_EQ(key::f(10) >> 8, 68);
  EXPECT_EQ(key::alt_f(1) >> 8, 104);
  EXPECT_EQ(key::alt_f(10) >> 8, 113);
  EXPECT_EQ(key::kCtrlHome >> 8, 119);
  EXPECT_EQ(key::kShiftTab >> 8, 15);
}

// ------------------------------------------------------------- parsing

std::vector<uint16_t> words(const std::vector<ScriptedKey>& keys) {
  // Drops the typed-ahead marks, which have their own test, so the table can list bare words.
  std::vector<uint16_t> w;
  for (const auto& k : keys) w.push_back(k.word);
  return w;
}

TEST(KeyScript, Parses) {
  struct Case {
    std::string script;
    std::vector<uint16_t> words;
  };
  // Key names ignore case. Inside quotes, a backslash escapes a quote or another backslash and
  // otherwise stands for itself. The two UTF-8 bytes of the accented letter become one code page
  // character, 0x82. A # starts a comment even right after a name, but within quotes it is a
  // character to type.
  const Case cases[] = {
      {"ENTER esc Tab shift-tab BKSP space",
       {key::kEnter, key::kEsc, key::kTab, key::kShiftTab, key::kBackspace, key::kSpace}},
      {"up DOWN left RIGHT home END pgup PGDN ins DEL ctrl-home",
       {key::kUp, key::kDown, key::kLeft, key::kRight, key::kHome, key::kEnd, key::kPgUp,
        key::kPgDn, key::kIns, key::kDel, key::kCtrlHome}},
      {"F1 f10 ALT-F1 alt-f10 ALT-S alt-b", {0x3B00, 0x4400, 0x6800, 0x7100, 0x1F00, 0x3000}},
      {"\"Ab 1\"", {0x1E41, 0x3062, 0x3920, 0x0231}},
      {R"("a\"b\\")", {0x1E61, 0x2822, 0x3062, 0x2B5C}},
      {R"("A:\D")", {0x1E41, 0x273A, 0x2B5C, 0x2044}},  // a lone backslash is itself
      {"\"Caf\xC3\xA9\"", {0x2E43, 0x1E61, 0x2166, 0x0082}},
      {"\"#\" # a comment \"x\" ESC\n  TAB", {0x0423, key::kTab}},
      {"ESC#comment right after\nENTER", {key::kEsc, key::kEnter}},
      {"\"\"", {}},
      {"", {}},
      {"  # nothing but a comment\n\n", {}},
      {"\tENTER\r\nESC\r\n", {key::kEnter, key::kEsc}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(parse_key_script(c.script)), c.words) << c.script;
}

TEST(KeyScript, TildeMarksKeysTypedAhead) {
  // The mark before a quoted string applies to each character in it, so ~"ab" gives two
  // typed-ahead keys and the script holds five in all.
  const auto keys = parse_key_script("~ESC ENTER ~\"ab\" \"c\"");
  // Must stop the test on a mismatch, because the loop below indexes the five-element array by the
  // number of keys.
  ASSERT_EQ(keys.size(), 5u);
  const bool ahead[] = {true, false, true, true, false};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].typed_ahead, ahead[i]) << i;
}

TEST(KeyScript, BadTokensNameTheirLine) {
  struct Case {
    std::string script;
    int line;
  };
  const Case cases[] = {
      {"ENTER\nFOO", 2},       {"\"abc", 1},        {"\"abc\"ESC", 1},
      {"~ ESC", 1},            {"F11", 1},          {"F0", 1},
      {"ALT-1", 1},            {"\n\n~", 3},        {"\"ab\ncd\"", 1},
      {"ENTER # \"x\n\"ok\" ctrl-end", 2},           {"ALT-F11", 1},
  };
  for (const Case& c : cases) {
    try {
      parse_key_script(c.script);
      // Reached only if parsing didn't throw. ADD_FAILURE records it and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line) + ":"), std::string::npos)
          << c.script << " -> " << e.what();
    }
  }
}

// ------------------------------------------------------------- sources

// Both unattended sources follow one rule; each case runs against both.
using SourceMaker = std::function<std::unique_ptr<KeySource>(const std::vector<ScriptedKey>&)>;

// The parameter is a factory rather than a source, so each test gets a new source with its own
// keys.
class UnattendedSource : public ::testing::TestWithParam<SourceMaker> {
 protected:
  std::unique_ptr<KeySource> make(const std::string& script) { return GetParam()(parse_key_script(script)); }
};

TEST_P(UnattendedSource, BlockingWaitsTakeEveryKeyInOrder) {
  // A blocking wait ignores the typed-ahead mark: the marked Esc and the unmarked keys come out
  // alike.
  auto src = make("~ESC \"a\" ENTER");
  EXPECT_EQ(src->wait_key(), key::kEsc);
  EXPECT_EQ(src->wait_key(), 0x1E61);
  EXPECT_EQ(src->wait_key(), key::kEnter);
}

TEST_P(UnattendedSource, NoWaitCheckSeesOnlyKeysTypedAhead) {
  // Only the key at the front counts. F10 is marked, but a no-wait check can't reach it until a
  // blocking wait has taken the ENTER before it.
  auto src = make("~ESC ENTER ~F10");
  EXPECT_EQ(src->poll_key(), key::kEsc);
  EXPECT_EQ(src->poll_key(), 0);  // ENTER waits for a blocking wait
  EXPECT_EQ(src->poll_key(), 0);  // and is not consumed by looking
  EXPECT_EQ(src->wait_key(), key::kEnter);
  EXPECT_EQ(src->poll_key(), key::f(10));
  EXPECT_EQ(src->poll_key(), 0);  // used up: a no-wait check just finds nothing
}

TEST_P(UnattendedSource, UsedUpAtABlockingWaitEndsTheProgramWithStatusThree) {
  auto src = make("ENTER");
  // Takes the only key, so the next wait finds the script empty.
  src->wait_key();
  try {
    src->wait_key();
    FAIL() << "no end of program";
  } catch (const ProgramExit& e) {
    // The end of the program travels as an exception carrying the exit status, which lets a test
    // observe it without the process ending.
    EXPECT_EQ(e.status(), exit_status::kScriptUsedUp);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, UnattendedSource,
    ::testing::Values(
        SourceMaker([](const std::vector<ScriptedKey>& k) -> std::unique_ptr<KeySource> {
          return std::make_unique<ScriptKeySource>(k);
        }),
        SourceMaker([](const std::vector<ScriptedKey>& k) -> std::unique_ptr<KeySource> {
          auto q = std::make_unique<QueueKeySource>();
          // The queue starts empty, so the keys are pushed before it is handed over. After that
          // both sources hold the same script.
          q->push(k);
          return q;
        })),
    [](const auto& info) { return info.index == 0 ? std::string("Script") : std::string("Queue"); });

TEST(ScriptKeySource, AddedKeysFollowTheRest) {
  ScriptKeySource src(parse_key_script("ENTER"));
  // Appending is allowed while earlier keys are still waiting, and it doesn't disturb their order.
  src.add(parse_key_script("ESC"));
  EXPECT_EQ(src.wait_key(), key::kEnter);
  // Still false after ENTER, because the added ESC is left.
  EXPECT_FALSE(src.used_up());
  EXPECT_EQ(src.wait_key(), key::kEsc);
  EXPECT_TRUE(src.used_up());
}

TEST(QueueKeySource, WaitHookRunsBeforeEachBlockingWait) {
  QueueKeySource q;
  int waits = 0;
  // The hook pushes a key only on its first run. The second wait runs it again, gets nothing from
  // it, and so ends the program.
  q.set_on_wait([&] {
    if (++waits == 1) q.push(key::f(1));
  });
  EXPECT_EQ(q.wait_key(), key::f(1));  // pushed by the hook, in answer to the wait
  EXPECT_EQ(q.poll_key(), 0);
  EXPECT_EQ(waits, 1);                 // a no-wait check is no wait
  EXPECT_THROW(q.wait_key(), ProgramExit);
  EXPECT_EQ(waits, 2);
}

}  // namespace
}  // namespace virn

namespace virn {
namespace {

// DISK changes: read with the script, carried out at the next blocking wait
// before its key, never passed by a no-wait check.
TEST(ScriptKeySource, DiskChangesComeBeforeTheNextWaitedKey) {
  auto keys = parse_key_script("~F1 disk a: ONE \"x\"\n  DISK B NEXT DISK a: Eject ENTER\nDISK A: lock\n");
  ScriptKeySource src(keys);
  std::vector<std::string> done;
  // The handler only records what it is given, so the order of changes and keys can be compared
  // without real drives.
  src.on_disk([&](const ScriptedKey& k) {
    done.push_back(std::to_string(k.line) + " " + k.disk[0] + " " + k.disk[1]);
  });
  EXPECT_EQ(src.poll_key(), key::f(1));
  EXPECT_EQ(src.poll_key(), 0);  // the change waits for a blocking wait
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(src.wait_key(), key::of_char('x'));
  EXPECT_EQ(done, std::vector<std::string>{"1 a: ONE"});
  EXPECT_EQ(src.wait_key(), key::kEnter);
  EXPECT_EQ(done, (std::vector<std::string>{"1 a: ONE", "2 B NEXT", "2 a: Eject"}));
  // The last change is made before the used-up script ends the program.
  EXPECT_THROW(src.wait_key(), ProgramExit);
  EXPECT_EQ(done.back(), "3 A: lock");
}

TEST(ScriptKeySource, ChangeWithoutDrivesEndsWithStatusOneNamingTheLine) {
  // No handler is set with on_disk, so the change can't be carried out. Parsing still succeeds,
  // and the keys before the change work normally.
  ScriptKeySource src(parse_key_script("ENTER\n\nDISK A: NEXT ENTER"));
  EXPECT_EQ(src.wait_key(), key::kEnter);
  try {
    src.wait_key();
    FAIL() << "no end of program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), exit_status::kFatal);
    EXPECT_TRUE(e.report());
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

TEST(KeyScript, BadDiskChangesAreRefusedWhenRead) {
  // A change needs a drive and an argument on the same line, so a newline after "DISK A:" makes it
  // incomplete. It can't be marked typed-ahead either, because only a blocking wait carries it
  // out.
  for (const char* text : {"DISK", "DISK A:", "DISK A:\nNEXT", "DISK C:: ONE", "DISK A: -X",
                           "DISK A: new", "~DISK A: NEXT", "DISK AB: ONE"}) {
    EXPECT_THROW(parse_key_script(text), std::invalid_argument) << text;
  }
  // The whole change, with its drive and argument, is one entry in the script, and the comment
  // after it adds none.
  EXPECT_EQ(parse_key_script("DISK a ONE # comment").size(), 1u);
}

}  // namespace
}  // namespace virn

/*
 * Checks the rules that turn a DOS name into a file on the host, one stage per group of tests and
 * mostly from tables of cases. Single components are cleaned, then whole names are split into
 * drive, folders and device. The parts are joined to a current directory and finally looked up
 * under a host folder. Two stricter checks take a name only as it stands, and further tables cover
 * wildcards, rename templates and which host names DOS programs may see. Only the last test
 * touches the disk, through a temporary folder.
 */
#include "virn/platform/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

TEST(CleanComponent, FollowsDosRules) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // Padding and excess length are repaired, while a forbidden character or a wrong structure
  // refuses the whole component. Blanks are dropped at either end and before the dot, but one
  // between two letters is an error. The cut is made separately on each side of the dot.
  const Case cases[] = {
      {"N123  .PUR", "N123.PUR"},        // blanks before the dot
      {"PRTCODES.", "PRTCODES"},         // trailing dot
      {"company", "COMPANY"},            // upper case
      {"  AIRCRAFT.DAT   ", "AIRCRAFT.DAT"},  // padding of a fixed-width field
      {"LONGFILENAME.DAT", "LONGFILE.DAT"},   // stem cut to 8
      {"A.LONGEXT", "A.LON"},                 // extension cut to 3
      {"VERYLONGNAME", "VERYLONG"},
      {"$TMP_(~).!#", "$TMP_(~).!#"},
      {"A B.DAT", nullptr},   // a blank inside the stem
      {"AB.D T", nullptr},    // inside the extension
      {"A.B.C", nullptr},     // two dots
      {".DAT", nullptr},      // no stem
      {"FILE+1.DAT", nullptr},
      {"A*.DAT", nullptr},    // wildcards only in patterns
      {"CAF\xC9.TXT", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = clean_component(c.in);
    // A null out means that the component must be refused. The two branches are needed because a
    // refused result has no value to compare.
    if (c.out) {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " -> " << got.value_or("");
    }
  }
  // The second argument admits "?" and "*". With the default, "A*.DAT" in the table above is
  // refused.
  EXPECT_EQ(clean_component("svclass?.dat", true).value_or("-"), "SVCLASS?.DAT");
  EXPECT_EQ(clean_component("*.*", true).value_or("-"), "*.*");
}

// Names that come from outside are taken only when they are one plain name
// as they stand: nothing is cut, trimmed or read as a device.
TEST(PlainNames, TakeOnlyWholeNamesAndFolderPrefixes) {
  // The text is a std::string, not a char pointer, so that a case can hold a NUL in its middle.
  struct Case {
    std::string text;
    bool name;    // is_plain_dos_name
    bool prefix;  // is_plain_dos_folder_prefix
  };
  // No text here passes both checks, since a prefix that isn't empty must end in "\" and a name
  // may not contain one. A device name fails with any extension and in any case, as in "con.txt"
  // or "X\\CON\\", but CONX.TXT is an ordinary name. "TOOLONGNAME.DAT" is refused here, although
  // clean_component would cut it to size.
  const Case cases[] = {
      {"A", true, false},
      {"LOGBOOK.EXE", true, false},
      {"mtxtfile.txt", true, false},
      {"$TMP_(~).!#", true, false},
      {"12345678.123", true, false},
      {"CONFIG.SYS", true, false},
      {"CONX.TXT", true, false},
      {"con.txt", false, false},
      {"CON", false, false},
      {"LPT1.DAT", false, false},
      {"prn", false, false},
      {"AUX.X", false, false},
      {"NUL", false, false},
      {"CLOCK$", false, false},
      {"clock$.sys", false, false},
      {"A*B", false, false},
      {"A?B", false, false},
      {"*.*", false, false},
      {"TOOLONGNAME.DAT", false, false},
      {"A.LONG", false, false},
      {"A.", false, false},
      {".A", false, false},
      {"A.B.C", false, false},
      {"", false, true},
      {"A B", false, false},
      {" A", false, false},
      {"A ", false, false},
      {std::string("A\x01" "B"), false, false},
      {std::string("A\0B", 3), false, false},
      {"A\tB", false, false},
      {"A\x7F", false, false},
      {"CAF\xC9", false, false},
      {"A+B", false, false},
      {"A:", false, false},
      {"A\\", false, true},
      {"MTXTFILE\\", false, true},
      {"MTXTFILE\\SUB.X\\", false, true},
      {"MTXTFILE", true, false},  // a name, but no prefix without its "\"
      {"MTXTFILE\\..\\", false, false},
      {"..\\", false, false},
      {".\\", false, false},
      {"\\X\\", false, false},
      {"C:X\\", false, false},
      {"X\\\\", false, false},
      {"X/", false, false},
      {"X\\CON\\", false, false},
      {"TOOLONGNAME\\", false, false},
      {"X\\A.TXT", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_plain_dos_name(c.text), c.name) << '"' << c.text << '"';
    EXPECT_EQ(is_plain_dos_folder_prefix(c.text), c.prefix) << '"' << c.text << '"';
  }
}

TEST(ParseDosName, SplitsDrivesFoldersAndDevices) {
  struct Case {
    std::string in;
    char drive;
    bool absolute;
    std::vector<std::string> parts;
    std::string device;
  };
  // A drive of 0 means that the name gives none. A device is recognised by the stem of the last
  // part, so "C:\\DATA\\NUL.TXT" is NUL although its parts are still filled in. PRN and AUX keep
  // their spelling in parts but come out as LPT1 and COM1 in device. The length 12 takes in the
  // NUL and the text after it, which the parser must drop.
  const Case cases[] = {
      {"A:\\VVIRN\\VIRNDIR.SYS", 'A', true, {"VVIRN", "VIRNDIR.SYS"}, ""},
      {"b:virndir.sys", 'B', false, {"VIRNDIR.SYS"}, ""},
      {"data/sub/x.dat", 0, false, {"DATA", "SUB", "X.DAT"}, ""},
      {"..\\X", 0, false, {"..", "X"}, ""},
      {std::string("COMPANY\0JUNK", 12), 0, false, {"COMPANY"}, ""},  // NUL ends a name
      {"N123  .PUR", 0, false, {"N123.PUR"}, ""},
      {"LPT1", 0, false, {"LPT1"}, "LPT1"},
      {"lpt2:", 0, false, {"LPT2"}, "LPT2"},
      {"PRN", 0, false, {"PRN"}, "LPT1"},
      {"aux:", 0, false, {"AUX"}, "COM1"},
      {"COM3", 0, false, {"COM3"}, "COM3"},
      {"NUL:", 0, false, {"NUL"}, "NUL"},
      {"C:\\DATA\\NUL.TXT", 'C', true, {"DATA", "NUL.TXT"}, "NUL"},  // any folder, any extension
      {"CON", 0, false, {"CON"}, "CON"},
      {"LPT5", 0, false, {"LPT5"}, ""},  // not a device
      {"COMPANY", 0, false, {"COMPANY"}, ""},
      {"A:", 'A', false, {}, ""},
      {"\\", 0, true, {}, ""},
  };
  for (const auto& c : cases) {
    DosName n;
    FileError e = parse_dos_name(c.in, &n);
    // A FileError counts as true when it holds an error, so ASSERT_FALSE means success here and in
    // the tests below.
    ASSERT_FALSE(e) << c.in << " error " << e.dos;
    EXPECT_EQ(n.drive, c.drive) << c.in;
    EXPECT_EQ(n.absolute, c.absolute) << c.in;
    EXPECT_EQ(n.parts, c.parts) << c.in;
    EXPECT_EQ(n.device, c.device) << c.in;
  }
}

TEST(ParseDosName, RefusesBadNamesInBothFamilies) {
  struct Case {
    const char* in;
    FileError error;
  };
  // Each error is a pair, the DOS code first and the runtime's number second. DOS code 3 covers
  // both a bad name and an empty folder, and only the second number, 64 or 76, tells them apart.
  const Case cases[] = {
      {"", {3, 64}},
      {"A B.DAT", {3, 64}},
      {"C:\\DATA\\\\X.DAT", {3, 76}},  // empty folder name
      {"FOO:", {3, 64}},               // a colon that names no device
      {"DA:TA\\X", {3, 64}},
      {"1:X.DAT", {15, 68}},
      {"DATA\\*.DAT", {3, 64}},  // wildcards outside a search
      {"*\\X.DAT", {3, 64}},
  };
  for (const auto& c : cases) {
    DosName n;
    EXPECT_EQ(parse_dos_name(c.in, &n), c.error) << c.in;
  }
  DosName n;
  // The third argument allows wildcards, but only in the last part. "C:\\D*\\X.DAT" is still a bad
  // name even in a search.
  EXPECT_FALSE(parse_dos_name("C:\\DATA\\*.DAT", &n, true));
  EXPECT_TRUE(n.wildcards);
  EXPECT_EQ(parse_dos_name("C:\\D*\\X.DAT", &n, true), (FileError{3, 64}));
}

TEST(Wildcards, MatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"?TYP2.DAT", "ATYP2.DAT", true},
      {"?TYP2.DAT", "ABTYP2.DAT", false},
      {"?TYP2.DAT", "TYP2.DAT", false},
      {"SVCLASS?.DAT", "SVCLASS1.DAT", true},
      {"SVCLASS?.DAT", "SVCLASS.DAT", true},  // "?" matches the blank after the stem
      {"SVCLASS?.DAT", "SVCLASS1.IDX", false},
      {"*.*", "COMPANY", true},               // no extension
      {"*.*", "AIRCRAFT.DAT", true},
      {"*.DAT", "COMPANY", false},
      {"*", "COMPANY", true},
      {"*", "AIRCRAFT.DAT", false},
      {"A*B.DAT", "AXX.DAT", true},           // after "*" the rest of the stem is ignored
      {"N???.PUR", "N12.PUR", true},
      {"N???.PUR", "N1234.PUR", false},
      {"PRTCODES.*", "PRTCODES", true},
      {"PRTCODES.*", "PRTCODES.EPS", true},
      {"*.CMX", "FILE.CMX", true},
      {"*.*", "..", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Wildcards, NameTemplatesFillFromTheSource) {
  struct Case {
    const char* tmpl;
    const char* name;
    const char* out;
  };
  const Case cases[] = {
      {"*.BAK", "COMPANY", "COMPANY.BAK"},
      {"*.*", "AIRCRAFT.DAT", "AIRCRAFT.DAT"},
      {"??X*.*", "ABCDEF.TXT", "ABXDEF.TXT"},
      {"*.B?K", "FILE.DAT", "FILE.BAK"},
      {"NEW.*", "OLD.DAT", "NEW.DAT"},
      {"*.", "CREW.DAT", "CREW"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_name_template(c.tmpl, c.name), c.out) << c.tmpl;
}

TEST(HostNames, OnlyValidShortNamesAreVisible) {
  struct Case {
    const char* host;
    const char* upper;  // nullptr: not visible
  };
  // Host names are judged as they stand, without the repairs of clean_component.
  // "longfilename.dat" and "FILE." stay hidden instead of appearing under a shortened name that no
  // host file has.
  const Case cases[] = {
      {"AIRCRAFT.DAT", "AIRCRAFT.DAT"}, {"aircraft.dat", "AIRCRAFT.DAT"}, {"Company", "COMPANY"},
      {"longfilename.dat", nullptr},    {"a b.dat", nullptr},            {".hidden", nullptr},
      {".VIRNDISK", nullptr},           {"FILE.", nullptr},              {"A.B.C", nullptr},
      {"NAME.TOOL", nullptr},           {"caf\xc3\xa9.txt", nullptr},    {".", nullptr},
      {"..", nullptr},
  };
  for (const auto& c : cases) {
    std::string up;
    bool visible = is_dos_visible(c.host, &up);
    EXPECT_EQ(visible, c.upper != nullptr) << c.host;
    if (c.upper && visible) {
      EXPECT_EQ(up, c.upper);
    }
  }
}

TEST(AbsoluteParts, DotDotStaysInsideTheDrive) {
  struct Case {
    const char* cwd;
    const char* name;
    std::vector<std::string> parts;
  };
  // A ".." at the root has no effect. From \DATA the first one reaches the root and the other two
  // stay there, which leaves ETC\PASSWD inside the drive. A leading "\" sets the current directory
  // aside.
  const Case cases[] = {
      {"\\DATA", "X.DAT", {"DATA", "X.DAT"}},
      {"\\DATA\\SUB", "..\\Y", {"DATA", "Y"}},
      {"\\DATA", "..\\..\\..\\ETC\\PASSWD", {"ETC", "PASSWD"}},
      {"\\", "..", {}},
      {"\\DATA", "\\ROOT.DAT", {"ROOT.DAT"}},
      {"\\DATA", ".\\.\\Z", {"DATA", "Z"}},
  };
  for (const auto& c : cases) {
    DosName n;
    ASSERT_FALSE(parse_dos_name(c.name, &n)) << c.name;
    EXPECT_EQ(absolute_parts(c.cwd, n), c.parts) << c.cwd << " + " << c.name;
  }
  EXPECT_EQ(dos_path_text({}), "\\");
  EXPECT_EQ(dos_path_text({"DATA", "X.DAT"}), "\\DATA\\X.DAT");
}

TEST(ResolveHostPath, FindsEntriesWhateverTheirCase) {
  // The host file system must tell upper from lower case. Otherwise Company and COMPANY would be
  // one file and the choice between them could not be tested.
  TempDir root;
  root.touch("data/aircraft.dat");
  root.touch("data/Company");
  root.touch("data/COMPANY");
  root.touch("data/longfilename.dat");
  root.touch("file.dat");

  HostPath p;
  ASSERT_FALSE(resolve_host_path(root.path, {"DATA", "AIRCRAFT.DAT"}, &p));
  EXPECT_TRUE(p.exists);
  // The result carries the spelling found on the host, not the one asked for, so the path can be
  // opened directly.
  EXPECT_EQ(p.path(), (root.path / "data" / "aircraft.dat").string());

  // Of two host names that differ only in case, the upper-case one.
  ASSERT_FALSE(resolve_host_path(root.path, {"DATA", "COMPANY"}, &p));
  EXPECT_EQ(p.leaf, "COMPANY");

  // DOS cuts LONGFILENAME.DAT to LONGFILE.DAT, which the long host name is not.
  ASSERT_FALSE(resolve_host_path(root.path, {"DATA", "LONGFILE.DAT"}, &p));
  // A missing last part is no error: the call succeeds with exists false, which lets a caller
  // create the file at that path. A missing folder on the way does fail, as checked below.
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.leaf, "LONGFILE.DAT");  // a new file is created in upper case

  // An empty list of parts means the root folder of the drive itself.
  ASSERT_FALSE(resolve_host_path(root.path, {}, &p));
  EXPECT_TRUE(p.is_directory);
  EXPECT_EQ(p.path(), root.path.string());

  EXPECT_EQ(resolve_host_path(root.path, {"NODIR", "X.DAT"}, &p), (FileError{3, 76}));
  // A file in the place of a folder gives the same error as a folder that doesn't exist.
  EXPECT_EQ(resolve_host_path(root.path, {"FILE.DAT", "X.DAT"}, &p), (FileError{3, 76}));
}

}  // namespace
}  // namespace virn

// The renderer, virn-print and the pdf: device lay out a capture a piece and
// a page at a time: the pages, the text and the PDF are byte for byte those
// of the whole capture at once (the digests were taken from the layout of
// the whole capture before it was made page by page).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "print/captures.h"
#include "support/harness.h"
#include "support/program_run.h"
#include "virn/platform/printers.h"
#include "virn/print/pdf.h"
#include "virn/print/pdf_module.h"
#include "virn/print/render.h"

namespace virn::print {
namespace {

namespace fs = std::filesystem;

struct Pinned {
  uint32_t seed;
  int report_pages, odd_pages;
  const char* text;
  const char* pdf;
};
// Report pages only; both kinds; odd pages only; a capture of one line.
const Pinned kPinned[] = {
    {7, 3, 0, "578fec5c2b035781", "a2df30084e31257d"},
    {11, 1, 2, "68ce9bd94bfe765f", "07d2ec16588c5894"},
    {13, 0, 1, "a7d3762efac894c0", "1fc6f42a20d34903"},
    {17, 0, 0, "4f606dd970598f8e", "4b96b04ffeef4536"},
};

std::string capture_of(const Pinned& p) { return test::CaptureMaker(p.seed).capture(p.report_pages, p.odd_pages); }

// The pages of the capture fed in pieces of the size.
Document in_pieces(const std::string& capture, size_t piece) {
  Document document;
  Renderer renderer([&](Page&& page) { document.pages.push_back(std::move(page)); });
  for (size_t at = 0; at < capture.size(); at += piece) renderer.feed(std::string_view(capture).substr(at, piece));
  renderer.finish();
  document.cut_lines = renderer.cut_lines();
  document.unknown_escapes = renderer.unknown_escapes();
  return document;
}

bool same_pages(const Document& a, const Document& b) {
  if (a.pages.size() != b.pages.size()) return false;
  for (size_t p = 0; p < a.pages.size(); ++p) {
    const auto& la = a.pages[p].lines;
    const auto& lb = b.pages[p].lines;
    if (la.size() != lb.size()) return false;
    for (size_t l = 0; l < la.size(); ++l)
      if (la[l].glyphs != lb[l].glyphs) return false;
  }
  return a.cut_lines == b.cut_lines && a.unknown_escapes == b.unknown_escapes;
}

TEST(PageByPage, PiecesOfAnySizeGiveThePagesOfTheWhole) {
  for (const Pinned& p : kPinned) {
    const std::string capture = capture_of(p);
    const Document whole = render(capture);
    EXPECT_EQ(test::digest(to_text(whole)), p.text) << p.seed;
    std::string pdf, error;
    ASSERT_TRUE(write_pdf(whole, &pdf, &error)) << error;
    EXPECT_EQ(test::digest(test::without_date(pdf)), p.pdf) << p.seed;
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4096)})
      EXPECT_TRUE(same_pages(in_pieces(capture, piece), whole)) << p.seed << " in pieces of " << piece;
  }
}

TEST(PageByPage, VirnPrintWritesTheSameTextAndPdf) {
  test::TempDir dir;
  const std::string tool = test::program_path("virn-print");
  for (const Pinned& p : kPinned) {
    dir.write("capture.prn", capture_of(p));
    test::ProgramRun text = test::run_piped(tool, {}, {"--text", (dir / "capture.prn").string()});
    EXPECT_EQ(test::digest(text.out), p.text) << p.seed;
    test::ProgramRun pdf = test::run_piped(tool, {}, {"-o", (dir / "out.pdf").string(), (dir / "capture.prn").string()});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(test::digest(test::without_date(dir.read("out.pdf"))), p.pdf) << p.seed;
  }
}

// The pdf: device, written in small pieces: a short job held in memory, and
// one long enough to be kept in a file until its close; with the writer
// linked in (virn-print's) and through the module the programs load.
TEST(PageByPage, ThePdfDeviceMakesThePdfOfTheWholeJob) {
  auto module = std::make_shared<PdfModule>(VIRN_PDF_MODULE);
  const struct {
    const char* name;
    HostPrinters::PrintoutMaker maker;
  } makers[] = {
      {"linked", printout_pdf},
      {"module", [module](const HostPrinters::PrintoutReader& job, const HostPrinters::PrintoutSink& file,
                          std::string* error) { return module->printout(job, file, error); }},
  };
  test::CaptureMaker long_job(23);
  const std::string long_capture = long_job.capture(600, 20);
  ASSERT_GT(long_capture.size(), size_t(1) << 20);
  struct Job {
    std::string capture;
    size_t piece;
  } jobs[] = {{capture_of(kPinned[1]), 5}, {long_capture, 4093}};
  for (const auto& maker : makers) {
    test::TempDir dir;
    const fs::path folder = dir / "printouts";
    DateTime now{2026, 12, 23, 10, 30, 0, 0};
    HostPrinters printers({{"LPT1", DeviceTarget{"", {}, folder.string()}}}, [&now] { return now; });
    printers.set_printout_maker(maker.maker);
    for (const Job& job : jobs) {
      int error = 0;
      auto stream = printers.open("LPT1", &error);
      ASSERT_TRUE(stream) << error;
      for (size_t at = 0; at < job.capture.size(); at += job.piece)
        ASSERT_TRUE(stream->write(std::string_view(job.capture).substr(at, job.piece)));
      ASSERT_TRUE(stream->close()) << maker.name;
      const fs::path made = folder / printout_name("LPT1", now, 1);
      std::string want, why;
      ASSERT_TRUE(write_pdf(render(job.capture), &want, &why)) << why;
      EXPECT_EQ(test::without_date(test::read_file(made)), test::without_date(want)) << maker.name;
      fs::remove(made);
    }
    // Only the printouts were ever left: no work file, no kept job.
    EXPECT_TRUE(fs::is_empty(folder)) << maker.name;
  }
}

// A program whose PDF writer module is missing or is not one: the job
// fails with the reason, as a missing font does, and leaves no file.
TEST(PageByPage, AModuleThatCannotBeLoadedFailsTheJobWithWhy) {
  test::TempDir dir;
  dir.write("not-a-module.so", "text");
  const struct {
    std::string path, why;
  } cases[] = {
      {(dir / "lib" / "virn" / "virn-pdf.so").string(), "cannot open shared object file"},
      {(dir / "not-a-module.so").string(), "not-a-module.so"},
      {"", "the program's folder is unknown"},
  };
  for (const auto& c : cases) {
    PdfModule module(c.path);
    const fs::path folder = dir / "printouts";
    HostPrinters printers({{"LPT1", DeviceTarget{"", {}, folder.string()}}});
    std::string why;
    printers.set_printout_maker([&](const HostPrinters::PrintoutReader& job, const HostPrinters::PrintoutSink& file,
                                    std::string* error) {
      const bool made = module.printout(job, file, error);
      why = *error;
      return made;
    });
    int error = 0;
    auto stream = printers.open("LPT1", &error);
    ASSERT_TRUE(stream) << error;
    ASSERT_TRUE(stream->write("A LINE\r\n\f"));
    EXPECT_FALSE(stream->close()) << c.path;
    EXPECT_EQ(why.rfind("cannot load the PDF writer: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(folder)) << c.path;
  }
  EXPECT_EQ(pdf_module_path(""), "");
  EXPECT_EQ(pdf_module_path("/opt/virn/bin"), "/opt/virn/lib/virn/virn-pdf.so");
}

}  // namespace
}  // namespace virn::print

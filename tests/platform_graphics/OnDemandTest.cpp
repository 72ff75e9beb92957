// Libraries that only some screens need are opened when first used, not at
// start: a library or function that is missing is a failure with its
// reason, the PDF module is looked for where it says, and poppler is in the
// process only once a PDF has been read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/OnDemandLibrary.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Pdf.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/MappedLibraries.h"

namespace platform {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using nimbra::test::isLibraryMapped;

std::string onePagePdf() {
  auto pdf = Context::pdfInMemory(Size(120, 80));
  pdf->beginPage();
  pdf->setFillColor(Color::black());
  pdf->fillRect(Rect(0, 0, 10, 10));
  pdf->endPage();
  pdf->close();
  return pdf->pdfData();
}

TEST(OnDemandLibrary, OpensTheFirstFileThatLoadsAndSaysWhyWhenNoneDoesOrAFunctionIsMissing) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* symbol;
    bool ok;
    std::vector<std::string> reasonNames;  // what the reason must name
  };
  const Case cases[] = {
      {"present", {"libm.so.6"}, "cos", true, {}},
      {"falls back to the second file", {"libnimbra-no-such.so.9", "libm.so.6"}, "cos", true, {}},
      {"no file loads",
       {"libnimbra-no-such.so.9", "/nonexistent/libother.so"},
       "cos",
       false,
       {"testing features", "libnimbra-no-such.so.9", "/nonexistent/libother.so", "cannot open"}},
      {"a function missing", {"libm.so.6"}, "nimbra_no_such_function", false,
       {"testing features", "libm.so.6", "nimbra_no_such_function"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnDemandLibrary library("testing features", c.files);
    const bool opened = library.open().ok();
    double (*cosine)(double) = nullptr;
    library.bind(cosine, c.symbol);
    const auto outcome = library.finish();
    EXPECT_EQ(outcome.ok(), c.ok);
    if (c.ok) {
      ASSERT_NE(cosine, nullptr);
      EXPECT_EQ(cosine(0.0), 1.0) << "the looked-up pointer is the library's function";
      EXPECT_EQ(library.file(), "libm.so.6");
      continue;
    }
    EXPECT_EQ(outcome.error().code(), Error::Code::Storage);
    for (const auto& name : c.reasonNames) EXPECT_TRUE(contains(outcome.error().message(), name)) << outcome.error().message();
    if (!opened) { EXPECT_EQ(cosine, nullptr) << "nothing is looked up in a library that is not open"; }
  }
}

// Each of these runs in a process of its own (threadsafe death-test style
// starts the test program again), so that what an earlier test loaded does
// not count.
class PdfOnDemand : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PdfOnDemand, PopplerIsLoadedByTheFirstPdfNotBefore) {
  const std::string bytes = onePagePdf();  // cairo writes it; poppler reads it
  EXPECT_EXIT(
      {
        if (isLibraryMapped("libpoppler")) std::exit(3);
        auto document = PdfDocument::read(bytes);
        if (!document) {
          std::fprintf(stderr, "%s\n", document.error().message().c_str());
          std::exit(4);
        }
        if ((*document)->pageCount() != 1 || (*document)->pageSize(0) != Size(120, 80)) std::exit(5);
        std::exit(isLibraryMapped("libpoppler") && isLibraryMapped("libnimbra-pdf") ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PdfOnDemand, AMissingModuleIsAFailureWithItsReasonNotACrash) {
  const std::string empty = fs::join(nimbra::test::sandboxRoot(), "no-modules");
  ASSERT_TRUE(fs::makeDir(empty).ok());
  const std::string bytes = onePagePdf();
  EXPECT_EXIT(
      {
        setenv("NIMBRA_MODULE_DIR", empty.c_str(), 1);
        auto document = PdfDocument::read(bytes);
        auto again = PdfDocument::available();
        if (document || again || PdfDocument::fromData(bytes) != nullptr) std::exit(3);
        // The reason says what is missing, where it was looked for, and the
        // loader's words; asking again gives the same answer.
        std::fprintf(stderr, "[%s] [%s]\n", document.error().message().c_str(), again.error().message().c_str());
        std::exit(document.error() == again.error() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0),
      "\\[reading PDF files is not available: .*no-modules/libnimbra-pdf.so could not be loaded \\(.*\\)\\]");
}

TEST(PdfRead, NotAPdfAndADamagedOneAreRefusedWithTheirReasons) {
  auto notPdf = PdfDocument::read("GIF89a not a pdf");
  ASSERT_FALSE(notPdf);
  EXPECT_EQ(notPdf.error().code(), Error::Code::RefusedInput);
  EXPECT_EQ(notPdf.error().message(), "not a PDF file");

  auto damaged = PdfDocument::read("%PDF-1.4\nthis is no PDF body at all\n");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().code(), Error::Code::RefusedInput);
  EXPECT_TRUE(contains(damaged.error().message(), "the PDF file cannot be read")) << damaged.error().message();
  EXPECT_TRUE(PdfDocument::available().ok()) << "a refused file says nothing of the module";
}

}  // namespace
}  // namespace platform

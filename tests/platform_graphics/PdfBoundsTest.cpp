// PDF files that number their objects far beyond their size: poppler sizes
// its cross-reference table by the largest number it meets, so a file of a
// few dozen bytes cost a gigabyte and seconds to open. Such a file is
// refused before poppler sees it, with the number and where it stands; a
// file numbering its objects within its means still reads — also one saved
// with updates appended, whose earlier "startxref" stands mid-file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/graphics/Pdf.h"
#include "platform/graphics/PdfBounds.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/IncrementalPdf.h"
#include "tests/support/ReportPdf.h"

using namespace platform;

namespace {

std::string corpusFile(const std::string& name) {
  return fs::readFile(fs::join(NIMBRA_FUZZ_CORPUS, "pdf/" + name)).value_or("");
}

// A one-page document whose last object is numbered `number`, with a
// correct cross-reference table of two sections.
std::string pdfNumbering(long number) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  offsets.push_back(pdf.size());
  pdf += std::to_string(number) + " 0 obj\n(last)\nendobj\n";
  const size_t xref = pdf.size();
  auto entry = [](size_t offset) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    return std::string(line);
  };
  pdf += "xref\n0 4\n0000000000 65535 f \n" + entry(offsets[0]) + entry(offsets[1]) + entry(offsets[2]);
  pdf += std::to_string(number) + " 1\n" + entry(offsets[3]);
  pdf += "trailer\n<< /Size " + std::to_string(number + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

const std::string kHead = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";

// `bytes` are refused before poppler sees them, saying the number is too
// large and where it stands.
void expectRefused(const std::string& bytes, const std::string& where) {
  auto read = PdfDocument::read(bytes);
  if (read.ok()) {
    ADD_FAILURE() << "read";
    return;
  }
  EXPECT_TRUE(read.error().is(Error::Code::RefusedInput)) << read.error().describe();
  EXPECT_NE(read.error().message().find("numbers an object"), std::string::npos) << read.error().describe();
  EXPECT_NE(read.error().message().find(where), std::string::npos) << read.error().describe();
}

TEST(PdfBounds, ObjectNumbersBeyondTheFilesMeansAreRefusedWithTheReason) {
  const struct {
    const char* what;
    std::string bytes;
    const char* where;
  } cases[] = {
      // Found by fuzz runs: 14 s and 1.2 GB, and 8 s and 400 MB.
      {"a 62-byte file numbering an object 30,000,000", corpusFile("pdf-object-number-30000000.pdf"),
       "an object header"},
      {"a damaged 182-byte file numbering an object 10,000,115", corpusFile("pdf-slow-182.pdf"), "an object header"},
      {"a header whose number ends its line", kHead + "30000000\n0 obj 0\n", "an object header"},
      {"a header whose number and generation run together", kHead + "300000000 obj\n", "an object header"},
      {"a table section", kHead + "xref\n0 30000000\n0000000000 65535 f \ntrailer << /Root 1 0 R >>\n",
       "a table section"},
      {"the trailer's size", kHead + "trailer << /Size 30000000 /Root 1 0 R >>\n", "the table size"},
      {"the trailer's size, its name escaped", kHead + "trailer << /S#69ze +30000000 /Root 1 0 R >>\n",
       "the table size"},
      {"a stream's table section", kHead + "2 0 obj << /Type /XRef /Size 3 /Index [0 3 29999990 10] /W [1 1 1] >>\n",
       "a stream's table section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    expectRefused(c.bytes, c.where);
  }
}

TEST(PdfBounds, ObjectsNumberedWithinTheFilesMeansStillRead) {
  // Up to the smallest bound, whatever the file's size.
  auto within = PdfDocument::read(pdfNumbering(pdf::kMinObjects - 1));
  ASSERT_TRUE(within.ok()) << within.error().describe();
  EXPECT_EQ((*within)->pageCount(), 1);
  EXPECT_EQ((*within)->pageSize(0), Size(100, 50));
  EXPECT_FALSE(PdfDocument::read(pdfNumbering(pdf::kMinObjects)).ok());
  // A larger file numbers further: a quarter of its bytes.
  std::string large = pdfNumbering(100'000);
  EXPECT_FALSE(PdfDocument::read(large).ok());
  large.insert(large.find("1 0 obj"), "%" + std::string(400'000, 'x') + "\n");
  // The table's offsets no longer hold; poppler finds the objects again.
  auto padded = PdfDocument::read(large);
  ASSERT_TRUE(padded.ok()) << padded.error().describe();
  EXPECT_EQ((*padded)->pageCount(), 1);
  // Numbers elsewhere are not object numbers.
  EXPECT_TRUE(pdf::checkBounds(kHead + "2 0 obj << /Length 99999999 /Count 30000000 >>\nendobj\n"
                                       "(30000000 0 R) 12345678 0 0 1 0 0 cm\n")
                  .ok());
}

// A note an editor added: one Ink stroke, red.
std::string inkNote(const std::string& points) {
  return "<< /Type /Annot /Subtype /Ink /Rect [0 0 595 842] /F 4 /C [1 0 0] /BS << /W 3 >> /InkList [[" + points +
         "]] >>";
}

TEST(PdfBounds, AFileSavedWithAppendedUpdatesReadsItsNewestRevision) {
  // cairo's report, its table past the first 64 KB as in any sizeable file.
  const std::string report = nimbra::test::reportPdf(60);
  ASSERT_GT(nimbra::test::lastTableOffset(report), pdf::kMinObjects);
  const std::string once = nimbra::test::annotateIncrementally(report, 0, inkNote("100 700 200 650 300 700"));
  const std::string twice = nimbra::test::annotateIncrementally(once, 2, inkNote("50 50 150 150"));
  const std::string small = nimbra::test::reportPdf(1);
  ASSERT_LT(nimbra::test::lastTableOffset(small), pdf::kMinObjects);
  const struct {
    const char* what;
    std::string bytes;
    int pages;
    std::vector<int> inkedPages;
  } cases[] = {
      {"one update after a large first save", once, 60, {0}},
      {"two updates, each after the last", twice, 60, {0, 2}},
      // The demo's minutes with a reviewer's stroke appended, as a viewer saves it.
      {"the minutes annotated elsewhere", corpusFile("pdf-incremental-update.pdf"), 2, {0}},
      {"one update after a small first save", nimbra::test::annotateIncrementally(small, 0, inkNote("1 2 3 4")), 1,
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_TRUE(pdf::checkBounds(c.bytes).ok()) << pdf::checkBounds(c.bytes).error().describe();
    auto read = PdfDocument::read(c.bytes);
    ASSERT_TRUE(read.ok()) << read.error().describe();
    EXPECT_EQ((*read)->pageCount(), c.pages);
    // The newest revision is the one read: the notes the updates added.
    for (int page = 0; page < c.pages; ++page) {
      const bool inked = std::find(c.inkedPages.begin(), c.inkedPages.end(), page) != c.inkedPages.end();
      const auto notes = (*read)->annotations(page);
      EXPECT_EQ(notes.size(), inked ? 1u : 0u) << "page " << page;
      if (inked && !notes.empty()) {
        EXPECT_EQ(notes[0].type, "Ink") << "page " << page;
      }
    }
  }
}

// A table poppler is sent to inside a longer word — the "xref" of an earlier
// "startxref" — whose numbers, read as "first count", would size the table
// to 30,000,009 entries (1.2 GB). The file is refused however it is sent
// there.
TEST(PdfBounds, ATableReachedInsideAWordIsStillChecked) {
  const std::string inside = "% an earlier save\nstartxref 9 30000000\n";
  auto at = [](const std::string& bytes) { return bytes.find("xref 9 30000000"); };
  auto tail = [](const std::string& bytes, size_t table) {
    return "startxref\n" + std::to_string(table) + "\n%%EOF\n";
  };
  // A good table at the end whose trailer's /Prev (written `prev`) leads
  // there, or (`key` "XRefStm") whose pointer to the cross-reference stream
  // of a file written for both kinds of reader does.
  auto viaTrailer = [&](const std::string& key, const std::string& prevFormat) {
    std::string bytes = kHead + inside;
    const size_t table = bytes.size();
    std::string prev = prevFormat;
    prev.replace(prev.find('P'), 1, std::to_string(at(bytes)));
    bytes += "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /" + key + " " +
             prev + " >>\n";
    return bytes + tail(bytes, table);
  };
  auto viaPrev = [&](const std::string& prevFormat) { return viaTrailer("Prev", prevFormat); };
  std::string direct = kHead + inside;
  direct += tail(direct, at(direct));
  // Bytes before the header: poppler counts offsets from "%PDF-".
  const std::string junk = "%PDF junk before the header\n";
  std::string shifted = junk + kHead + inside;
  shifted += tail(shifted, at(shifted) - junk.size());
  // A linearized file's first table follows its first object directly.
  std::string linearized = "%PDF-1.4\n1 0 obj\n<< /Linearized 1 /L LLLLLLLL /N 1 >>\nendobjxref 9 30000000\n"
                           "2 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer << /Root 2 0 R >>\n";
  linearized += tail(linearized, 0);
  char length[16];
  std::snprintf(length, sizeof length, "%8zu", linearized.size());
  linearized.replace(linearized.find("LLLLLLLL"), 8, length);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the last startxref", direct},
      {"a trailer's /Prev", viaPrev("P")},
      {"a trailer's /Prev written as a reference", viaPrev("P 0 R")},
      {"a trailer's /XRefStm", viaTrailer("XRefStm", "P")},
      {"the last startxref, counted from a header after junk", shifted},
      {"a linearized file's first table", linearized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(c.bytes, "a table section");
  }
}

TEST(PdfBounds, RefusingTakesLittleMemory) {
  auto childPeakKb = [](const std::function<void()>& work) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      _exit(0);
    }
    nimbra::test::adoptChild(pid);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1L;
    return static_cast<long>(usage.ru_maxrss);
  };
  // The baseline opens a good document, so poppler is loaded in both.
  const std::string good = pdfNumbering(4);
  const long idle = childPeakKb([&] { (void)PdfDocument::read(good); });
  ASSERT_GT(idle, 0);
  for (const std::string name : {"pdf-object-number-30000000.pdf", "pdf-slow-182.pdf"}) {
    SCOPED_TRACE(name);
    const std::string bytes = corpusFile(name);
    ASSERT_FALSE(bytes.empty());
    const long peak = childPeakKb([&] {
      (void)PdfDocument::read(good);
      (void)PdfDocument::read(bytes);
    });
    EXPECT_LT(peak - idle, 50 * 1024) << "KB over a child that reads a good document";
  }
}

}  // namespace

// PDF files that number their objects far beyond their size: poppler sizes
// its cross-reference table by the largest number it meets, so a file of a
// few dozen bytes cost a gigabyte and seconds to open. Such a file is
// refused before poppler sees it, with the number and where it stands; a
// file numbering its objects within its means still reads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/graphics/Pdf.h"
#include "platform/graphics/PdfBounds.h"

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
    auto read = PdfDocument::read(c.bytes);
    if (read.ok()) {
      ADD_FAILURE() << "read";
      continue;
    }
    EXPECT_TRUE(read.error().is(Error::Code::RefusedInput)) << read.error().describe();
    EXPECT_NE(read.error().message().find("numbers an object"), std::string::npos) << read.error().describe();
    EXPECT_NE(read.error().message().find(c.where), std::string::npos) << read.error().describe();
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

TEST(PdfBounds, RefusingTakesLittleMemory) {
  auto childPeakKb = [](const std::function<void()>& work) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      _exit(0);
    }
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

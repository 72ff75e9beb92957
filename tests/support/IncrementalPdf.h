#pragma once
// Saving a PDF the way an editor does when someone signs or annotates it:
// the file is left as it is and an update is appended after its "%%EOF" —
// the changed and new objects, a cross-reference section for just those,
// and a trailer whose /Prev points at the table before. Readers take the
// newest revision; the earlier "startxref … %%EOF" stays in the middle of
// the file.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace nimbra::test {

// The number after the file's last "startxref": where its newest table is.
inline long lastTableOffset(const std::string& pdf) {
  const size_t at = pdf.rfind("startxref");
  if (at == std::string::npos) return -1;
  return std::strtol(pdf.c_str() + at + 9, nullptr, 10);
}

// The value of `key` ("/Size", "/Root") in the file's newest trailer, as
// written: "26", "1 0 R".
inline std::string trailerValue(const std::string& pdf, const std::string& key) {
  const size_t trailer = pdf.rfind("trailer");
  size_t at = pdf.find(key, trailer == std::string::npos ? 0 : trailer);
  if (at == std::string::npos) return {};
  at = pdf.find_first_not_of(" \r\n", at + key.size());
  const size_t end = key == "/Root" ? pdf.find('R', at) + 1 : pdf.find_first_not_of("0123456789", at);
  return pdf.substr(at, end - at);
}
inline int trailerSize(const std::string& pdf) { return std::atoi(trailerValue(pdf, "/Size").c_str()); }

// `pdf` with one update appended: `objects` maps an object's number to its
// new body (a changed object keeps its number, a new one takes the next).
// The trailer keeps the document's /Root.
inline std::string appendUpdate(std::string pdf, const std::map<int, std::string>& objects) {
  const long prev = lastTableOffset(pdf);
  const std::string root = trailerValue(pdf, "/Root");
  int size = trailerSize(pdf);
  if (!pdf.empty() && pdf.back() != '\n') pdf += '\n';
  std::map<int, size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets[number] = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    if (number + 1 > size) size = number + 1;
  }
  const size_t table = pdf.size();
  pdf += "xref\n0 1\n0000000000 65535 f \n";
  // One subsection per run of consecutive numbers.
  for (auto run = offsets.begin(); run != offsets.end();) {
    auto end = run;
    int count = 0;
    while (end != offsets.end() && end->first == run->first + count) ++end, ++count;
    pdf += std::to_string(run->first) + " " + std::to_string(count) + "\n";
    for (auto it = run; it != end; ++it) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
      pdf += line;
    }
    run = end;
  }
  pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root " + root + " /Prev " + std::to_string(prev) +
         " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

// The object that holds the `index`th "/Type /Page" dictionary in file
// order (cairo writes its pages in order): its number and its body.
struct PdfObjectText {
  int number = 0;
  std::string body;
};
inline PdfObjectText pageObject(const std::string& pdf, int index) {
  size_t at = 0;
  for (int seen = -1; seen < index;) {
    at = pdf.find("/Type /Page", at);
    if (at == std::string::npos) return {};
    at += 11;
    const char next = at < pdf.size() ? pdf[at] : ' ';
    if (next != 's') ++seen;  // not "/Type /Pages"
  }
  const size_t header = pdf.rfind(" 0 obj", at);
  size_t numberAt = pdf.find_last_not_of("0123456789", header - 1);
  numberAt = numberAt == std::string::npos ? 0 : numberAt + 1;
  const size_t bodyAt = header + 6;
  const size_t end = pdf.find("endobj", at);
  PdfObjectText page;
  page.number = static_cast<int>(std::strtol(pdf.c_str() + numberAt, nullptr, 10));
  page.body = pdf.substr(bodyAt, end - bodyAt);
  return page;
}

// `pdf` with the annotation `annot` ("<< /Type /Annot /Subtype /Ink … >>")
// added to page `index` by an appended update, as a viewer saves a note: the
// page is written again with "/Annots [N 0 R]" and the annotation is the new
// object N. The page must have no /Annots yet.
inline std::string annotateIncrementally(const std::string& pdf, int index, const std::string& annot) {
  PdfObjectText page = pageObject(pdf, index);
  if (page.number == 0) return {};
  const int number = trailerSize(pdf);
  const size_t open = page.body.find("<<");
  page.body.insert(open + 2, " /Annots [" + std::to_string(number) + " 0 R]");
  return appendUpdate(pdf, {{page.number, page.body}, {number, annot}});
}

}  // namespace nimbra::test

// Writes the demo's contract (server/demo/files/contract.pdf): 24 A4 pages
// of a purchase contract, drawn with cairo, carrying the ink of an earlier
// review as the review reads it: Ink annotations ("InkList" strokes in page
// coordinates, "BS" width, "C" colour) on pages 1, 3, 12 and 24, so that
// the review shows three groups of pages and ink drawn into them.
//
//   build/server/demo/tools/nimbra-demo-contract-pdf server/demo/files/contract.pdf
//
// cairo writes no annotations: the file is written again with them (cairo's
// objects, each marked page with its "Annots", the annotations after them,
// one cross-reference table). Not as an update appended to cairo's file: the
// client's check of what a PDF may make its reader allocate refuses such a
// file (it reads cairo's "startxref" offset and the next object's number as
// a table section). The strokes are those of ContractInk.cpp, where the
// demo's tests look for them too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "server/demo/tools/ContractInk.h"

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
using nimbra::demo::ContractInk;
using nimbra::demo::kContractPage;
using nimbra::demo::kContractPages;

const char* const kClauses[] = {
    "合同标的",   "合同金额",   "交货时间与地点", "包装与运输", "验收标准",   "付款方式",   "质量保证",
    "售后服务",   "培训与技术支持", "知识产权", "保密义务",   "廉洁条款",   "变更与解除", "违约责任",
    "不可抗力",   "通知与送达", "争议解决",   "合同生效",   "附件清单",   "其他约定",   "补充条款",
    "联系方式",
};

// Sentences a clause is made of, taken in turn (few distinct characters
// keep the embedded font small).
const char* const kSentences[] = {
    "乙方应按本合同约定的品名、型号、数量和质量标准向甲方提供货物，并保证货物为全新、未使用过的合格产品。",
    "甲方应在收到乙方开具的合法有效发票后十五个工作日内，按本条约定的比例向乙方支付相应款项。",
    "货物的包装应符合国家标准或行业标准，适合长途运输，并有防潮、防震、防锈等保护措施。",
    "验收由甲乙双方共同进行，验收合格后双方签署验收单；验收不合格的，乙方应在七日内免费更换。",
    "乙方保证所提供的货物不侵犯任何第三方的专利权、商标权或著作权，否则由乙方承担全部责任。",
    "任何一方对在履行本合同过程中知悉的对方商业秘密负有保密义务，该义务在合同终止后继续有效。",
    "一方违反本合同约定的，应向守约方支付违约金，违约金不足以弥补损失的，还应赔偿实际损失。",
    "因不可抗力不能履行合同的，受影响一方应及时通知对方，并在十日内提供有关机构出具的证明。",
    "本合同未尽事宜，由双方协商解决；协商不成的，任何一方均可向甲方所在地人民法院提起诉讼。",
    "本合同一式四份，甲乙双方各执两份，具有同等法律效力，自双方签字盖章之日起生效。",
};

const char* const kNumbers[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// "第十二条" and the like, for 1 to 29.
std::string clauseNumber(int n) {
  std::string text = "第";
  if (n >= 20) text += std::string(kNumbers[n / 10 - 1]);
  if (n >= 10) text += "十";
  if (n % 10 != 0) text += kNumbers[n % 10 - 1];
  return text + "条";
}

// One weight only: a second embedded face would add some 50 KB.
platform::TextStyle style(double size, Color colour) {
  platform::TextStyle s;
  s.font = platform::Font::named("MicrosoftYaHei", size);
  s.color = colour;
  return s;
}

const Color kInk = Color::rgb255(30, 30, 30);
const Color kGrey = Color::rgb255(120, 120, 130);
const Color kRule = Color::rgb255(200, 200, 210);

void pageFrame(platform::Context& pdf, int page) {
  const Size a4 = kContractPage;
  pdf.setFillColor(Color::white());
  pdf.fillRect(Rect(Point(), a4));
  (void)platform::drawText(pdf, "办公设备年度采购合同", Rect(60, 36, 300, 16), style(9, kGrey));
  (void)platform::drawText(pdf, "合同编号 NB-CG-2026-031", Rect(335, 36, 200, 16),
                           [] {
                             auto s = style(9, kGrey);
                             s.alignment = platform::TextAlignment::Right;
                             return s;
                           }());
  pdf.setStrokeColor(kRule);
  pdf.setLineWidth(1);
  pdf.strokeLineSegments({Point(60, 56), Point(535, 56), Point(60, 790), Point(535, 790)});
  auto footer = style(9, kGrey);
  footer.alignment = platform::TextAlignment::Center;
  (void)platform::drawText(pdf, "第 " + std::to_string(page) + " 页 共 " + std::to_string(kContractPages) + " 页",
                           Rect(60, 798, 475, 16), footer);
}

// Paragraphs from `y` down to the page's foot, sentences taken from `first`.
void body(platform::Context& pdf, double y, int first) {
  const auto text = style(11, kInk);
  for (int k = 0; y < 730; ++k) {
    const std::string paragraph = std::to_string(k + 1) + ". " +
                                  kSentences[(first + k) % std::size(kSentences)] +
                                  kSentences[(first + k + 3) % std::size(kSentences)];
    const Size used = platform::drawText(pdf, paragraph, Rect(60, y, 475, 790 - y), text);
    y += used.height + 12;
  }
}

void cover(platform::Context& pdf) {
  auto title = style(22, kInk);
  title.alignment = platform::TextAlignment::Center;
  (void)platform::drawText(pdf, "办公设备年度采购合同", Rect(60, 90, 475, 34), title);
  const auto text = style(12, kInk);
  const char* lines[] = {
      "甲方（采购方）：Nimbra 演示集团",
      "乙方（供应方）：北京远景办公设备有限公司",
      "签订地点：北京市",
      "",
      "合同总金额：人民币壹佰贰拾捌万元整（¥1,280,000.00）",
      "",
      "甲乙双方根据《中华人民共和国民法典》及有关法律法规，本着平等互利、",
      "诚实信用的原则，经友好协商，就甲方向乙方采购办公设备事宜达成以下协议，",
      "以资共同遵守。",
  };
  double y = 170;
  for (const char* line : lines) {
    (void)platform::drawText(pdf, line, Rect(60, y, 475, 20), text);
    y += 26;
  }
  // The goods, as a ruled table.
  const char* header[] = {"序号", "品名", "数量", "单价（元）", "金额（元）"};
  const char* rows[][5] = {
      {"1", "台式计算机", "120", "6,500.00", "780,000.00"},  {"2", "激光打印机", "40", "4,200.00", "168,000.00"},
      {"3", "投影仪", "18", "9,000.00", "162,000.00"},        {"4", "碎纸机", "50", "1,400.00", "70,000.00"},
      {"5", "会议平板", "5", "20,000.00", "100,000.00"},
  };
  const double columns[] = {60, 110, 250, 320, 425, 535};
  y = 440;
  pdf.setStrokeColor(kRule);
  for (int r = 0; r <= 6; ++r) pdf.strokeLineSegments({Point(60, y + r * 28), Point(535, y + r * 28)});
  for (double x : columns) pdf.strokeLineSegments({Point(x, y), Point(x, y + 6 * 28)});
  for (int c = 0; c < 5; ++c)
    (void)platform::drawText(pdf, header[c], Rect(columns[c] + 6, y + 6, columns[c + 1] - columns[c] - 12, 18),
                             style(11, kInk));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      (void)platform::drawText(pdf, rows[r][c],
                               Rect(columns[c] + 6, y + 28 * (r + 1) + 6, columns[c + 1] - columns[c] - 12, 18),
                               style(11, kInk));
  body(pdf, 640, 0);
}

void clause(platform::Context& pdf, int page) {
  const int n = page - 1;
  (void)platform::drawText(pdf, clauseNumber(n) + "  " + kClauses[(n - 1) % std::size(kClauses)],
                           Rect(60, 76, 475, 24), style(15, kInk));
  body(pdf, 116, n);
}

void signatures(platform::Context& pdf) {
  (void)platform::drawText(pdf, "签署页", Rect(60, 76, 475, 24), style(15, kInk));
  (void)platform::drawText(pdf, "（本页无正文，为《办公设备年度采购合同》之签署页）", Rect(60, 116, 475, 20),
                           style(11, kGrey));
  const auto text = style(12, kInk);
  const char* left[] = {"甲方（盖章）：Nimbra 演示集团", "授权代表（签字）：", "日期：    年    月    日"};
  const char* right[] = {"乙方（盖章）：北京远景办公设备有限公司", "授权代表（签字）：", "日期：    年    月    日"};
  for (int i = 0; i < 3; ++i) {
    (void)platform::drawText(pdf, left[i], Rect(60, 200 + i * 60, 475, 20), text);
    (void)platform::drawText(pdf, right[i], Rect(60, 440 + i * 60, 475, 20), text);
  }
}

// ---------------------------------------------------------------------------
// The annotations

struct Parsed {
  std::map<int, size_t> offsets;  // object number → offset of "N 0 obj"
  int size = 0;                   // the trailer's /Size
  int root = 0;
  size_t startxref = 0;
};

std::optional<Parsed> parse(const std::string& pdf) {
  Parsed p;
  const size_t at = pdf.rfind("startxref");
  if (at == std::string::npos) return std::nullopt;
  p.startxref = std::stoul(pdf.substr(at + 9));
  if (pdf.compare(p.startxref, 4, "xref") != 0) return std::nullopt;  // a classic table, as cairo writes
  size_t pos = p.startxref + 4;
  auto skipSpace = [&] {
    while (pos < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[pos]))) ++pos;
  };
  skipSpace();
  while (pos < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[pos]))) {
    size_t used = 0;
    const int first = std::stoi(pdf.substr(pos), &used);
    pos += used;
    const int count = std::stoi(pdf.substr(pos), &used);
    pos += used;
    skipSpace();
    for (int i = 0; i < count; ++i, pos += 20)
      if (pdf[pos + 17] == 'n') p.offsets[first + i] = std::stoul(pdf.substr(pos, 10));
    skipSpace();
  }
  std::smatch m;
  const std::string trailer = pdf.substr(pos);
  if (!std::regex_search(trailer, m, std::regex(R"(/Size\s+(\d+))"))) return std::nullopt;
  p.size = std::stoi(m[1]);
  if (!std::regex_search(trailer, m, std::regex(R"(/Root\s+(\d+)\s+0\s+R)"))) return std::nullopt;
  p.root = std::stoi(m[1]);
  return p;
}

// The text of object `n` between "obj" and "endobj".
std::string objectBody(const std::string& pdf, const Parsed& p, int n) {
  const size_t start = pdf.find("obj", p.offsets.at(n)) + 3;
  return pdf.substr(start, pdf.find("endobj", start) - start);
}

std::vector<int> refsIn(const std::string& text) {
  std::vector<int> refs;
  static const std::regex ref(R"((\d+)\s+0\s+R)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it)
    refs.push_back(std::stoi((*it)[1]));
  return refs;
}

// The page objects in order (a flat page tree, as cairo writes it).
std::vector<int> pageObjects(const std::string& pdf, const Parsed& p) {
  std::smatch m;
  const std::string catalog = objectBody(pdf, p, p.root);
  if (!std::regex_search(catalog, m, std::regex(R"(/Pages\s+(\d+)\s+0\s+R)"))) return {};
  const std::string tree = objectBody(pdf, p, std::stoi(m[1]));
  const size_t kids = tree.find("/Kids");
  if (kids == std::string::npos) return {};
  return refsIn(tree.substr(kids, tree.find(']', kids) - kids));
}

// A text string as PDF writes any text: UTF-16BE with its mark, in hex.
std::string textString(const std::u16string& text) {
  std::string hex = "<FEFF";
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    hex += buf;
  }
  return hex + ">";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// One Ink annotation: the strokes in the file's coordinates (y up), its
// box around them.
std::string inkAnnotation(const ContractInk& ink, int pageRef) {
  const double h = kContractPage.height;
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  std::string list;
  for (const auto& stroke : ink.strokes) {
    list += "[";
    for (const Point& q : stroke) {
      const double x = q.x, y = h - q.y;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      list += number(x) + " " + number(y) + " ";
    }
    list.back() = ']';
  }
  const double pad = ink.width;
  return "<< /Type /Annot /Subtype /Ink /P " + std::to_string(pageRef) + " 0 R /F 4 /Rect [" + number(x0 - pad) +
         " " + number(y0 - pad) + " " + number(x1 + pad) + " " + number(y1 + pad) + "] /T " +
         textString(u"王五") + " /Contents " + textString(ink.note) +
         " /M (D:20261203091200+08'00') /BS << /W " + number(ink.width) + " >> /C [" + number(ink.colour.r) + " " +
         number(ink.colour.g) + " " + number(ink.colour.b) + "] /InkList [" + list + "] >>";
}

std::optional<std::string> withInk(const std::string& pdf) {
  const auto parsed = parse(pdf);
  if (!parsed) return std::nullopt;
  const std::vector<int> pages = pageObjects(pdf, *parsed);
  if (static_cast<int>(pages.size()) != kContractPages) return std::nullopt;

  // Object number → its body: cairo's, each marked page with its
  // annotations, then the annotations.
  std::map<int, std::string> objects;
  for (const auto& [n, offset] : parsed->offsets) objects[n] = objectBody(pdf, *parsed, n);
  int next = parsed->size;
  for (const ContractInk& ink : nimbra::demo::contractInk()) {
    const int page = pages.at(ink.page - 1);
    std::string& dict = objects.at(page);
    if (dict.find("/Annots") == std::string::npos) {
      const size_t end = dict.rfind(">>");
      if (end == std::string::npos) return std::nullopt;
      dict.insert(end, " /Annots [ ] ");
    }
    dict.insert(dict.find("/Annots [") + 9, " " + std::to_string(next) + " 0 R");
    objects[next++] = "\n" + inkAnnotation(ink, page) + "\n";
  }

  size_t first = pdf.size();
  for (const auto& [n, offset] : parsed->offsets) first = std::min(first, offset);
  std::string out = pdf.substr(0, first);  // the header
  std::vector<size_t> offsets(static_cast<size_t>(next), 0);
  for (const auto& [n, body] : objects) {
    offsets[static_cast<size_t>(n)] = out.size();
    out += std::to_string(n) + " 0 obj" + body + "endobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(next) + "\n";
  char entry[48];
  for (int n = 0; n < next; ++n) {
    if (offsets[static_cast<size_t>(n)] == 0) {
      out += "0000000000 65535 f \n";
      continue;
    }
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
    out += entry;
  }
  // cairo's trailer (its /Info too), with the new size.
  const size_t trailer = pdf.rfind("trailer");
  std::string dict = pdf.substr(trailer, pdf.rfind("startxref") - trailer);
  dict = std::regex_replace(dict, std::regex(R"(/Size\s+\d+)"), "/Size " + std::to_string(next));
  out += dict + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUT.pdf\n";
    return 2;
  }
  auto pdf = platform::Context::pdfInMemory(kContractPage);
  for (int page = 1; page <= kContractPages; ++page) {
    pdf->beginPage(kContractPage);
    pageFrame(*pdf, page);
    if (page == 1) cover(*pdf);
    else if (page == kContractPages) signatures(*pdf);
    else clause(*pdf, page);
    pdf->endPage();
  }
  pdf->close();
  const auto out = withInk(pdf->pdfData());
  if (!out) {
    std::cerr << "cairo's PDF was not as expected: no annotations added\n";
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << *out;
  if (!file.flush()) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << kContractPages << " pages, " << out->size() << " bytes\n";
  return 0;
}

// The opinion's upload list and the panel's attachment layout, without
// views: entries found by key, and where each kind of attachment lies.
#include <gtest/gtest.h>

#include "workflow/models/UploadList.h"
#include "workflow/opinions/AttachmentLayout.h"

namespace {

using nimbra::workflow::UploadList;
using nimbra::workflow::opinions::AttachmentLayout;
using platform::Rect;
using platform::Size;

// A picture, a marked-up picture and a document, then the first picture
// leaves: by position among the pictures (0) the old list dropped the
// first entry of the whole list whatever kind it was; by key each kind
// removes its own.
TEST(UploadListTest, EachAttachmentRemovesOrReplacesItsOwnEntry) {
  // Each step works on the list the previous one left, and text is the whole list afterwards, so
  // the order of the steps matters and a wrong one usually shows in those after it. The lambdas
  // capture nothing, which lets them convert to the plain function pointer.
  struct Step {
    const char* what;
    void (*apply)(UploadList&);
    const char* text;
  };
  // An entry reads as the prefix, the key, a semicolon and the file name, with commas between
  // entries and none at the ends.
  const Step steps[] = {
      {"picture", [](UploadList& l) { l.add("P1", "a.jpg"); }, "nimbra:upload:P1;a.jpg"},
      {"marked-up picture", [](UploadList& l) { l.add("M1", "pic_1.jpg"); },
       "nimbra:upload:P1;a.jpg,nimbra:upload:M1;pic_1.jpg"},
      {"document", [](UploadList& l) { l.add("D1", "review_1.pdf"); },
       "nimbra:upload:P1;a.jpg,nimbra:upload:M1;pic_1.jpg,nimbra:upload:D1;review_1.pdf"},
      {"second picture", [](UploadList& l) { l.add("P2", "b.jpg"); },
       "nimbra:upload:P1;a.jpg,nimbra:upload:M1;pic_1.jpg,nimbra:upload:D1;review_1.pdf,nimbra:upload:P2;b.jpg"},
      {"first picture deleted", [](UploadList& l) { EXPECT_TRUE(l.remove("P1")); },
       "nimbra:upload:M1;pic_1.jpg,nimbra:upload:D1;review_1.pdf,nimbra:upload:P2;b.jpg"},
      {"review confirmed over the marked-up picture",
       [](UploadList& l) { l.replace("M1", "M2", "pic_2.jpg"); },
       "nimbra:upload:M2;pic_2.jpg,nimbra:upload:D1;review_1.pdf,nimbra:upload:P2;b.jpg"},
      // The panel drops the reviewed document's old entry; the new upload
      // came in at the end: the list keeps its length.
      {"document back under its listed name",
       [](UploadList& l) {
         // Unlike replace, which kept the marked-up picture first in the list, adding and then
         // removing moves the document behind b.jpg.
         l.add("D2", "review_2.pdf");
         EXPECT_TRUE(l.remove("D1"));
       },
       "nimbra:upload:M2;pic_2.jpg,nimbra:upload:P2;b.jpg,nimbra:upload:D2;review_2.pdf"},
      {"a key no longer listed", [](UploadList& l) { EXPECT_FALSE(l.remove("P1")); },
       "nimbra:upload:M2;pic_2.jpg,nimbra:upload:P2;b.jpg,nimbra:upload:D2;review_2.pdf"},
      {"replacing a gone entry appends", [](UploadList& l) { l.replace("M9", "M3", "pic_3.jpg"); },
       "nimbra:upload:M2;pic_2.jpg,nimbra:upload:P2;b.jpg,nimbra:upload:D2;review_2.pdf,nimbra:upload:M3;pic_3.jpg"},
      {"an answer repeated keeps one entry", [](UploadList& l) { l.add("M3", "pic_3.jpg"); },
       "nimbra:upload:M2;pic_2.jpg,nimbra:upload:P2;b.jpg,nimbra:upload:D2;review_2.pdf,nimbra:upload:M3;pic_3.jpg"},
  };
  UploadList list;
  EXPECT_EQ(list.text(), "");
  for (const Step& step : steps) {
    step.apply(list);
    EXPECT_EQ(list.text(), step.text) << step.what;
  }
  // M3 was added twice, yet removing it once must leave nothing: the repeat was not stored as a
  // second entry.
  for (const char* key : {"M2", "P2", "D2", "M3"}) EXPECT_TRUE(list.remove(key));
  EXPECT_EQ(list.text(), "") << "the last entry gone leaves the empty text";
}

TEST(AttachmentLayoutTest, PicturesLieFiveARow) {
  struct Case {
    size_t index;
    Rect frame;
  };
  // Pictures are 50 square with 12.5 between them, a step of 62.5; five make 5 * 50 + 4 * 12.5 =
  // 300, the full width. Index 10 is column 0 of the third row, so y is 2 * 62.5 = 125.
  for (const Case& c : {Case{0, Rect(0, 0, 50, 50)}, Case{1, Rect(62.5, 0, 50, 50)}, Case{2, Rect(125, 0, 50, 50)},
                        Case{3, Rect(187.5, 0, 50, 50)}, Case{4, Rect(250, 0, 50, 50)},
                        Case{5, Rect(0, 62.5, 50, 50)}, Case{10, Rect(0, 125, 50, 50)}})
    EXPECT_EQ(AttachmentLayout::pictureFrame(c.index), c.frame) << c.index;

  struct Block {
    size_t pictures;
    double e;
  };
  // The block is its rows, the gaps between them and 10 below: six pictures need two rows, 50 +
  // 12.5 + 50 + 10 = 122.5. With no pictures the 10 goes too.
  for (const Block& b : {Block{0, 0}, Block{1, 60}, Block{5, 60}, Block{6, 122.5}, Block{11, 185}})
    EXPECT_EQ(AttachmentLayout::picturesBlock(b.pictures), b.e) << b.pictures;

  AttachmentLayout layout(320, 165, 380);
  layout.setPictures(6);
  // The strip is the block without the 10 below it: 122.5 - 10 = 112.5.
  EXPECT_EQ(layout.stripFrame(), Rect(10, 165 + 54, 300, 112.5));
  layout.setPictures(0);
  EXPECT_EQ(layout.stripFrame(), Rect()) << "no pictures: a zero strip";
}

TEST(AttachmentLayoutTest, EveryKindStandsBelowTheKindsAboveIt) {
  // Each kind takes its height plus 10 and starts where the ones above it end, so the offsets from
  // top below are running sums: 110, 220, 380, 418, 478.
  const double T = 165, top = T + 54;
  AttachmentLayout layout(320, T, 380);
  EXPECT_EQ(layout.width(), 300);
  layout.setSignature(Size(300, 100));  // 3 : 1
  EXPECT_EQ(layout.a, 110);
  EXPECT_EQ(layout.signatureFrame(), Rect(10, top, 300, 100));
  layout.setMarkedUp(true);
  EXPECT_EQ(layout.markedUpFrame(), Rect(10, top + 110, 100, 100));
  // Scaled to the width of 300, the height is 300 * 300 / 600 = 150, and c adds the 10 below.
  layout.setHandwriting(Size(600, 300));  // 2 : 1 → 150 high
  EXPECT_EQ(layout.c, 160);
  EXPECT_EQ(layout.handwritingFrame(), Rect(10, top + 220, 300, 150));
  layout.setVoice(true);
  EXPECT_EQ(layout.playButtonFrame(), Rect(10, top + 380, 28, 28));
  EXPECT_EQ(layout.trackFrame(), Rect(45, top + 390, 260, 5));
  layout.setPictures(2);
  EXPECT_EQ(layout.stripFrame(), Rect(10, top + 418, 300, 50));
  layout.setDocuments(3);
  // Three rows of 20 plus 10.
  EXPECT_EQ(layout.f, 70);
  EXPECT_EQ(layout.documentsFrame(3), Rect(10, top + 478, 300, 60));
  // These add up to 757, so the bottom offset is 757 - 283 = 474.
  EXPECT_EQ(layout.contentHeight(), T + 44 + 110 + 110 + 160 + 38 + 60 + 70);
  EXPECT_EQ(layout.bottomOffset(), layout.contentHeight() - (380 - 97));

  // The handwriting cleared: everything below closes the gap by the old c.
  const double before = layout.contentHeight();
  // Kept from before the clearing, since the layout answers from its present state. Everything
  // below must rise by 160, the 150 of the handwriting and its gap.
  const Rect play = layout.playButtonFrame(), strip = layout.stripFrame(), docs = layout.documentsFrame(3);
  layout.clearHandwriting();
  EXPECT_EQ(layout.contentHeight(), before - 160);
  EXPECT_EQ(layout.playButtonFrame().minY(), play.minY() - 160);
  EXPECT_EQ(layout.stripFrame().minY(), strip.minY() - 160);
  EXPECT_EQ(layout.documentsFrame(3).minY(), docs.minY() - 160);

  // A picture without a size takes no room.
  layout.setSignature(Size(0, 0));
  // Not 10: the gap goes with the picture, and a zero width must not be divided by.
  EXPECT_EQ(layout.a, 0);
}

TEST(AttachmentLayoutTest, DocumentRowsAreTwentyHigh) {
  // Rows count from 0 and are placed inside the documents' own frame: row 2 starts at 2 * 20 = 40.
  // The delete area begins at 190, where the name ends.
  EXPECT_EQ(AttachmentLayout::documentNameFrame(2), Rect(0, 40, 190, 20));
  EXPECT_EQ(AttachmentLayout::documentDeleteFrame(2), Rect(190, 40, 35, 20));
}

}  // namespace

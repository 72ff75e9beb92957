// The bounds of the readers of what others send, where no other test holds
// them: over its bound an input is refused with its reason before it is
// read, and nothing already stored is lost.
//
// The bounds, in one place:
//   chat body        im::kMaxBodyBytes (16 MB), its text im::kMaxBodyText       tests/im/BodyReaderTest.cpp,
//                    (1 MB), nested im::kMaxBodyDepth (32); a picture or clip   tests/im/ReceiveTest.cpp
//                    over im::kMaxReceivedAttachment (4 MB) is dropped and a
//                    row says so
//   stanza           platform::Stanza::kMaxBytes (16 MB)                        here
//   room list        im::kMaxRooms (100,000) rooms, im::kMaxRoomMembers         ReaderBoundsTest.cpp,
//                    (100,000) members in a room; refused whole, the last   tests/im/LargeRoomsTest.cpp
//                    list stays; the chat stream's answer bounds
//                    (platform::kAnswerBounds), tests/platform_xmpp/LargeAnswerTest.cpp
//   directory table  kMaxDirectoryTableRows (1,000,000) rows, directory/        ReaderBoundsTest.cpp
//                    TableBounds.h; the table and its sync stamp stay
//   server reply     platform::kMaxJsonBytes (64 MB), nested kMaxJsonDepth:     tests/platform_base/DeepInputTest.cpp
//                    the directory's tables, the workflow's form answers
//   property list    platform::plist::kMaxBytes (64 MB), kMaxDepth, shared      tests/platform_base/DeepInputTest.cpp
//                    references
//   PDF              object numbers within a quarter of its size               tests/platform_graphics/PdfBoundsTest.cpp
//   calendar file    platform::CalendarStore::kMaxFileBytes (8 MB)             here
//   vCard            platform::AddressBook::kMaxCardBytes (256 KB)             tests/platform_device/ContactsTest.cpp
//   chat card        platform::XmppVCards::kMaxPhotoBytes (1 MB) of avatar;     ReaderBoundsTest.cpp
//                    the stored avatar stays
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/xmpp/Stanza.h"

namespace nimbra::test {
namespace {

TEST(Bounds, AStanzaLargerThanTheBoundIsRefusedWithItsSize) {
  platform::initializeXml();
  // A room list of many rooms, each small: the bound is on the whole.
  std::string rooms;
  const std::string room = "<room id='r' name='n|||li' subject='' type='room'><users><user loginid='li'/></users></room>";
  while (rooms.size() <= platform::Stanza::kMaxBytes) rooms += room;
  auto over = platform::Stanza::parse("<iq type='result'><rooms>" + rooms + "</rooms></iq>");
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().is(platform::Error::Code::RefusedInput)) << over.error().describe();
  EXPECT_NE(over.error().message().find("more than the " + std::to_string(platform::Stanza::kMaxBytes)),
            std::string::npos)
      << over.error().describe();
  // Under it, the same list reads.
  rooms.resize(rooms.size() / 2 / room.size() * room.size());
  auto under = platform::Stanza::parse("<iq type='result'><rooms>" + rooms + "</rooms></iq>");
  ASSERT_TRUE(under.ok()) << under.error().describe();
}

TEST(Bounds, ACalendarFileLargerThanTheBoundIsNeitherReadNorWrittenOver) {
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  platform::CalendarStore store;
  platform::CalendarEvent event;
  event.title = "kept";
  event.start = platform::dates::makeDate(2026, 3, 2, 9, 0);
  event.end = event.start + 3600;
  auto saved = store.saveEvent(event);
  ASSERT_TRUE(saved.ok()) << saved.error().describe();
  // The file grows past the bound (another program's comments, say).
  const std::string path = platform::CalendarStore::pathOf(platform::CalendarStore::kDefaultCalendar);
  std::string bytes = platform::fs::readFile(path).value_or("");
  ASSERT_FALSE(bytes.empty());
  const std::string padding = "X-PADDING:" + std::string(70, 'x') + "\r\n";
  std::string grown = bytes;
  const size_t at = grown.find("BEGIN:VEVENT");
  ASSERT_NE(at, std::string::npos);
  std::string filler;
  while (grown.size() + filler.size() <= static_cast<size_t>(platform::CalendarStore::kMaxFileBytes)) filler += padding;
  grown.insert(at, filler);
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, grown, 0600));

  auto check = platform::CalendarStore::check(platform::CalendarStore::kDefaultCalendar);
  ASSERT_FALSE(check.ok());
  EXPECT_NE(check.error().message().find("too large"), std::string::npos) << check.error().describe();
  EXPECT_TRUE(store.events(event.start - 86400, event.end + 86400).empty());
  platform::CalendarEvent another = event;
  another.identifier.clear();
  another.title = "refused";
  EXPECT_FALSE(store.saveEvent(another).ok());
  // Nothing it held is lost: the file is as it was.
  EXPECT_EQ(platform::fs::readFile(path).value_or(""), grown);
}

}  // namespace
}  // namespace nimbra::test

// The device contacts stand-in: access from one setting, vCard 4.0 files
// that other programs read, and a reader that refuses what is no vCard.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/WaitScale.h"
#include "platform/base/Strings.h"
#include "platform/device/Contacts.h"

namespace platform {
namespace {

// Exercises contacts access, the vCard writer and reader, and saving an address book to disk. Each
// record starts from person(), and tests change their own copy. Access is state reached through
// static calls: a test sets an answer, requests access and waits for idle before relying on the
// result. Records go through vCardOf to text and back through readVCard, while the save test goes
// through addRecord and save to a file that a separate Python process parses.
ContactRecord person() {
  ContactRecord r;
  r.firstName = "张三";
  r.phones = {{kContactLabelMobile, "13800000001"}, {kContactLabelMain, "010-65000001"}};
  r.emails = {{kContactLabelWork, "demo@nimbra.example"}};
  r.jobTitle = "工程师";
  r.organization = "北京分公司";
  r.department = "研发部";
  return r;
}

// Returns void because ASSERT_TRUE leaves the function without a value. A timeout ends only this
// helper: the test is marked failed, but its caller carries on.
void grant() {
  ContactsAccess::setAnswer(ContactsAnswer::Grant);
  ContactsAccess::requestAccess({});
  ASSERT_TRUE(ContactsAccess::waitIdle(nimbra::test::scaledWait(10)));
}

TEST(ContactsAccessTest, TheStatusIsUndecidedUntilARequestIsAnsweredOffTheAskingThread) {
  EXPECT_EQ(ContactsAccess::answer(), ContactsAnswer::Deny);  // tests start refused
  struct Case {
    ContactsAnswer answer;
    bool granted;
    ContactsAuthorizationStatus status;
  };
  const Case cases[] = {{ContactsAnswer::Grant, true, ContactsAuthorizationStatus::Authorized},
                        {ContactsAnswer::Deny, false, ContactsAuthorizationStatus::Denied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.granted);
    ContactsAccess::setAnswer(c.answer);
    // The second pass starts after a granted one, so this also shows that setAnswer puts the
    // status back to undecided.
    EXPECT_EQ(ContactsAccess::authorizationStatus(), ContactsAuthorizationStatus::NotDetermined);
    // Both flags start at the opposite of what is expected, so a callback that never runs cannot
    // pass. They are atomic because the callback writes them from another thread.
    std::atomic<bool> granted{!c.granted}, onMain{true};
    std::atomic<int> replies{0};
    // The callback refers to locals of this pass, so the wait below has to finish before they go
    // out of scope.
    ContactsAccess::requestAccess([&](bool g) {
      granted = g;
      onMain = isMainThread();
      ++replies;
    });
    ASSERT_TRUE(ContactsAccess::waitIdle(nimbra::test::scaledWait(10)));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(granted, c.granted);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(ContactsAccess::authorizationStatus(), c.status);
  }
  // One request per case makes 2, so setting a new answer does not reset the count.
  EXPECT_EQ(ContactsAccess::requestCount(), 2);
  EXPECT_EQ(ContactsAccess::answerNamed("grant"), ContactsAnswer::Grant);
  EXPECT_FALSE(ContactsAccess::answerNamed("always"));
}

TEST(AddressBookTest, ValuesWithTheFormatsOwnCharactersReadBackAsWritten) {
  // Eighty octets cannot fit on a 75-octet line, which forces a fold. The long Chinese value does
  // the same with three-byte characters, where a cut at a fixed octet count could land inside one.
  const std::string long80(80, 'x');
  struct Case {
    const char* what;
    std::string value;
  } cases[] = {
      {"separators", "a,b;c\\d"},
      {"line breaks", "line one\nline two"},
      {"long latin", long80},
      {"long chinese", "研发部研发部研发部研发部研发部研发部研发部研发部研发部研发部研发部研发部"},
      {"colon and quote", "Mary O'Neil: \"the\" boss"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContactRecord r = person();
    r.identifier = "id-1";
    // An empty name is stored as no value, because the reader is expected to return an absent
    // first name, not an empty one.
    r.firstName = c.value.empty() ? std::optional<std::string>() : c.value;
    // Organization and department travel as parts of one ORG value, so an unescaped semicolon in
    // the first would spill into the second.
    r.jobTitle = r.organization = r.department = c.value;
    r.phones[0].value = c.value;
    r.emails[0].value = c.value;
    const std::string text = AddressBook::vCardOf(r);
    // Every physical line ends with CRLF, holds at most 75 octets and cuts
    // no character in two.
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      // This has to be fatal: with npos, end + 2 would wrap round to 1 and the loop would start
      // over without end. It also fails a card whose last line lacks CRLF.
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 75u) << line;
      EXPECT_TRUE(isValidUtf8(line)) << line;
      // The search above stops only at CRLF, so a lone LF from an unescaped value would still be
      // inside the line.
      EXPECT_EQ(line.find('\n'), std::string::npos);
      start = end + 2;
    }
    auto back = AddressBook::readVCard(text);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    EXPECT_EQ(*back, r);
  }
}

TEST(AddressBookTest, TheReaderTakesOtherWritersCardsAndRefusesWhatIsNoCard) {
  // A 3.0 card with LF ends, a group, a folded line, a tel: URI and a bare
  // type, as other programs write them.
  const std::string other =
      "BEGIN:VCARD\nVERSION:3.0\nFN:Anna Lee\nN:Lee;Anna;;;\nitem1.TEL;TYPE=CELL:+86 138\n"
      "TEL;VALUE=uri;TYPE=work:tel:010-1234\nEMAIL;TYPE=INTERNET,WORK:anna@ex\n ample.com\n"
      "ORG:Head office\nEND:VCARD\n";
  auto read = AddressBook::readVCard(other);
  ASSERT_TRUE(read.ok()) << read.error().describe();
  EXPECT_EQ(read->firstName, "Anna");
  // The "item1." group is dropped, CELL becomes the "mobile" label, and the "tel:" prefix is taken
  // off the URI value.
  EXPECT_EQ(read->phones, (std::vector<ContactValue>{{"mobile", "+86 138"}, {"work", "010-1234"}}));
  // INTERNET is passed over as a label and WORK is lowercased. Unfolding removes the line break
  // and one space, joining "anna@ex" and "ample.com".
  EXPECT_EQ(read->emails, (std::vector<ContactValue>{{"work", "anna@example.com"}}));
  EXPECT_EQ(read->organization, "Head office");
  EXPECT_EQ(read->department, "");

  const char* refused[] = {
      "",
      "hello",
      "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\n",                           // no end
      "BEGIN:VCARD\r\nVERSION:9.9\r\nEND:VCARD\r\n",                       // unknown version
      "BEGIN:VCARD\r\nEND:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\n",          // two contacts
      "BEGIN:VCARD\r\nFN no colon\r\nEND:VCARD\r\n",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AddressBook::readVCard(text).ok());
  }
  EXPECT_FALSE(AddressBook::readVCard(std::string(AddressBook::kMaxCardBytes + 1, 'a')).ok());
}

TEST(AddressBookTest, ASavedContactIsOneFileThatVobjectReads) {
  grant();
  AddressBook book;
  ContactRecord r = person();
  // addRecord fills in the identifier, which person() leaves unset, and save names the file after
  // it.
  ASSERT_TRUE(book.addRecord(r).ok());
  EXPECT_FALSE(r.identifier.empty());
  ASSERT_TRUE(book.save().ok());
  EXPECT_FALSE(book.hasUnsavedChanges());
  const auto names = fs::list(AddressBook::folder());
  // Comparing the whole listing also shows that saving leaves no temporary file behind.
  ASSERT_EQ(names, std::vector<std::string>{r.identifier + ".vcf"});
  EXPECT_EQ(AddressBook::records(), std::vector<ContactRecord>{r});

  // Another program reads the same values.
  const std::string path = fs::join(AddressBook::folder(), names[0]);
  const std::string script = fs::join(fs::tmpDir(), "read.py");
  ASSERT_TRUE(fs::writeFileAtomic(script,
                                  "import sys, vobject\n"
                                  "c = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
                                  "print(c.n.value.given)\n"
                                  "for t in c.tel_list: print(t.params['TYPE'][0], t.value)\n"
                                  "for e in c.email_list: print(e.params['TYPE'][0], e.value)\n"
                                  "print(c.title.value)\n"
                                  "print('|'.join(c.org.value))\n")
                  .ok());
  std::string out;
  // Error output is merged in, so a Python failure shows up in the comparison below. If the shell
  // cannot be opened, out stays empty and the comparison fails.
  if (FILE* p = nimbra::test::openShell("/usr/bin/python3 '" + script + "' '" + path + "' 2>&1", "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    nimbra::test::closeShell(p);
  }
  // The mobile label is written as the standard type "cell", the reverse of the mapping in the
  // reader test.
  EXPECT_EQ(out,
            "张三\ncell 13800000001\nmain 010-65000001\nwork demo@nimbra.example\n工程师\n北京分公司|研发部\n");
}

TEST(AddressBookTest, WithoutAccessOrAWritableFolderNothingIsSaved) {
  {
    SCOPED_TRACE("refused");
    ContactsAccess::setAnswer(ContactsAnswer::Deny);
    ContactsAccess::requestAccess({});
    ASSERT_TRUE(ContactsAccess::waitIdle(nimbra::test::scaledWait(10)));
    AddressBook book;
    ContactRecord r = person();
    EXPECT_FALSE(book.addRecord(r).ok());
    EXPECT_FALSE(book.save().ok());
    // Refusal comes before any disk work, so not even the folder appears. This block must run
    // first, since the next one puts a file at that path.
    EXPECT_FALSE(fs::exists(AddressBook::folder()));
  }
  {
    SCOPED_TRACE("unwritable");
    grant();
    // A plain file where the folder belongs blocks the save even for root, whom permission bits
    // would not stop.
    ASSERT_TRUE(fs::writeFileAtomic(AddressBook::folder(), "not a folder").ok());
    AddressBook book;
    ContactRecord r = person();
    ASSERT_TRUE(book.addRecord(r).ok());
    EXPECT_FALSE(book.save().ok());
    // A failed save keeps the change pending, so it is not mistaken for stored.
    EXPECT_TRUE(book.hasUnsavedChanges());
  }
}

}  // namespace
}  // namespace platform

#pragma once
// The script calls with which the client answers a server page: the
// pickers' choices, the palette's and the recorder's upload keys, the
// position, a scanned text, an uploaded or cleared picture. Each is the page
// function the link named, called with values written as JavaScript string
// literals (content/PageBridge.h), so no value (a name, a scanned text, a
// field of the link) can end its argument; nullopt where there is nothing
// to say or the function named is no plain name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "home/services/Contacts.h"
#include "platform/base/Value.h"

namespace nimbra::page {

// The person picker's choice, for the link stored last (the picker reads
// it when it answers): "<field 5>('<field 6>','<field 7>','<ids>',
// '<names>',<type>);" with the ids joined by "," and the names by " ".
// nullopt when that link has fewer than eight fields at ":".
std::optional<std::string> personPickerAnswer(std::string_view storedLink,
                                              const std::vector<services::PickedPerson>& persons, int type);

// The browse list's choice (rows with "id" and "show1", both joined by
// ","), for the browse link stored last (fields at "@@TYLLKFGF@@").
// nullopt when that link is no browse link of eight fields.
std::optional<std::string> browseListAnswer(std::string_view storedLink, const platform::Value& rows, int type);

// The handwriting palette's upload reply, handed to the function of the
// handwriting link (`fields` at ":", the function at 3) as the reply object
// itself when it is JSON, else as text; no semicolon.
std::optional<std::string> handwritingAnswer(const std::vector<std::string>& fields, std::string_view reply);
// The same for a palette opened by the main screen: its function named.
std::optional<std::string> paletteReplyAnswer(std::string_view function, std::string_view reply);

// The palette's drawing: "<function>('nimbra:upload:<key>','<address>');",
// both empty without a key.
std::optional<std::string> paletteAnswer(std::string_view function, std::string_view key, std::string_view address);
// The recorder's clip: "<function>('nimbra:upload:<key>');", empty without
// a key.
std::optional<std::string> speechAnswer(std::string_view function, std::string_view key);
// The position: nullopt for an empty location.
std::optional<std::string> positionAnswer(std::string_view function, std::string_view location);
// A scanned text: nullopt when the text or the function is empty.
std::optional<std::string> qrCodeAnswer(std::string_view function, std::string_view text);

// An uploaded picture: "<function>('<file name>','nimbra:upload:<key>',
// '<index>')", the key text empty without a key; no semicolon.
std::optional<std::string> uploadDoneAnswer(std::string_view function, std::string_view fileName, std::string_view key,
                                            std::string_view index);
// A cleared picture: "<function>('<index>')".
std::optional<std::string> uploadClearedAnswer(std::string_view function, std::string_view index);

// The script that reads the value of the page element `element`.
std::string elementValueScript(std::string_view element);

}  // namespace nimbra::page

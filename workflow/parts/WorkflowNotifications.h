#pragma once
// The names the parts of one process screen post to one another, on the
// screen's own channel (ProcessChannel), so a next-step screen and the
// screen beneath it never both act on one post. What crosses to other
// subsystems ("refreshListByWeb", "logout", the recorder's and the
// palette's) goes on the default notification centre.
namespace nimbra::workflow::notification {

// Form tab → process screen.
inline constexpr const char* kHasAttachments = "hasAttachments";
inline constexpr const char* kHasNoAttachments = "hasNoAttachments";
inline constexpr const char* kShowNextProcess = "showNextProcess";      // "webURL"
inline constexpr const char* kDownloadAnnex = "downloadAnnex";          // "url"
inline constexpr const char* kShowUploadView = "showUploadView";        // "function", "index", "top", "clearAppendix"
inline constexpr const char* kShowQRCodeView = "showQRCodeView";        // "function"
inline constexpr const char* kShowSignatureView = "showSignatureView";  // "signatureView"
inline constexpr const char* kDeleteSignatureView = "deleteSignatureView";
inline constexpr const char* kHideSpeechView = "hideSpeechView";
// The loading overlay of the process screen.
inline constexpr const char* kShowLoadingView = "showLoadingView";  // "label", optional
inline constexpr const char* kHideLoadingView = "hideLoadingView";
// Opinion panel → form tab.
inline constexpr const char* kSendSpeech = "sendSpeech";    // "uploadkey", "speechCallFunc", "from"
inline constexpr const char* kSendPalette = "sendPalette";  // "uploadkey"
// Opinion panel → process screen.
inline constexpr const char* kShowSignature = "showSignature";
inline constexpr const char* kSetOpinions = "setOpinions";      // "opinions"
inline constexpr const char* kLoadPostilView = "loadPostilView";  // none, "data", or "data", "pdfName", "isPostil"
// An attachment left the opinion, or a marked-up picture is shown whose
// entry the next reviewed picture replaces: {"index", "uploadkey"}.
inline constexpr const char* kEditPictureData = "editPictureData";
inline constexpr const char* kReceivePDFPicIndex = "receivePDFPicIndex";
// Opinion panel → voice recorder, and the recorder's own.
inline constexpr const char* kShowSpeechView = "showSpeechView";  // "function"
// Attachment tab, sign-opinion cell → form tab.
inline constexpr const char* kLoadDocuments = "loadDocuments";  // "webURL", "name"

}  // namespace nimbra::workflow::notification

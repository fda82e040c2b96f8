// Handing a file to the desktop: opening it with its usual program and
// showing it selected in the file manager. No shell and no command line is
// involved, so no character of a file name can start anything else.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

namespace app {

// The file URL of a stored path, byte for byte: a name that is not UTF-8
// (GBK bytes from an unpacked archive) keeps its bytes percent-encoded.
QUrl fileUrl(const std::string& pathBytes);
// The stored path a file URL stands for (the inverse of fileUrl).
std::string pathOfUrl(const QUrl& url);

// The production hooks of AppContext.
bool openWithDesktop(const QUrl& url);
// Asks the file manager to show file selected; when none answers, folder is
// opened with openFolder instead. Does not wait for the answer.
void revealWithDesktop(const QUrl& file, const QUrl& folder,
                       const std::function<bool(const QUrl&)>& openFolder);

}  // namespace app

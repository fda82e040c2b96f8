// Starting with the desktop session: the autostart entry's text, how it is
// read back, and where it lives. No widgets.
//
// On Linux the entry is an XDG autostart file
// $XDG_CONFIG_HOME/autostart/tarnwick.desktop (default ~/.config) whose Exec
// starts the program hidden; older versions wrote lumbrake.desktop, which is
// only recognised and removed. On Windows the same state is the "Tarnwick"
// value under the per-user Run key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace app {

inline constexpr std::string_view kAutostartFile = "tarnwick.desktop";
inline constexpr std::string_view kLegacyAutostartFile = "lumbrake.desktop";

// One argument of an Exec line in double quotes, with the characters that
// are special inside quotes escaped; an error when the path cannot be
// written into a desktop entry at all (a line break).
common::Result<std::string> quoteExecArg(std::string_view arg);

// The text of the autostart entry for the executable at exePath: its Exec
// is the quoted path followed by " /background".
common::Result<std::string> autostartEntry(const std::string& exePath);

// The program an entry's Exec line starts (its first argument, unquoted);
// none when the entry has no Exec line or the entry is switched off
// (Hidden=true, X-GNOME-Autostart-enabled=false).
std::optional<std::string> entryProgram(std::string_view entryText);

// Whether autostart is on, from the two entries as read (none: missing).
// The current entry counts when it starts exePath exactly; the legacy one
// when the program it starts lies in exePath's folder.
bool autostartOn(const std::optional<std::string>& current, const std::optional<std::string>& legacy,
                 const std::string& exePath);

// The autostart folder: $XDG_CONFIG_HOME/autostart when that is an absolute
// path, else $HOME/.config/autostart; empty when neither is known.
std::string autostartDir();

// Reads the entries in dir and tells whether autostart is on for exePath.
// On Windows dir is not used: the state is the value under the Run key.
bool autoStartEnabled(const std::string& exePath, const std::string& dir = autostartDir());

// Writes (on) or removes (off) the entry in dir, then removes the legacy
// entry in both cases. Writing replaces the file atomically.
common::Status setAutoStart(bool on, const std::string& exePath,
                            const std::string& dir = autostartDir());

}  // namespace app

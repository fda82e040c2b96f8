// The real machine's roots: its drives and its priority user folders.
#pragma once

#include <string>
#include <vector>

namespace app {

// allDrives() of this machine.
std::vector<std::string> machineDrives();

// The existing priority folders of this user: on Linux the XDG desktop,
// documents and downloads folders (their localised names included), then
// xwechat_files in the home folder and the OneDrive folders.
std::vector<std::string> machinePriorityRoots();

}  // namespace app

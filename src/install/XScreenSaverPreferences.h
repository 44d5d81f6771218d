#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbrascope::install::xscreensaver {

// Edits the text of an XScreenSaver preferences file (~/.xscreensaver). Lines the edit does not
// need to change come back byte for byte, so the user's other settings, comments and layout
// survive; the settings program rewrites the file in the same layout.

struct Program {
    // Entry label shown in the settings program.
    std::string name;
    // The command line, already quoted for the shell that XScreenSaver runs it with.
    std::string command;
    // A substring only this program's entries contain; an entry holding it is replaced rather
    // than added again, wherever the module was installed before.
    std::string marker;
};

// The command line that runs an executable by its absolute path. Nothing when the path is
// not absolute or holds anything beyond letters, digits and "/._-+,@%:": blanks, quotes and
// the like would not survive the settings program rewrapping the file, or would need a shell.
std::optional<std::string> plainCommand(const std::string& executable, std::string_view arguments);

// Registers the program as the only screen saver: its entry in "programs:" (added at the end
// once, or rewritten in place, enabled), "mode:" one and "selected:" its 0-based position.
// A file without "programs:" (or no file: empty text) would otherwise lose the system-wide
// list, so the one in appDefaultsText (the daemon's app-defaults resource file) is copied in.
std::string registerProgram(std::string_view text, const Program& program,
                            std::string_view appDefaultsText = {});

// The entries of "programs:", each with its runs of blanks and line breaks as one space.
std::vector<std::string> programEntries(std::string_view text);

// The entry of "programs:" that "selected:" points at while "mode:" is one; nothing otherwise.
std::optional<std::string> selectedProgram(std::string_view text);

}  // namespace umbrascope::install::xscreensaver

namespace umbrascope::install::xscreensaver {

// Takes every entry holding marker out of "programs:" again and sets "mode:" and "selected:"
// to the given values (the ones from before the program was registered); a selection that
// pointed past a removed entry moves down with the list. Other lines come back byte for byte.
std::string unregisterProgram(std::string_view text, std::string_view marker, std::string_view mode,
                              std::optional<long> selected);

}  // namespace umbrascope::install::xscreensaver

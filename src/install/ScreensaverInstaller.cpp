/*
 * Registers the saver with the host that chooseHost picks for the session, reports how that
 * stands, tests it and undoes it. Registration first settles which program runs, either the
 * shipped one in place or a copy under the user's data folder, and points the launcher link at it.
 * After that it changes the host's own configuration and starts the host if needed. What
 * XScreenSaver and MATE held before is kept in hosts.json, which removal reads back. Status comes
 * from fresh session facts and the files on disk, and currentStatus repairs entries whose program
 * is gone before it looks.
 */
#include "install/ScreensaverInstaller.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/DesktopEntry.h"
#include "install/InstallError.h"
#ifdef __APPLE__
#include "install/MacScreenSaver.h"
#endif
#include "install/XScreenSaverPreferences.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionBus.h"

#ifndef UMBRASCOPE_VERSION
// Builds that define no version share the text "0", so copyIsCurrent takes a copy made by one of
// them as current for another. The forced install of installBundledSaver replaces it regardless.
#define UMBRASCOPE_VERSION "0"
#endif

namespace umbrascope::install {

namespace fs = std::filesystem;
using install::Host;
using install::SessionFacts;
using nlohmann::json;

namespace {

constexpr const char* kAppDefaultsPath = "/etc/X11/app-defaults/XScreenSaver";
// Every XScreenSaver entry that runs our program names it.
constexpr const char* kXScreenSaverMarker = "umbrascope-saver";
constexpr const char* kMateSchema = "org.mate.screensaver";
// This is the desktop file ID of the entry at mateThemeEntryPath: the folder "screensavers" and
// the file name "umbrascope" joined by a dash. Change the path and this name together, or the
// selected theme will match no entry.
constexpr const char* kMateTheme = "screensavers-umbrascope";
constexpr const char* kPreferencesSuite = "org.umbrascope.Umbrascope";
constexpr const char* kIdleDelayKey = "idleDelayMinutes";
// How long a host just started gets to show up before the action reports that it did not.
constexpr auto kStartWait = std::chrono::seconds(4);

// Guards the value behind overriddenLocations, which hands out a bare reference: hold the mutex
// for as long as that reference is used.
std::mutex locationsMutex;
std::optional<ScreensaverInstaller::BundleLocations>& overriddenLocations() {
    static std::optional<ScreensaverInstaller::BundleLocations> locations;
    return locations;
}

ScreensaverInstaller::BundleLocations bundleLocations() {
    {
        // The override is copied while the lock is held, so callers can work on their own value
        // without locking.
        std::lock_guard lock(locationsMutex);
        if (overriddenLocations()) return *overriddenLocations();
    }
    return {platform::applicationResourceDir(), platform::executableDir()};
}

// The folders the MATE screen saver runs programs from. It refuses any other path, so the
// saver must be installed for the whole system there (the package links it into the first).
std::vector<fs::path> hackDirs() {
    // The order matters: mateRunnableSaver takes the first folder that holds the saver. An
    // override that leaves the list empty still gets the system folders.
    auto dirs = bundleLocations().hackDirs;
    if (dirs.empty()) {
        dirs = {"/usr/libexec/xscreensaver", "/usr/lib/xscreensaver", "/usr/lib/mate-screensaver/mate-screensaver",
                "/usr/libexec/mate-screensaver"};
    }
    return dirs;
}

// Anything at all, a dangling link included.
bool somethingExists(const fs::path& p) {
    // The status of the link itself is asked for, because following it would make a dangling
    // launcher look absent, and repairEntries would then not mend it.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The access check follows links, so a link whose target is gone is not a program. Folders are
// ruled out separately because their execute bit, which means they may be entered, passes the same
// check.
bool isProgram(const fs::path& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0 && !fs::is_directory(p); }

// Compares whole path components, not text. For the folder /home/jo, /home/jo/app gives "app" and
// is inside, while /home/joanna gives "../joanna" and is not. The folder itself gives "." and
// counts as inside.
bool isInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) return false;
    const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

Error failure(InstallErrorCode code, std::string description) {
    return Error::umbrascope(static_cast<int>(code), std::move(description));
}

// The bytes are kept as they are, with no change to line endings. unregisterFromXScreenSaver
// relies on that when it compares the file with the text recorded at registration.
Result<std::string> readText(const fs::path& path) {
    const auto bytes = TRY(platform::readFile(path));
    return std::string(bytes.begin(), bytes.end());
}

Result<void> writeText(const fs::path& path, std::string_view text) {
    return platform::writeFileAtomically(path, text, {.createParents = true});
}

Result<void> makeFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error::posix(ec.value(), "Could not create the folder", dir);
    return {};
}

// A path that does not exist is no error, so removal can be repeated after a partial failure. A
// link is removed itself and its target stays, which matters for the launcher.
Result<void> removePath(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return Error::posix(ec.value(), "Could not remove", path);
    return {};
}

// Removes a folder of ours only when nothing else is left in it.
void removeIfEmpty(const fs::path& folder) {
    // Errors are dropped: a folder that cannot be checked or removed is simply left behind, and
    // the caller's work still counts as done.
    std::error_code ec;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

// ---- What ships with the application ----

struct Shipped {
    fs::path saver;
    fs::path idle;       // empty when the idle host is not there
    fs::path library;    // the folder holding vyrn-meta.json and vyrn.bin
    bool inPlace = false;
};

std::optional<Shipped> shipped() {
    const auto where = bundleLocations();
    const fs::path app = where.applicationDir;
    // Without an application folder the paths below would be relative and would be looked up in
    // the current directory.
    if (app.empty()) return std::nullopt;
    // An installed application keeps its helper programs in <prefix>/libexec/umbrascope.
    const fs::path libexec = app.parent_path() / "libexec" / "umbrascope";
    // With the application in /usr/bin, /usr/libexec/umbrascope is tried first and /usr/bin
    // second. The order decides inPlace as well, since a saver found beside the application itself
    // is copied even on a system install.
    for (const fs::path& dir : {libexec, app}) {
        const fs::path saver = dir / ScreensaverInstaller::kSaverProgramName;
        if (!isProgram(saver)) continue;
        Shipped s;
        s.saver = saver;
        // The idle program is looked for beside the saver first, then beside the application.
        // Finding none is not a failure here: registerIdleHost reports it when that host is the
        // one needed.
        for (const fs::path& d : {dir, app}) {
            if (isProgram(d / ScreensaverInstaller::kIdleProgramName)) {
                s.idle = d / ScreensaverInstaller::kIdleProgramName;
                break;
            }
        }
        s.library = where.resourceDir;
        // A system install is used where it is, so package upgrades reach every user; a
        // folder in the user's home may move or go away, so it is copied.
        s.inPlace = dir == libexec && !isInside(saver, platform::homeDir());
        return s;
    }
    return std::nullopt;
}

// Root of what we keep for the user: the copied bin and share folders, the version file,
// hosts.json and the launcher link. Removal deletes these by name and takes the folder away only
// if nothing else is in it.
fs::path copyDir() { return ScreensaverInstaller::userDataDir(); }
fs::path copiedSaver() { return copyDir() / "bin" / ScreensaverInstaller::kSaverProgramName; }
fs::path copiedIdle() { return copyDir() / "bin" / ScreensaverInstaller::kIdleProgramName; }
fs::path versionFile() { return copyDir() / "version"; }
fs::path stateFile() { return copyDir() / "hosts.json"; }

// The saver and idle programs this user's entries run.
struct Programs {
    fs::path saver;
    fs::path idle;
};

// A shipped saver that can be used in place wins over an existing copy. Otherwise the copy is what
// runs, even while the application still ships a saver of its own, so installSaver has to make
// that copy first. Without either, nothing is in use. The idle path may be empty in both cases.
std::optional<Programs> programsInUse() {
    const auto s = shipped();
    if (s && s->inPlace) return Programs{s->saver, s->idle};
    if (isProgram(copiedSaver())) return Programs{copiedSaver(), isProgram(copiedIdle()) ? copiedIdle() : fs::path{}};
    return std::nullopt;
}

Result<void> copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // Name the target: the source is only read, so a failure is nearly always the target's.
    if (ec) return Error::posix(ec.value(), "Could not copy the saver to", to);
    return {};
}

// Builds the complete copy in a staging folder, then moves its parts over the old ones. A source
// that cannot be read or a full disk thus shows up while the copy in use is still whole. The
// process number in the folder's name keeps two running applications from writing into the same
// staging folder.
Result<void> makeCopy(const Shipped& s) {
    const fs::path dir = copyDir();
    TRY(makeFolder(dir));
    // Staging lies inside the target folder so that the renames below normally stay on one file
    // system; a rename cannot cross from one to another.
    const fs::path staging = dir / (".installing-" + std::to_string(::getpid()));
    (void)removePath(staging);
    auto stage = [&]() -> Result<void> {
        std::error_code ec;
        TRY(makeFolder(staging / "bin"));
        TRY(makeFolder(staging / "share" / "umbrascope"));
        TRY(copyFile(s.saver, staging / "bin" / ScreensaverInstaller::kSaverProgramName));
        if (!s.idle.empty()) TRY(copyFile(s.idle, staging / "bin" / ScreensaverInstaller::kIdleProgramName));
        // A missing library file is passed over without an error, while one that is there but
        // cannot be copied fails the whole installation.
        for (const char* name : {"vyrn-meta.json", "vyrn.bin"}) {
            if (somethingExists(s.library / name))
                TRY(copyFile(s.library / name, staging / "share" / "umbrascope" / name));
        }
        TRY(writeText(staging / "version", UMBRASCOPE_VERSION));
        for (const char* part : {"bin", "share", "version"}) {
            // The old part has to go first, because a folder cannot be renamed over one that still
            // has content. The version comes last in the list: if an upgrade stops after "bin",
            // the old version text is still there, copyIsCurrent says no, and the next
            // installation copies everything again.
            TRY(removePath(dir / part));
            fs::rename(staging / part, dir / part, ec);
            if (ec) return Error::posix(ec.value(), "Could not move the saver to", dir / part);
        }
        return {};
    };
    // The result is held back until staging is removed, so a failed copy leaves no partial folder
    // behind.
    auto done = stage();
    (void)removePath(staging);
    return done;
}

bool copyIsCurrent() {
    const auto version = readText(versionFile());
    // Both tests are needed: the version file alone could outlive a deleted program, and the
    // program alone does not tell which build it came from. A version file that cannot be read
    // counts as out of date.
    return isProgram(copiedSaver()) && version && *version == UMBRASCOPE_VERSION;
}

// The launcher is the fixed path that the XScreenSaver entry and the idle watcher run. Moving
// between a system install and a copy therefore changes this link and not their configuration.
// MATE's entry does not use it, since that host accepts programs from its own folders only.
Result<void> pointLauncherAt(const fs::path& saver) {
    const fs::path link = ScreensaverInstaller::launcherPath();
    std::error_code ec;
    // Compares the text stored in the link, not the file it leads to, so a link that reaches the
    // same program by another route is written again.
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == saver) return {};
    TRY(makeFolder(link.parent_path()));
    const fs::path staging = link.string() + ".new-" + std::to_string(::getpid());
    fs::remove(staging, ec);
    fs::create_symlink(saver, staging, ec);
    // The new link is made under a temporary name and renamed over the old one. A host starting
    // the saver at that moment finds either the old link or the new one, never a gap.
    if (!ec) fs::rename(staging, link, ec);
    if (ec) {
        // The code is saved first because the cleanup on the next line reuses ec and would
        // overwrite the reason for the failure.
        const int e = ec.value();
        fs::remove(staging, ec);
        return Error::posix(e, "Could not create the link", link);
    }
    return {};
}

// Makes the saver runnable through the launcher without touching any host. With force the copy is
// made again even if its version matches; a saver used in place has no copy, so force changes
// nothing there. The launcher is set last, once its target exists.
Result<void> installSaver(bool force) {
    const auto s = shipped();
    if (!s) return failure(InstallErrorCode::moduleNotFound, "Could not find umbrascope-saver beside the application.");
    if (s->inPlace) {
        // A copy from an earlier build-tree run is not needed any more.
        for (const char* part : {"bin", "share", "version"}) (void)removePath(copyDir() / part);
        return pointLauncherAt(s->saver);
    }
    if (force || !copyIsCurrent()) TRY(makeCopy(*s));
    return pointLauncherAt(copiedSaver());
}

// ---- Record of what the hosts held before we changed them ----

json loadState() {
    // A record that is missing, cannot be read or does not parse gives an empty object, so callers
    // can go on without a special case. The parse is told not to throw; bad text comes back as a
    // discarded value, which is not an object. The keys are "xscreensaver" with existed, before
    // and written, and "mate" with mode and themes.
    const auto text = readText(stateFile());
    if (!text) return json::object();
    json j = json::parse(*text, nullptr, false);
    return j.is_object() ? j : json::object();
}

Result<void> saveState(const json& j) {
    // Once the last host's record is erased the file itself goes, so an undone registration leaves
    // no empty record behind.
    if (j.empty()) return removePath(stateFile());
    return writeText(stateFile(), j.dump(2) + "\n");
}

// ---- XScreenSaver ----

fs::path xscreensaverFile() {
    // A linked preferences file (kept with the user's dotfiles) is edited where it lives.
    fs::path file = ScreensaverInstaller::xscreensaverPreferencesPath();
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        const fs::path resolved = fs::weakly_canonical(file, ec);
        // If the link cannot be resolved, the path of the link itself is used.
        if (!ec) file = resolved;
    }
    return file;
}

std::string xscreensaverText() {
    const auto text = readText(xscreensaverFile());
    return text ? *text : std::string();
}

// The program an entry runs: the first word, with "$HOME" put back.
fs::path entryProgram(std::string entry) {
    // A leading quoted string is the entry's display name and is skipped; a quote that never
    // closes leaves nothing to run. From "Umbrascope" /opt/u/umbrascope-saver --root the result is
    // /opt/u/umbrascope-saver.
    if (entry.starts_with('"')) {
        const auto close = entry.find('"', 1);
        entry = close == std::string::npos ? std::string() : entry.substr(close + 1);
    }
    const auto b = entry.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::string word = entry.substr(b, entry.find_first_of(" \t", b) - b);
    // The seven characters dropped are "$HOME" with its two quotes. The word was cut at a blank
    // before this step, so a home folder with blanks in its name comes back whole.
    // xscreensaverCommand writes this form, and the two must stay in step.
    if (word.starts_with("\"$HOME\"")) word = platform::homeDir().string() + word.substr(7);
    return word;
}

std::optional<std::string> xscreensaverSelection() { return xscreensaver::selectedProgram(xscreensaverText()); }

bool hasOurXScreenSaverEntry(const std::string& text) {
    return text.find(kXScreenSaverMarker) != std::string::npos;
}

Result<std::string> xscreensaverCommand() {
    const fs::path launcher = ScreensaverInstaller::launcherPath();
    // The full path is tried first; the "$HOME" form is the fallback for a path that plainCommand
    // turns down.
    auto command = xscreensaver::plainCommand(launcher.string(), "--root");
    if (command) return *command;
    // A home folder with blanks in its name: the daemon's shell puts it back together.
    const fs::path inHome = launcher.lexically_relative(platform::homeDir());
    const auto rest = xscreensaver::plainCommand("/" + inHome.string(), "--root");
    // The fallback needs the launcher to lie below the home folder. For /home/jo smith the part
    // checked is /.local/share/umbrascope/umbrascope-saver, without the blank. A data folder
    // elsewhere gives a relative path starting with ".." and ends in the error.
    if (inHome.empty() || inHome.begin()->string() == ".." || !rest) {
        return failure(InstallErrorCode::registrationFailed,
                       "Could not register with XScreenSaver: its entry cannot run \u201c" + launcher.string() +
                           "\u201d (the path holds characters XScreenSaver's settings program breaks).");
    }
    return "\"$HOME\"" + *rest;
}

// Adds our entry to the preferences file and records what is needed to take it out again. Calling
// it again is harmless: an unchanged text is not rewritten and the first record of the user's file
// is kept.
Result<void> registerWithXScreenSaver() {
    const fs::path file = xscreensaverFile();
    const bool existed = somethingExists(file);
    std::string text;
    if (existed) {
        auto read = readText(file);
        // A file that exists but cannot be read stops the registration. Taking it as empty would
        // replace the user's settings with ours.
        if (!read) {
            return failure(InstallErrorCode::registrationFailed,
                           "Could not register with XScreenSaver: " + read.error().description);
        }
        text = *read;
    }
    std::string appDefaults;
    // The system-wide defaults are optional; without that file registerProgram gets an empty text.
    if (const auto bytes = platform::readFile(kAppDefaultsPath)) appDefaults.assign(bytes->begin(), bytes->end());
    const std::string command = TRY(xscreensaverCommand());
    const std::string updated =
        xscreensaver::registerProgram(text, {"Umbrascope", command, kXScreenSaverMarker}, appDefaults);

    json state = loadState();
    // The earlier text is recorded once, and only while our entry is not in it. On a second
    // registration the file already holds our entry, and recording it then would make removal put
    // that entry back.
    if (!state.contains("xscreensaver") && !hasOurXScreenSaverEntry(text)) {
        state["xscreensaver"] = {{"existed", existed}, {"before", text}};
    }
    // The written text is renewed on each registration, because removal compares the file with the
    // latest one to see whether anybody has edited it since.
    if (state.contains("xscreensaver")) state["xscreensaver"]["written"] = updated;
    // The second test creates a missing file even when the updated text equals the empty text we
    // started from.
    if (updated != text || !existed) {
        if (auto w = writeText(file, updated); !w) {
            return failure(InstallErrorCode::registrationFailed,
                           "Could not register with XScreenSaver: " + w.error().description);
        }
    }
    return saveState(state);
}

// The mode and selection the file held before our entry went in.
std::pair<std::string, std::optional<long>> previousSelection(const std::string& before) {
    // Without an earlier text the fallback is the mode "blank" with no selection, which also
    // serves when no record of the file was kept.
    if (before.empty()) return {"blank", std::nullopt};
    std::string mode = "blank";
    std::optional<long> selected;
    std::string_view rest = before;
    // Walks the text line by line; the last line needs no newline at its end. "mode: one" and
    // "selected: 12" give the pair "one" and 12. A key counts only at the very start of a line,
    // and a later line replaces an earlier one.
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        auto value = [&](std::string_view key) -> std::optional<std::string> {
            if (!line.starts_with(key)) return std::nullopt;
            std::string_view v = line.substr(key.size());
            const auto b = v.find_first_not_of(" \t");
            if (b == std::string_view::npos) return std::string();
            v.remove_prefix(b);
            return std::string(v.substr(0, v.find_last_not_of(" \t") + 1));
        };
        if (auto m = value("mode:")) mode = *m;
        if (auto s = value("selected:")) {
            // The conversion throws on text that is not a number or is out of range. Such a line
            // is ignored and the selection found so far, if any, stays.
            try {
                selected = std::stol(*s);
            } catch (...) {
            }
        }
    }
    return {mode, selected};
}

// Undoes the registration in one of two ways: the recorded text is put back if the file is still
// exactly what we wrote, otherwise our entry alone is taken out and later edits stay.
Result<void> unregisterFromXScreenSaver() {
    const fs::path file = xscreensaverFile();
    json state = loadState();
    const json saved = state.value("xscreensaver", json::object());
    // The record is dropped in memory only. Until saveState runs, hosts.json still holds it, so a
    // failure to change the preferences file leaves the removal able to be tried again.
    state.erase("xscreensaver");
    if (!somethingExists(file)) return saveState(state);
    const std::string text = TRY(readText(file));
    // The user has already taken our entry out, so their file is left alone and just the record
    // goes.
    if (!hasOurXScreenSaverEntry(text)) return saveState(state);
    if (saved.contains("written") && saved["written"] == text) {
        // Nobody changed the file since: it goes back exactly as it was.
        if (!saved.value("existed", true)) TRY(removePath(file));
        else TRY(writeText(file, saved.value("before", std::string())));
        return saveState(state);
    }
    // The file has been edited since, so the old text as a whole would undo those edits. Only its
    // mode and selection are used, to replace a selection that was ours.
    const auto [mode, selected] = previousSelection(saved.value("before", std::string()));
    const std::string cleaned = xscreensaver::unregisterProgram(text, kXScreenSaverMarker, mode, selected);
    TRY(writeText(file, cleaned));
    return saveState(state);
}

// ---- MATE screen saver (GSettings) ----

std::optional<std::string> gsettingsGet(const char* key) {
    const fs::path tool = platform::findExecutable("gsettings");
    if (tool.empty()) return std::nullopt;
    // Null means the tool is missing or gave no output to use. The value is the text that
    // gsettings prints, quotes included, as in 'single'. Callers compare with that form and hand
    // the same text back to restore it.
    auto out = platform::runToolOutput(tool.string(), {"get", kMateSchema, key});
    if (!out) return std::nullopt;
    while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
    return out;
}

Result<void> gsettings(const std::vector<std::string>& arguments) {
    const fs::path tool = platform::findExecutable("gsettings");
    if (tool.empty()) return failure(InstallErrorCode::registrationFailed, "Could not find gsettings to select the theme.");
    // Success is exit status 0 alone. The full command goes into the message so that the user can
    // run it by hand.
    const int rc = platform::runTool(tool.string(), arguments);
    if (rc != 0) {
        std::string line = "gsettings";
        for (const auto& a : arguments) line += " " + a;
        return failure(InstallErrorCode::registrationFailed,
                       "Could not select the theme for the MATE screen saver: \u201c" + line + "\u201d exited with status " +
                           std::to_string(rc) + ".");
    }
    return {};
}

std::optional<fs::path> mateRunnableSaver() {
    // The saver has to be found in one of MATE's own folders; our copy and the launcher under the
    // user's data folder do not help here.
    for (const fs::path& dir : hackDirs()) {
        if (isProgram(dir / ScreensaverInstaller::kSaverProgramName)) return dir / ScreensaverInstaller::kSaverProgramName;
    }
    return std::nullopt;
}

constexpr const char* kMateNeedsSystemInstall =
    "The MATE screen saver runs only screen savers installed for the whole system. Install the Umbrascope "
    "package, which puts umbrascope-saver where it looks.";

// The program our theme entry runs, when the entry is there.
std::optional<fs::path> mateEntryProgram() {
    const auto text = readText(ScreensaverInstaller::mateThemeEntryPath());
    if (!text) return std::nullopt;
    const auto exec = install::entryValue(*text, "Exec");
    const auto args = exec ? install::execArguments(*exec) : std::nullopt;
    // An entry without a usable Exec line gives an empty path, not null. isProgram refuses an
    // empty path, so repairEntries sees a broken entry and not a missing one.
    if (!args || args->empty()) return fs::path{};
    return fs::path(args->front());
}

// The program is the one in MATE's folder, not the launcher link, although the parameter is called
// launcher. The Exec line is read back by mateEntryProgram, so execLine here and execArguments
// there have to agree.
std::string mateThemeEntry(const fs::path& launcher) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Umbrascope\n"
           "Comment=Creature silhouettes traced by glowing strands, morphing from one into the next\n"
           "Exec=" + install::execLine({launcher.string(), "-root"}) + "\n"
           "TryExec=" + install::execLine({launcher.string()}) + "\n"
           "StartupNotify=false\n"
           "Terminal=false\n"
           "Categories=Screensaver;\n"
           "OnlyShowIn=MATE;\n";
}

bool mateSelectsUs() {
    const auto mode = gsettingsGet("mode");
    const auto themes = gsettingsGet("themes");
    // Both settings must be exactly ours: mode 'single' and a list with our theme alone. If the
    // user has added a second theme, or gsettings cannot be read, the answer is no.
    return mode && themes && *mode == "'single'" && *themes == "['" + std::string(kMateTheme) + "']";
}

// The theme entry is written first, so the theme exists by the time the settings select it.
Result<void> registerWithMate() {
    const auto saver = mateRunnableSaver();
    if (!saver) return failure(InstallErrorCode::registrationFailed, kMateNeedsSystemInstall);
    TRY(writeText(ScreensaverInstaller::mateThemeEntryPath(), mateThemeEntry(*saver)));
    json state = loadState();
    // If our theme is already the selection, there is no earlier choice left to record; saving it
    // would make removal select us again.
    if (!state.contains("mate") && !mateSelectsUs()) {
        state["mate"] = {{"mode", gsettingsGet("mode").value_or("")}, {"themes", gsettingsGet("themes").value_or("")}};
        // The record reaches the disk before the settings change, so a failure in between cannot
        // lose the user's earlier choice.
        TRY(saveState(state));
    }
    TRY(gsettings({"set", kMateSchema, "themes", "['" + std::string(kMateTheme) + "']"}));
    return gsettings({"set", kMateSchema, "mode", "single"});
}

Result<void> unregisterFromMate() {
    json state = loadState();
    if (state.contains("mate")) {
        // The schema's defaults are reset rather than written, so the user's store is left as
        // it was when they had never been changed.
        const json& saved = state["mate"];
        // Each setting is paired with the text that gsettings prints for the value treated as its
        // default.
        for (const auto& [key, fallback] : {std::pair{"mode", "'blank-only'"}, std::pair{"themes", "@as []"}}) {
            const std::string before = saved.value(key, std::string());
            // An empty text means the value could not be read at registration, so there is nothing
            // to write back and the setting is reset. The empty list is matched in both spellings,
            // "@as []" and "[]".
            if (before.empty() || before == fallback || (std::string(key) == "themes" && before == "[]")) {
                TRY(gsettings({"reset", kMateSchema, key}));
            } else {
                TRY(gsettings({"set", kMateSchema, key, before}));
            }
        }
        // Erased only after both settings are back; if one of them fails, the record stays for
        // another try.
        state.erase("mate");
        TRY(saveState(state));
    } else if (mateSelectsUs()) {
        // Our theme is selected but no record tells what came before, so the schema's defaults
        // take its place.
        TRY(gsettings({"reset", kMateSchema, "themes"}));
        TRY(gsettings({"reset", kMateSchema, "mode"}));
    }
    // Runs whether or not the settings were ours, so an entry left by an incomplete registration
    // goes too.
    TRY(removePath(ScreensaverInstaller::mateThemeEntryPath()));
    removeIfEmpty(ScreensaverInstaller::mateThemeEntryPath().parent_path());
    return {};
}

// ---- Our idle host ----

std::string autostartEntry(const fs::path& idle, const fs::path& launcher) {
    // The entry starts the idle program by its own path and hands it the launcher as the saver. If
    // the saver moves, the link takes care of it; if the idle program moves, the entry is out of
    // date and repairEntries rewrites it.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Umbrascope idle watcher\n"
           "Comment=Starts the Umbrascope screen saver when the session is idle\n"
           "Exec=" + install::execLine({idle.string(), "--saver", launcher.string()}) + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// The program the autostart entry starts, when the entry is there and enabled.
std::optional<fs::path> autostartProgram() {
    const auto text = readText(ScreensaverInstaller::autostartEntryPath());
    if (!text) return std::nullopt;
    // Hidden=true is how a desktop marks an autostart entry as switched off. It counts as no
    // entry, so the status goes back to ready, and repairEntries does not bring back what the user
    // turned off.
    if (install::entryValue(*text, "Hidden") == "true") return std::nullopt;
    const auto exec = install::entryValue(*text, "Exec");
    if (!exec) return std::nullopt;
    const auto args = install::execArguments(*exec);
    if (!args || args->empty()) return std::nullopt;
    return fs::path(args->front());
}

bool callIdleHost(const char* method) {
    return platform::SessionBus::shared().call(install::kIdleHostBusName, install::kIdleHostPath,
                                               install::kIdleHostBusName, method);
}

// Polls every tenth of a second until the condition holds or kStartWait has passed. The condition
// is tested before the clock, so one that already holds returns at once. A condition that runs a
// program adds its own time, so the wait can last longer than four seconds. The steady clock keeps
// changes to the system time out of it.
template <class Condition>
bool waitFor(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

Result<void> startIdleHost(const Programs& p) {
    // A watcher already on the bus is kept and told to reload, which avoids a second one beside
    // it. The answer to Reload is not looked at.
    if (platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName)) {
        callIdleHost("Reload");
        return {};
    }
    if (!platform::startTool(p.idle.string(), {"--saver", ScreensaverInstaller::launcherPath().string()})) {
        return failure(InstallErrorCode::hostNotStarted, "Could not start \u201c" + p.idle.string() + "\u201d.");
    }
    // Starting the process is not enough: it counts as running once it owns its name on the bus,
    // which is also how status and later calls find it.
    if (!waitFor([] { return platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName); })) {
        return failure(InstallErrorCode::hostNotStarted,
                       "Umbrascope's idle watcher did not start (\u201c" + p.idle.string() +
                           "\u201d). Run it from a terminal to see why.");
    }
    return {};
}

Result<void> registerIdleHost(const Programs& p) {
    // A shipped application without the idle program still gets this far, because shipped and
    // programsInUse allow the path to be empty.
    if (p.idle.empty()) {
        return failure(InstallErrorCode::moduleNotFound, "Could not find umbrascope-idle beside the application.");
    }
    // Written before the start, so the watcher is set for the next login even if starting it now
    // fails.
    TRY(writeText(ScreensaverInstaller::autostartEntryPath(), autostartEntry(p.idle, ScreensaverInstaller::launcherPath())));
    return startIdleHost(p);
}

// Stops the watcher for this session and for later logins. With no watcher on the bus and no entry
// on disk it does nothing and succeeds.
Result<void> stopIdleHost() {
    if (platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName)) {
        callIdleHost("Quit");
        // The wait gives the watcher time to leave the bus, so that a registration right
        // afterwards does not find it still there and merely reload it. Running out of time is not
        // an error, and the entry is removed regardless.
        waitFor([] { return !platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName); });
    }
    TRY(removePath(ScreensaverInstaller::autostartEntryPath()));
    removeIfEmpty(ScreensaverInstaller::autostartEntryPath().parent_path());
    return {};
}

// ---- Texts ----

std::string minutesText(int minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

const char* hostName(Host host) {
    switch (host) {
        case Host::xscreensaver: return "XScreenSaver";
        case Host::mate: return "MATE screen saver";
        case Host::idle: return "Umbrascope's idle watcher";
        case Host::none: break;
    }
    return "";
}

// Fills in the texts for the host and state already set by statusFor, so both must be final before
// this runs. The action is the label of what the user can do next; it is empty when nothing in the
// session can start a saver.
void describe(ScreensaverStatus& s, const SessionFacts& facts) {
    constexpr const char* kActiveDetail = "Changes you make here update your screen saver automatically.";
    constexpr const char* kReadyDetail = "Installs the screen saver and sets it as your default in one click.";
    switch (s.state) {
        case HostState::active:
            s.title = s.host == Host::idle
                          ? "Active \u2014 Umbrascope starts after " + minutesText(ScreensaverInstaller::idleDelayMinutes()) + " idle"
                          : std::string("Active as your screen saver (") + hostName(s.host) + ")";
            s.detail = kActiveDetail;
            s.action = "Test Now";
            break;
        case HostState::ready:
            s.title = "Ready to set as your screen saver";
            s.detail = kReadyDetail;
            s.action = "Use as Screen Saver";
            break;
        case HostState::stopped:
            if (s.host == Host::xscreensaver) {
                s.title = "XScreenSaver is installed but not running";
                s.detail = facts.xscreensaverUserUnit
                               ? "Start XScreenSaver, or enable its user service: systemctl --user enable --now xscreensaver"
                               : "Start XScreenSaver, or add \u201cxscreensaver --no-splash\u201d to the programs your session "
                                 "starts.";
                s.action = "Start XScreenSaver";
            } else if (s.host == Host::mate) {
                s.title = "The MATE screen saver is installed but not running";
                s.detail = "Start it, or turn it on in your session's startup programs.";
                s.action = "Start MATE Screen Saver";
            } else {
                s.title = "Umbrascope's idle watcher is not running";
                s.detail = "It starts with your session; start it now to use the screen saver before the next login.";
                s.action = "Start Idle Watcher";
            }
            break;
        case HostState::unsupported:
            s.title = "No screen saver can start in this session";
            s.detail = install::unsupportedReason(facts);
            s.action.clear();
            break;
    }
}

// Works out the state of the chosen host from the facts given and from what is on disk, without
// changing anything. setAsDefaultScreensaver uses it directly to check its own work, with no
// repair in between.
ScreensaverStatus statusFor(const SessionFacts& facts) {
    ScreensaverStatus s;
    s.host = install::chooseHost(facts);
    const auto programs = programsInUse();
    // With no program in use, the path tells where a copy would go.
    s.installedPath = programs ? programs->saver.string() : copiedSaver().string();
    // The launcher is tested as well as the program, because a program that the link does not
    // reach cannot be run by XScreenSaver or the idle watcher.
    s.isInstalled = programs.has_value() && isProgram(ScreensaverInstaller::launcherPath());

    bool registered = false, running = false;
    switch (s.host) {
        case Host::xscreensaver: {
            s.currentDefaultModule = xscreensaverSelection();
            // Being in the list is not enough: our entry must be the selected one and its program
            // must still run. If the user picks another saver the entry stays, but the state is no
            // longer active.
            registered = s.currentDefaultModule && s.currentDefaultModule->find(kXScreenSaverMarker) != std::string::npos &&
                         isProgram(entryProgram(*s.currentDefaultModule));
            running = facts.xscreensaverRunning;
            break;
        }
        case Host::mate: {
            s.currentDefaultModule = gsettingsGet("themes");
            const auto program = mateEntryProgram();
            registered = mateSelectsUs() && program && isProgram(*program);
            running = facts.mateRunning;
            // Without a saver in MATE's folders no action here can help, so this leaves early with
            // its own texts; describe would give the general ones for an unsupported session.
            if (!mateRunnableSaver()) {
                s.state = HostState::unsupported;
                s.isDefault = false;
                s.title = "The MATE screen saver cannot run Umbrascope yet";
                s.detail = kMateNeedsSystemInstall;
                return s;
            }
            break;
        }
        case Host::idle: {
            const auto program = autostartProgram();
            if (program) s.currentDefaultModule = program->string();
            registered = program && isProgram(*program) && s.isInstalled;
            running = facts.idleHostRunning;
            break;
        }
        case Host::none: break;
    }
    // For example, XScreenSaver installed but not running gives stopped, whether or not our entry
    // is selected. Once it runs, the state is active with our entry selected and ready without it.
    // An idle watcher that was never registered is ready, not stopped.
    if (s.host == Host::none) s.state = HostState::unsupported;
    // Our own host is started by the action itself; only a registered one that is not
    // running needs the user's attention.
    else if (s.host == Host::idle && !registered) s.state = HostState::ready;
    else if (!running) s.state = HostState::stopped;
    else s.state = registered ? HostState::active : HostState::ready;
    s.isDefault = s.state == HostState::active;
    describe(s, facts);
    return s;
}

// Entries of ours whose program is gone (the package was removed, the copy deleted) are put
// right: pointed at a program again when the application still ships one, else taken out.
void repairEntries() {
    // Without a shipped saver nothing can be pointed anywhere new, so broken XScreenSaver and
    // autostart entries are taken out. The results of the repairs are dropped, because the caller
    // still has a status to report.
    const bool canRepair = shipped().has_value();
    const fs::path launcher = ScreensaverInstaller::launcherPath();
    // The launcher comes first, since entries that run through it are whole again once it is, and
    // the checks below then leave them alone. A launcher that never existed is not created.
    if (somethingExists(launcher) && !isProgram(launcher) && canRepair) (void)installSaver(false);

    const std::string text = xscreensaverText();
    if (hasOurXScreenSaverEntry(text)) {
        const auto selected = xscreensaver::selectedProgram(text);
        // Looks at the selected entry alone; ours may sit unselected in the list and is then left
        // as it is.
        const bool broken = selected && selected->find(kXScreenSaverMarker) != std::string::npos &&
                            !isProgram(entryProgram(*selected));
        if (broken) {
            // If the installation fails the entry is taken out, as it would otherwise select a
            // program that is not there.
            if (canRepair && installSaver(false)) (void)registerWithXScreenSaver();
            else (void)unregisterFromXScreenSaver();
        }
    }
    if (const auto program = mateEntryProgram(); program && !isProgram(*program)) {
        // MATE needs a program in its own folders, so canRepair plays no part here.
        const auto saver = mateRunnableSaver();
        if (saver) (void)writeText(ScreensaverInstaller::mateThemeEntryPath(), mateThemeEntry(*saver));
        else (void)unregisterFromMate();
    }
    if (const auto program = autostartProgram(); program && !isProgram(*program)) {
        // programsInUse is asked after the installation, since a fresh copy may have changed which
        // idle program is used.
        const auto p = canRepair && installSaver(false) ? programsInUse() : std::nullopt;
        // Only the entry is rewritten. No watcher is started, so the status may say that it is not
        // running.
        if (p && !p->idle.empty()) (void)writeText(ScreensaverInstaller::autostartEntryPath(), autostartEntry(p->idle, launcher));
        else (void)stopIdleHost();
    }
}

}  // namespace

void ScreensaverInstaller::overrideBundleLocations(std::optional<BundleLocations> locations) {
    std::lock_guard lock(locationsMutex);
    // An empty optional goes back to the application's real folders. Later calls use the new value
    // at once, because bundleLocations asks for it each time.
    overriddenLocations() = std::move(locations);
}

fs::path ScreensaverInstaller::userDataDir() {
    const fs::path data = platform::dataHome();
    // Without a data home the result stays empty instead of becoming the relative path
    // "umbrascope". installBundledSaver tests for that before it installs.
    return data.empty() ? fs::path{} : data / "umbrascope";
}

// A link kept in order by pointLauncherAt, under the same name as the program itself. The name
// contains kXScreenSaverMarker, by which our XScreenSaver entry is recognised.
fs::path ScreensaverInstaller::launcherPath() { return userDataDir() / kSaverProgramName; }

fs::path ScreensaverInstaller::xscreensaverPreferencesPath() { return platform::homeDir() / ".xscreensaver"; }

fs::path ScreensaverInstaller::mateThemeEntryPath() {
    return platform::dataHome() / "applications" / "screensavers" / "umbrascope.desktop";
}

fs::path ScreensaverInstaller::autostartEntryPath() {
    return platform::configHome() / "autostart" / "umbrascope-idle.desktop";
}

std::optional<fs::path> ScreensaverInstaller::bundledSaverURL() {
    const auto s = shipped();
    if (!s) return std::nullopt;
    return s->saver;
}

Result<void> ScreensaverInstaller::installBundledSaver() {
    if (userDataDir().empty()) return failure(InstallErrorCode::moduleNotFound, "There is no home folder to install into.");
    // Forced, so asking for an installation replaces a copy even when its version matches. No host
    // is registered here.
    return installSaver(true);
}

ScreensaverStatus ScreensaverInstaller::currentStatus() {
    // Asking for the status can therefore write files, change host settings or stop the watcher.
    // The session is probed afterwards, so the facts already include the outcome.
    repairEntries();
    return statusFor(install::probeSession());
}

// Installs the saver, registers it with the host, starts the host if it is not running and then
// checks the outcome. An error does not roll back earlier steps: after hostNotStarted the
// selection is normally in place and the host alone is missing.
Result<void> ScreensaverInstaller::setAsDefaultScreensaver() {
#ifdef __APPLE__
    return install::mac::registerAsDefault();
#endif
    const SessionFacts facts = install::probeSession();
    const Host host = install::chooseHost(facts);
    // Both refusals come before installSaver, so a session that cannot be served is left without
    // new files.
    if (host == Host::none) return failure(InstallErrorCode::hostNotStarted, install::unsupportedReason(facts));
    if (host == Host::mate && !mateRunnableSaver()) return failure(InstallErrorCode::registrationFailed, kMateNeedsSystemInstall);
    TRY(installSaver(false));
    const auto programs = programsInUse();
    if (!programs) return failure(InstallErrorCode::moduleNotFound, "Could not find umbrascope-saver beside the application.");

    switch (host) {
        case Host::xscreensaver: {
            TRY(registerWithXScreenSaver());
            // A daemon that already runs is not started again; just the entry has changed.
            if (facts.xscreensaverRunning) break;
            const fs::path daemon = platform::findExecutable("xscreensaver");
            const fs::path command = platform::findExecutable("xscreensaver-command");
            if (daemon.empty() || !platform::startTool(daemon.string(), {"--no-splash"}) ||
                !waitFor([&] { return platform::runTool(command.string(), {"-time"}) == 0; })) {
                return failure(InstallErrorCode::hostNotStarted,
                               "Umbrascope is selected in XScreenSaver, but XScreenSaver did not start. Start it with "
                               "\u201cxscreensaver --no-splash\u201d.");
            }
            break;
        }
        case Host::mate: {
            TRY(registerWithMate());
            if (facts.mateRunning) break;
            const fs::path daemon = platform::findExecutable("mate-screensaver");
            if (daemon.empty() || !platform::startTool(daemon.string(), {}) ||
                !waitFor([] { return platform::SessionBus::shared().nameHasOwner(install::kMateBusName); })) {
                return failure(InstallErrorCode::hostNotStarted,
                               "Umbrascope is selected in the MATE screen saver, but it did not start. Start it with "
                               "\u201cmate-screensaver\u201d.");
            }
            break;
        }
        case Host::idle: TRY(registerIdleHost(*programs)); break;
        case Host::none: break;
    }
    // Probed again because the facts from the start predate the host's launch. Success is reported
    // only if the status now reads active; otherwise the status texts become the error, which
    // tells the user what is left to do.
    const ScreensaverStatus after = statusFor(install::probeSession());
    if (!after.isDefault) {
        return failure(InstallErrorCode::hostNotStarted, after.title + ". " + after.detail);
    }
    return {};
}

Result<void> ScreensaverInstaller::testNow() {
    const ScreensaverStatus s = currentStatus();
    // currentStatus may have repaired or removed entries just before this, so the test runs
    // against what is really set up. Past this line the host is registered and running.
    if (!s.isDefault) return failure(InstallErrorCode::testFailed, "Umbrascope is not your screen saver yet: " + s.title + ".");
    switch (s.host) {
        case Host::xscreensaver: {
            const fs::path command = platform::findExecutable("xscreensaver-command");
            // A command that cannot be found is given -1, so it shares the "could not be run"
            // message with one that fails to start.
            const int rc = command.empty() ? -1 : platform::runTool(command.string(), {"-activate"});
            if (rc != 0) {
                return failure(InstallErrorCode::testFailed,
                               "XScreenSaver did not start the screen saver (xscreensaver-command -activate " +
                                   (rc < 0 ? std::string("could not be run") : "exited with status " + std::to_string(rc)) + ").");
            }
            return {};
        }
        case Host::mate: {
            const fs::path command = platform::findExecutable("mate-screensaver-command");
            const int rc = command.empty() ? -1 : platform::runTool(command.string(), {"--activate"});
            if (rc != 0) {
                return failure(InstallErrorCode::testFailed,
                               "The MATE screen saver did not start (mate-screensaver-command --activate " +
                                   (rc < 0 ? std::string("could not be run") : "exited with status " + std::to_string(rc)) + ").");
            }
            return {};
        }
        case Host::idle:
            // The watcher is asked to start the saver itself, so the test goes the same way as a
            // real activation through the launcher.
            if (!callIdleHost("Activate")) {
                return failure(InstallErrorCode::testFailed,
                               "Umbrascope's idle watcher could not start the saver (run umbrascope-saver from a terminal "
                               "to see why).");
            }
            return {};
        case Host::none: break;
    }
    return failure(InstallErrorCode::testFailed, s.detail);
}

Result<void> ScreensaverInstaller::openSystemSettingsScreenSaver() {
    const SessionFacts facts = install::probeSession();
    auto open = [](std::initializer_list<std::pair<const char*, std::vector<std::string>>> candidates,
                   const std::string& why) -> Result<void> {
        // Candidates are tried in order until one starts. One that is installed but fails to start
        // does not end the search. Success means that the program was started, not that its window
        // has opened.
        for (const auto& [name, args] : candidates) {
            const fs::path program = platform::findExecutable(name);
            if (!program.empty() && platform::startTool(program.string(), args)) return {};
        }
        return failure(InstallErrorCode::settingsUnavailable, why);
    };
    switch (install::chooseHost(facts)) {
        case Host::xscreensaver:
            // The settings program was renamed in XScreenSaver 6; older releases call it -demo.
            return open({{"xscreensaver-settings", {}}, {"xscreensaver-demo", {}}},
                        "XScreenSaver's settings program (xscreensaver-settings) is not installed.");
        case Host::mate:
            return open({{"mate-screensaver-preferences", {}}},
                        "The MATE screen saver's settings program (mate-screensaver-preferences) is not installed.");
        case Host::idle:
            // With our own watcher the desktop's power settings are opened. The idle monitor on
            // the bus also counts as GNOME, which covers a session whose desktop name does not say
            // so.
            if (install::isDesktop(facts, "gnome") || facts.gnomeIdleMonitor)
                return open({{"gnome-control-center", {"power"}}}, "GNOME Settings (gnome-control-center) is not installed.");
            if (install::isDesktop(facts, "kde"))
                return open({{"systemsettings", {"kcm_powerdevilprofilesconfig"}}, {"systemsettings5", {"powerdevilprofilesconfig"}}},
                            "KDE System Settings is not installed.");
            return failure(InstallErrorCode::settingsUnavailable,
                           "This desktop has no screen-saver settings of its own: set the delay with \u201cStart after\u201d on "
                           "the Home pane.");
        case Host::none: break;
    }
    return failure(InstallErrorCode::settingsUnavailable, install::unsupportedReason(facts));
}

// The hosts are unregistered before any program is deleted, so none is left selecting a saver that
// is gone. All three are handled, whichever serves the session now, since the user may have
// registered under another desktop. The first failure stops the rest, and the call can be
// repeated.
Result<void> ScreensaverInstaller::removeFromScreenSavers() {
    TRY(unregisterFromXScreenSaver());
    TRY(unregisterFromMate());
    TRY(stopIdleHost());
    TRY(removePath(launcherPath()));
    // hosts.json may go at this point because both unregister steps have read it. Files in the
    // folder that are not ours keep the folder in place.
    for (const char* part : {"bin", "share", "version", "hosts.json"}) TRY(removePath(copyDir() / part));
    removeIfEmpty(copyDir());
    return {};
}

// Leaves the installed programs and the other hosts' entries as they are.
Result<void> ScreensaverInstaller::turnOffIdleHost() { return stopIdleHost(); }

// The delay is stored as decimal digits, and whatever cannot be used gives the default, so callers
// get a value within the limits without checking it.
int ScreensaverInstaller::idleDelayMinutes() {
    const auto store = platform::openPreferencesSuite(kPreferencesSuite);
    if (!store) return kDefaultIdleMinutes;
    const auto value = store->data(kIdleDelayKey);
    // Three digits are enough for the largest delay, and the limit on length keeps the sum below
    // at 999 or less.
    if (!value || value->empty() || value->size() > 3) return kDefaultIdleMinutes;
    int minutes = 0;
    for (const std::uint8_t c : *value) {
        if (c < '0' || c > '9') return kDefaultIdleMinutes;
        // The bytes "45" give 4, then 4 * 10 + 5 = 45. A sign, a blank or a newline is not a digit
        // and gives the default.
        minutes = minutes * 10 + (c - '0');
    }
    return minutes < kMinIdleMinutes || minutes > kMaxIdleMinutes ? kDefaultIdleMinutes : minutes;
}

Result<void> ScreensaverInstaller::setIdleDelayMinutes(int minutes) {
    // A value out of range is refused, not moved to the nearest limit. The message spells the
    // limits out, so it has to change together with the constants.
    if (minutes < kMinIdleMinutes || minutes > kMaxIdleMinutes) {
        return failure(InstallErrorCode::registrationFailed, "The delay must be between 1 and 120 minutes.");
    }
    auto store = platform::openPreferencesSuite(kPreferencesSuite);
    if (!store) return failure(InstallErrorCode::registrationFailed, "There is no configuration folder to keep the delay in.");
    const std::string text = std::to_string(minutes);
    store->setData(kIdleDelayKey, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The store is written out before the watcher is told to reload; the other way round it could
    // read the old delay again. If writing fails, no reload is sent.
    TRY(store->synchronize());
    // A running idle host reads it again at once.
    if (platform::SessionBus::shared().nameHasOwner(install::kIdleHostBusName)) callIdleHost("Reload");
    return {};
}

}  // namespace umbrascope::install

#pragma once

#include <QStringList>
#include <string>

namespace umbrascope::app {

// What the command line asks of umbrascope. Its own options are --help and --version; the
// toolkit's window options (-platform, -display, -style, …) pass through to it.
struct AppArguments {
    enum class Action { run, help, version, usageError };
    Action action = Action::run;
    std::string error;  // for usageError: what was wrong
    std::string platform;  // -platform on the command line, if given

    static AppArguments parse(const QStringList& arguments);
};

// The usage text --help prints.
std::string appUsage();
// "umbrascope 1.0.0 (build 1)".
std::string appVersionLine();

}  // namespace umbrascope::app

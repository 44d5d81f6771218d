/*
 * Turns the command line into an AppArguments value and supplies the texts for help and version.
 * The parser is told of the application's two options and the toolkit's, and the first outcome
 * that applies is taken: a parse error, a stray argument, help, version, or else a plain run.
 * Nothing here prints or exits; the caller acts on the returned action.
 */
#include "app/AppArguments.h"

#include <QCommandLineParser>

#include "umbrascope/Version.h"

namespace umbrascope::app {

namespace {

// The toolkit's own window options, which QApplication takes from the command line.
constexpr const char* kToolkitOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                    "display", "geometry", "qwindowgeometry", "qwindowicon",
                                                    "qwindowtitle", "style", "stylesheet", "session", "name",
                                                    "title", "qmljsdebugger", "dialogs", "fontengine"};
// Kept apart from the options with a value, because these must not consume the next argument: in
// "-sync foo", foo is left over as a stray argument, while "-platform xcb" takes xcb.
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "visual"};

}  // namespace

AppArguments AppArguments::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Single-dash long options, as the toolkit's own (-platform xcb).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // Declared only so that the parser does not reject them as unknown; of their values, just the
    // platform is read back below.
    for (const char* name : kToolkitOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
    for (const char* name : kToolkitFlags) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    AppArguments out;
    // parse() reports failure to the caller, where process() would print a message and end the
    // program. It skips the first list element as the program name.
    if (!parser.parse(arguments)) {
        out.action = Action::usageError;
        out.error = parser.errorText().toStdString();
        return out;
    }
    if (!parser.positionalArguments().isEmpty()) {
        out.action = Action::usageError;
        out.error = "Unexpected argument '" + parser.positionalArguments().constFirst().toStdString() + "'.";
        return out;
    }
    // Empty when the option is absent. It is filled in for help and version too, but not for usage
    // errors, which have returned by now.
    out.platform = parser.value(QStringLiteral("platform")).toStdString();
    // Help wins when both options are given.
    if (parser.isSet(help)) out.action = Action::help;
    else if (parser.isSet(version)) out.action = Action::version;
    return out;
}

std::string appUsage() {
    return "Usage: umbrascope [options]\n"
           "Opens the Umbrascope settings window: live previews, the fullscreen preview and every\n"
           "setting of the screen saver. A second launch brings the open window to the front.\n"
           "\n"
           "Options:\n"
           "  -h, --help     Show this help and exit.\n"
           "  -v, --version  Show the version and exit.\n"
           "\n"
           "The toolkit's window options (-platform, -display, -style, …) are accepted too.\n";
}

std::string appVersionLine() {
    return "umbrascope " + std::string(kVersion) + " (build " + std::string(kBuildNumber) + ")\n";
}

}  // namespace umbrascope::app

#include "WindowCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace {

// The options QApplication and its platforms read, with a value or without.
const char* const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "geometry", "qwindowicon", "icon", "qwindowtitle",
                                          "title", "session", "style", "stylesheet", "display", "name",
                                          "qmljsdebugger"};
// What follows one of these is not its value: in "-reverse /wood" the folder is /wood.
const char* const QtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};

const char Usage[] = "Usage: tile2udim [OPTION]... [FOLDER | FILE]\n";

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// Whether a variable of the environment is set to something.
bool isSet(const char* variable)
{
    return !qEnvironmentVariableIsEmpty(variable);
}

bool takesValue(const QString& option)
{
    for (const char* name : QtOptionsWithValue) {
        if (option == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

WindowCommandLine readCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions); // -style, as Qt reads it
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : QtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), {}, QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const auto usageError = [](const QString& what) {
        print(stderr, QStringLiteral("tile2udim: %1\n%2Try 'tile2udim --help' for more information.\n")
                          .arg(what, QLatin1String(Usage)));
        return WindowCommandLine{2, {}};
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        print(stdout, QLatin1String(Usage) + QStringLiteral(
            "Renames texture tiles between u/v and UDIM names (wood_u1_v2.tif and wood.1011.tif) in a\n"
            "window that opens on FOLDER, on the folder of FILE, or on the folder it was started in.\n"
            "\n"
            "  -h, --help     print this help and exit\n"
            "      --version  print the version and exit\n"
            "\n"
            "Qt's own options reach Qt: -style NAME, -platform NAME, -reverse and the others.\n"
            "In the window, F1 shows its keys and what its colours mean.\n"
            "The command-line tool tile2udim-rename does the same renames without a window.\n"));
        return {0, {}};
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("tile2udim " TILE2UDIM_VERSION "\n"));
        return {0, {}};
    }
    if (parser.positionalArguments().size() > 1)
        return usageError(QStringLiteral("one FOLDER or FILE at most"));

    // Qt aborts the program when it finds no platform to show the window on: said here
    // in one line instead. A platform picked by name may need no display (offscreen).
    // Qt takes "-platform NAME" and "--platform NAME", wherever they stand.
    bool platformPicked = isSet("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        platformPicked = platformPicked || arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform");
    if (!platformPicked && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        print(stderr, QStringLiteral("tile2udim: no display (DISPLAY or WAYLAND_DISPLAY is not set)\n"));
        return {1, {}};
    }

    // The folder as the bytes it was given in: the argument the parser took as positional.
    WindowCommandLine read;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            if (takesValue(name))
                ++i; // its value follows; "-style=fusion" holds it
        } else {
            read.folder = QByteArray(argv[i]);
            break;
        }
    }
    return read;
}

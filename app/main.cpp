#include "Translation.h"
#include "Unit1.h"
#include "WindowCommandLine.h"

#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"
#include "platform/widgets/TApplication.h"

#include <QLocale>

int main(int argc, char** argv)
{
    // A file manager starts the program on a folder or on a file in it; --help, --version,
    // a wrong command line and a missing display are answered before any window.
    const WindowCommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    if (!commandLine.folder.isEmpty())
        platform::enterFolderOf(commandLine.folder);
    // Qt reads its own options (-style, -platform, ...) from the whole command line.
    platform::TApplication application(argc, argv);
    // The window speaks the user's language (LANG, LC_ALL, LANGUAGE) where a translation is installed.
    installTranslation(QLocale());
    platform::reportErrors([] { Form1 = new TForm1; });
    if (Form1) {
        Form1->show();
        application.exec();
        delete Form1;
    }
    return 0;
}

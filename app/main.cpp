#include "Unit1.h"

#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"
#include "platform/widgets/TApplication.h"

int main(int argc, char** argv)
{
    // The command line is not read, except for the folder to open (a file manager starts
    // the program on a folder or on a file in it): Qt sees the program's name alone.
    if (argc > 1)
        platform::enterFolderOf(argv[1]);
    int qtArgc = argc > 0 ? 1 : 0;
    platform::TApplication application(qtArgc, argv);
    platform::reportErrors([] { Form1 = new TForm1; });
    if (Form1) {
        Form1->show();
        application.exec();
        delete Form1;
    }
    return 0;
}

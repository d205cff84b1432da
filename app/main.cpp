#include "Unit1.h"

#include "platform/ErrorBox.h"
#include "platform/TApplication.h"

int main(int argc, char** argv)
{
    // The command line is not read: Qt sees the program's name alone.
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

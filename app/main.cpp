#include "Unit1.h"

#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/TApplication.h"

#include <filesystem>

namespace {

// A file manager starts the program on a folder or on a file in it: the window opens
// there. Anything else (a path that does not exist, an option) leaves the start folder.
void enterFolderOf(const char* argument)
{
    const std::filesystem::path path(argument); // raw bytes, as the file manager gave them
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        std::filesystem::current_path(path, error);
    else if (std::filesystem::exists(path, error) && path.has_parent_path())
        std::filesystem::current_path(path.parent_path(), error);
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is not read, except for the folder to open: Qt sees the program's
    // name alone.
    if (argc > 1)
        enterFolderOf(argv[1]);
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

// Drives the real window offscreen through a user's session on one large folder and
// prints each step's seconds, the peak memory, and for each step the ratio to a bare
// loop doing the disk work of that step on an identical folder, in the same run.
//   bench_window [FILES...]   (default 100000 1000000; each size runs in a process of its own)
//   bench_window --quick      (10000 100000)
//   bench_window --one FILES  (one size in this process)
//
// The steps: open the folder (double-click in the folder list), Add all, select every
// other queued entry and Clear selected, select every other file of the file list and
// Add selected, take the new name of every other file on disk and press Batch rename!,
// F5, Ctrl+Z. Making a selection is timed apart from the button it is made for. An error
// box is closed as soon as it shows; the time it stood on screen is left out of its step.
//
// The bare loop runs in a child process, so that its memory is not the window's: one
// readdir of the folder into a vector of names ("listing"), and for the batch and the
// undo a renameat2 loop over the same renames ("renames").
#include "BenchSupport.h"
#include "QueueModel.h"
#include "Unit1.h"
#include "naming/ModoToMariName.h"
#include "platform/TApplication.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The name of file i of a folder of count tile files, as bench::tileNames gives it;
// made one at a time so that the benchmark holds no list of its own.
std::string tileName(std::size_t i)
{
    const std::size_t tile = i % 10000;
    return "texture" + std::to_string(i / 10000) + "_u" + std::to_string(tile % 10 + 1) + "_v" +
           std::to_string(tile / 10 + 1) + ".tif";
}

void createFile(int dirFd, const std::string& name)
{
    const int fd = ::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
    ::close(fd);
}

// Whether file i has its new name taken before the batch: every other one.
bool targetTaken(std::size_t i) { return i % 2 == 0; }

// --- the bare loop, in a child process --------------------------------------------------

double bareListing(const std::string& folder)
{
    std::vector<std::string> names;
    const double time = bench::seconds([&] {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            throw std::runtime_error("cannot list " + folder);
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    });
    if (names.empty())
        throw std::runtime_error("nothing listed");
    return time;
}

// Renames the files whose targets were free, to their new names or (back) from them,
// in the order the window does: the batch in queue order, the undo last first.
double bareRenames(const std::string& folder, std::size_t count, bool back)
{
    std::vector<std::pair<std::string, std::string>> renames;
    for (std::size_t i = 0; i < count; ++i) {
        if (targetTaken(i))
            continue;
        std::string name = tileName(i);
        std::string newName = ModoToMariName(name);
        if (back)
            renames.emplace_back(std::move(newName), std::move(name));
        else
            renames.emplace_back(std::move(name), std::move(newName));
    }
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const double time = bench::seconds([&] {
        for (const auto& [from, to] : renames) {
            if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error("bare rename failed: " + from);
        }
    });
    ::close(dirFd);
    return time;
}

// Runs work in a child process and returns the seconds it reports.
template <typename Work>
double inChild(Work&& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        double time = -1;
        try {
            time = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bare loop: %s\n", error.what());
        }
        (void)!::write(pipeFds[1], &time, sizeof time);
        ::_exit(time < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    double time = -1;
    const bool got = ::read(pipeFds[0], &time, sizeof time) == sizeof time;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!got || time < 0)
        throw std::runtime_error("the bare loop failed");
    return time;
}

// --- the window --------------------------------------------------------------------------

// Closes every error box as soon as it shows and adds up how long boxes stood open.
class BoxCloser : public QObject {
public:
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    double openSeconds = 0;
    int boxes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            ++boxes;
            m_shown.start();
            QTimer::singleShot(0, box, &QMessageBox::accept);
        } else if (box && event->type() == QEvent::Hide && m_shown.isValid()) {
            openSeconds += static_cast<double>(m_shown.nsecsElapsed()) / 1e9;
            m_shown.invalidate();
        }
        return false;
    }

private:
    QElapsedTimer m_shown;
};

// Lets the window handle what is pending: layout, painting, notices.
void handlePending()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Lets the event loop run for a while, so that the coalesced notices of the step before
// are handled outside the next step's time.
void settle(int ms = 400)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(2000);
    }
}

struct Step {
    std::string name;
    double seconds = 0;
    double bare = 0; // 0: no bare loop compares with this step
    std::string bareWhat;
};

long peakRssKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A selection of every other row of model, starting at first.
QItemSelection everyOther(const QAbstractItemModel* model, int first)
{
    QItemSelection selection;
    for (int row = first; row < model->rowCount(); row += 2) {
        const QModelIndex index = model->index(row, 0);
        selection.append(QItemSelectionRange(index, index));
    }
    return selection;
}

std::vector<Step> runSession(std::size_t count)
{
    bench::Folder root;
    const std::string shown = root.path() + "/window";
    const std::string bare = root.path() + "/bare";
    for (const std::string& folder : {shown, bare}) {
        if (::mkdir(folder.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + folder);
        const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < count; ++i)
            createFile(dirFd, tileName(i));
        ::close(dirFd);
    }
    if (::chdir(root.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + root.path());

    std::vector<Step> steps;
    BoxCloser boxes;
    Form1 = new TForm1;
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        throw std::runtime_error("the window did not show");
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1))
        throw std::runtime_error("the window did not become active");
    settle(100);
    QAbstractItemModel* queue = Form1->ListBox1->model();
    QAbstractItemModel* files = Form1->FileListBox1->model();

    const auto timed = [&](const std::string& name, auto&& action) {
        const double before = boxes.openSeconds;
        const double time = bench::seconds([&] {
            action();
            handlePending();
        });
        steps.push_back({name, time - (boxes.openSeconds - before), 0, {}});
        settle();
        return &steps.back();
    };
    const auto listing = [&] { return inChild([&] { return bareListing(bare); }); };

    // Open the folder: a double-click on it in the folder list.
    {
        const double bareTime = listing();
        int row = -1;
        for (int i = 0; i < Form1->DirectoryListBox1->count(); ++i) {
            if (Form1->DirectoryListBox1->item(i)->data(Qt::UserRole).toByteArray().toStdString() == shown)
                row = i;
        }
        if (row < 0)
            throw std::runtime_error("the folder is not in the folder list");
        const QPoint centre = Form1->DirectoryListBox1->visualItemRect(Form1->DirectoryListBox1->item(row)).center();
        Step* step = timed("open folder", [&] {
            QTest::mouseClick(Form1->DirectoryListBox1->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(Form1->DirectoryListBox1->viewport(), Qt::LeftButton, {}, centre);
        });
        step->bare = bareTime;
        step->bareWhat = "listing";
        if (static_cast<std::size_t>(files->rowCount()) != count)
            throw std::runtime_error("the file list does not show the folder");
    }

    // Add all.
    {
        const double bareTime = listing();
        Step* step = timed("Add all", [&] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); });
        step->bare = bareTime;
        step->bareWhat = "listing";
        if (static_cast<std::size_t>(queue->rowCount()) != count)
            throw std::runtime_error("Add all did not queue every file");
    }

    // Every other queued entry selected, then Clear selected.
    {
        const QItemSelection selection = everyOther(queue, 0);
        timed("select half of queue", [&] { Form1->ListBox1->selectionModel()->select(selection, QItemSelectionModel::Select); });
        const double bareTime = listing();
        Step* step = timed("Clear selected", [&] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
        step->bare = bareTime;
        step->bareWhat = "listing";
        if (static_cast<std::size_t>(queue->rowCount()) != count / 2)
            throw std::runtime_error("Clear selected did not leave half of the queue");
    }

    // The files just cleared, selected in the file list, then Add selected.
    {
        const QItemSelection selection = everyOther(files, 0);
        timed("select half of files", [&] {
            Form1->FileListBox1->selectionModel()->select(selection, QItemSelectionModel::Select);
        });
        const double bareTime = listing();
        Step* step = timed("Add selected", [&] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); });
        step->bare = bareTime;
        step->bareWhat = "listing";
        if (static_cast<std::size_t>(queue->rowCount()) != count)
            throw std::runtime_error("Add selected did not queue the other half");
    }

    // Every other new name taken on disk, in both folders; the window sees it by itself.
    for (const std::string& folder : {shown, bare}) {
        const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < count; ++i) {
            if (targetTaken(i))
                createFile(dirFd, ModoToMariName(tileName(i)));
        }
        ::close(dirFd);
    }
    settle(1000);

    // Batch rename!
    {
        const double bareTime = listing() + inChild([&] { return bareRenames(bare, count, false); });
        Step* step = timed("Batch rename!", [&] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
        step->bare = bareTime;
        step->bareWhat = "renames + listing";
        if (static_cast<std::size_t>(queue->rowCount()) != count - count / 2)
            throw std::runtime_error("the batch did not leave the taken half queued");
    }
    std::printf("rss after batch: %ld MB\n", peakRssKb() / 1024);

    // The keys go to the active window.
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1))
        throw std::runtime_error("the window did not become active again");

    // F5.
    {
        const double bareTime = listing();
        Step* step = timed("refresh (F5)", [&] { QTest::keyClick(Form1, Qt::Key_F5); });
        step->bare = bareTime;
        step->bareWhat = "listing";
    }

    // Ctrl+Z.
    {
        const double bareTime = inChild([&] { return bareRenames(bare, count, true); }) + listing();
        Step* step = timed("undo (Ctrl+Z)", [&] { QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier); });
        step->bare = bareTime;
        step->bareWhat = "renames + listing";
        if (static_cast<std::size_t>(queue->rowCount()) != count)
            throw std::runtime_error("undo did not queue the renamed files again: " + std::to_string(queue->rowCount()) +
                                     " queued; " + Form1->SummaryLabel->toolTip().toStdString());
    }

    steps.push_back({"error boxes shown", static_cast<double>(boxes.boxes), 0, "count"});
    steps.push_back({"peak RSS (MB)", static_cast<double>(peakRssKb()) / 1024.0, 0, {}});
    delete Form1;
    Form1 = nullptr;
    if (::chdir("/") != 0)
        throw std::runtime_error("cannot leave " + root.path());
    return steps;
}

int runOne(int argc, char** argv, std::size_t count)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = argc > 0 ? 1 : 0;
    platform::TApplication application(qtArgc, argv);
    const std::vector<Step> steps = runSession(count);
    std::printf("files: %zu\n", count);
    for (const Step& step : steps) {
        if (step.bare > 0)
            std::printf("step\t%s\t%.4f\t%.4f\t%s\n", step.name.c_str(), step.seconds, step.bare, step.bareWhat.c_str());
        else
            std::printf("step\t%s\t%.4f\n", step.name.c_str(), step.seconds);
    }
    return 0;
}

struct Measured {
    double seconds = 0;
    double bare = 0;
};

// Runs one size in a process of its own and reads its figures.
std::map<std::string, Measured> runSize(const char* self, std::size_t count, std::vector<std::string>& order)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string size = std::to_string(count);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--one"), const_cast<char*>(size.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start the benchmark again");
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the run with " + size + " files failed:\n" + output);

    std::map<std::string, Measured> figures;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.rfind("step\t", 0) != 0) {
            std::fprintf(stderr, "  %s\n", line.c_str());
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t tab = std::min(line.find('\t', at), line.size());
            fields.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        Measured measured{std::stod(fields[2]), fields.size() > 3 ? std::stod(fields[3]) : 0};
        if (std::find(order.begin(), order.end(), fields[1]) == order.end())
            order.push_back(fields[1]);
        figures[fields[1]] = measured;
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--one") == 0)
        return runOne(argc, argv, std::strtoull(argv[2], nullptr, 10));

    std::vector<std::size_t> sizes;
    if (argc == 2 && std::strcmp(argv[1], "--quick") == 0)
        sizes = {10000, 100000};
    for (int i = 1; i < argc && sizes.empty(); ++i)
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (argc == 1)
        sizes = {100000, 1000000};

    std::vector<std::string> order;
    std::vector<std::map<std::string, Measured>> runs;
    for (std::size_t count : sizes) {
        std::fprintf(stderr, "running %zu files...\n", count);
        runs.push_back(runSize("/proc/self/exe", count, order));
    }

    std::printf("%-22s", "step");
    for (std::size_t count : sizes)
        std::printf(" | %8zu: s   bare s  ratio", count);
    if (sizes.size() >= 2)
        std::printf(" | growth (files x%.0f)", static_cast<double>(sizes.back()) / static_cast<double>(sizes.front()));
    std::printf("\n");
    for (const std::string& name : order) {
        std::printf("%-22s", name.c_str());
        for (const auto& run : runs) {
            const auto found = run.find(name);
            const Measured measured = found == run.end() ? Measured{} : found->second;
            if (measured.bare > 0)
                std::printf(" | %11.3f %8.3f %6.2f", measured.seconds, measured.bare, measured.seconds / measured.bare);
            else
                std::printf(" | %11.3f %8s %6s", measured.seconds, "", "");
        }
        if (runs.size() >= 2 && runs.front().count(name) && runs.front().at(name).seconds > 0)
            std::printf(" | %6.2f", runs.back().at(name).seconds / runs.front().at(name).seconds);
        std::printf("\n");
    }
    std::printf("bare: listing = one readdir of an identical folder into a vector of names; renames = a renameat2 loop over the same renames\n");
    std::printf("targets: growth <= 12 for x10 files; Clear selected and Add selected < 0.5 s at 100000;\n"
                "         Batch rename! ratio <= 1.30 at 100000; peak RSS < 400 MB at 1000000\n");
    std::printf("cores: %ld\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

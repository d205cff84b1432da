// Drives the real window offscreen through a user's session on one large folder and
// prints each step's seconds, the peak memory, and for each step the ratio to a bare
// loop doing the disk work of that step on an identical folder, in the same run.
//   bench_window [--rounds R] [FILES...]   (default 3 rounds, 100000 1000000 files; each size
//                                           runs in a process of its own)
//   bench_window --quick                    (10000 100000)
//   bench_window --undo [--rounds R] [FILES...]  (the undo alone, default 1000000 files: see
//                                                 runUndoSession)
//   bench_window --paint N                  (the first paint on N files, default 100000; 0: none;
//                                            FILES 0: the first paint alone)
//
// The steps: open the folder (double-click in the folder list), Add all, select every
// other queued entry and Clear selected, select every other file of the file list and
// Add selected, take the new name of every other file on disk and press Batch rename!,
// F5, Ctrl+Z; the last three R times over, as the undo leaves the folder as the batch found
// it. Making a selection is timed apart from the button it is made for. An error box is
// closed as soon as it shows; the time it stood on screen is left out of its step. Each
// step's time includes the window's own answer to it (layout, painting), not the replan
// that the folder watcher asks for 200 ms later.
//
// The bare loop runs in a child process, so that its memory is not the window's: one
// readdir of the folder into a vector of names sorted as the file list sorts ("listing"),
// and for the batch and the undo a renameat2 loop over the same renames, in the order the
// window's plan gives them (the undo's in reverse) ("renames").
// The first paint: the window started on a folder, against a minimal Qt window, each in
// a fresh process, from its start to its first paint event; and for the window, to the
// first paint of its file list with the files in it.
#include "BenchSupport.h"
#include "QueueModel.h"
#include "Unit1.h"
#include "naming/ModoToMariName.h"
#include "platform/fs/NameOrder.h"
#include "platform/widgets/TApplication.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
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
// made one at a time so that the benchmark holds no list of names of its own.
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

// The index i of the tile file whose name tileName(i) is name.
std::uint32_t tileIndex(std::string_view name)
{
    unsigned long group = 0, u = 0, v = 0;
    if (std::sscanf(std::string(name).c_str(), "texture%lu_u%lu_v%lu.tif", &group, &u, &v) != 3 || u < 1 || v < 1)
        throw std::runtime_error("not a file of the bench: " + std::string(name));
    return static_cast<std::uint32_t>(group * 10000 + (v - 1) * 10 + (u - 1));
}

// Whether file i has its new name taken before the batch: every other one.
bool targetTaken(std::size_t i) { return i % 2 == 0; }

// --- the bare loop, in a child process --------------------------------------------------

// Renames the files of order (indexes of tileName), to their new names in that order,
// or back from them in the reverse order, as the window's undo renames the last first;
// with synced, one syncfs of the volume after them is timed too.
double bareRenames(const std::string& folder, const std::vector<std::uint32_t>& order, bool back, bool synced = false)
{
    std::vector<std::pair<std::string, std::string>> renames;
    renames.reserve(order.size());
    for (const std::uint32_t i : order) {
        std::string name = tileName(i);
        std::string newName = ModoToMariName(name);
        if (back)
            renames.emplace_back(std::move(newName), std::move(name));
        else
            renames.emplace_back(std::move(name), std::move(newName));
    }
    if (back)
        std::reverse(renames.begin(), renames.end());
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const double time = bench::seconds([&] {
        for (const auto& [from, to] : renames) {
            if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error("bare rename failed: " + from);
        }
        if (synced)
            bench::settleOnDisk(dirFd);
    });
    bench::settleOnDisk(dirFd); // untimed: the window's next step is not to write these out
    ::close(dirFd);
    return time;
}

// The bare listing the window's open and F5 compare with: one readdir of the folder into
// a vector of names, hidden ones left out, then sorted without regard to case, in the
// order the file list shows.
double bareSortedListing(const std::string& folder)
{
    return bench::bareReaddir(folder, [](const std::string& a, const std::string& b) { return platform::lessIgnoringCase(a, b); });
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

// The files the window's plan renames, as indexes of tileName, in the order it renames
// them: what the bare loop renames, in the same order.
std::vector<std::uint32_t> plannedOrder()
{
    const batch::RenameQueue& queue = Form1->queueModel()->queue();
    const batch::Plan& plan = Form1->queueModel()->plan();
    std::vector<std::uint32_t> order;
    order.reserve(plan.order.size());
    for (const std::size_t row : plan.order)
        order.push_back(tileIndex(queue[row].name));
    return order;
}

// Closes every box as soon as it shows, a question with Yes (as the undo's), and adds up
// how long boxes stood open.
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
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            });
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
    double rssMb = 0; // the peak so far, once the step is done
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

void expect(bool holds, const std::string& what)
{
    if (!holds)
        throw std::runtime_error(what + "; the summary says: " + Form1->SummaryLabel->toolTip().toStdString());
}

// The double-click on folder in the window's folder list that opens it.
void openInWindow(const std::string& folder)
{
    int row = -1;
    for (int i = 0; i < Form1->DirectoryListBox1->count(); ++i) {
        if (Form1->DirectoryListBox1->item(i)->data(Qt::UserRole).toByteArray().toStdString() == folder)
            row = i;
    }
    expect(row >= 0, "the folder is not in the folder list");
    const QPoint centre = Form1->DirectoryListBox1->visualItemRect(Form1->DirectoryListBox1->item(row)).center();
    QTest::mouseClick(Form1->DirectoryListBox1->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(Form1->DirectoryListBox1->viewport(), Qt::LeftButton, {}, centre);
}

// Makes the window's folder and the bare loop's, count files each, under root, which
// becomes the current folder and holds the run's undo history; then shows the window.
void startSession(const bench::Folder& root, const std::string& shown, const std::string& bare, std::size_t count)
{
    for (const std::string& folder : {shown, bare}) {
        if (::mkdir(folder.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + folder);
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < count; ++i)
            createFile(dirFd, tileName(i));
        bench::settleOnDisk(dirFd);
        ::close(dirFd);
    }
    if (::chdir(root.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + root.path());
    // The undo history of this run stays in it.
    ::setenv("XDG_STATE_HOME", (root.path() + "/state").c_str(), 1);
    Form1 = new TForm1;
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        throw std::runtime_error("the window did not show");
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1))
        throw std::runtime_error("the window did not become active");
    settle(100);
}

void endSession(const bench::Folder& root)
{
    delete Form1;
    Form1 = nullptr;
    if (::chdir("/") != 0)
        throw std::runtime_error("cannot leave " + root.path());
}

std::vector<Step> runSession(std::size_t count, int rounds)
{
    bench::Folder root;
    const std::string shown = root.path() + "/window";
    const std::string bare = root.path() + "/bare";
    BoxCloser boxes;
    startSession(root, shown, bare, count);
    std::vector<Step> steps;
    QAbstractItemModel* queue = Form1->ListBox1->model();
    QAbstractItemModel* files = Form1->FileListBox1->model();
    const auto queued = [&] { return static_cast<std::size_t>(queue->rowCount()); };

    // Times action with what the window does at once in answer, less the time error boxes
    // stood open, against the bare loop's seconds.
    const auto timed = [&](const std::string& name, double bareTime, auto&& action) {
        const double before = boxes.openSeconds;
        const double time = bench::seconds([&] {
            action();
            handlePending();
        });
        steps.push_back({name, time - (boxes.openSeconds - before), bareTime, static_cast<double>(peakRssKb()) / 1024});
        settle();
    };
    const auto listing = [&] { return inChild([&] { return bareSortedListing(bare); }); };
    std::vector<std::uint32_t> order; // of the batch's renames
    const auto renames = [&](bool back) { return inChild([&] { return bareRenames(bare, order, back); }); };

    // Open the folder: a double-click on it in the folder list.
    timed("open folder", listing(), [&] { openInWindow(shown); });
    expect(static_cast<std::size_t>(files->rowCount()) == count, "the file list does not show the folder");

    timed("Add all", listing(), [&] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); });
    expect(queued() == count, "Add all did not queue every file");

    // Every other queued entry selected, then Clear selected.
    // Each selection is let go once it is made: the rows it holds are the window's to keep.
    {
        const QItemSelection queueHalf = everyOther(queue, 0);
        timed("(select half of queue)", 0, [&] { Form1->ListBox1->selectionModel()->select(queueHalf, QItemSelectionModel::Select); });
    }
    timed("Clear selected", listing(), [&] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
    expect(queued() == count / 2, "Clear selected did not leave half of the queue");

    // The files just cleared, selected in the file list, then Add selected.
    {
        const QItemSelection filesHalf = everyOther(files, 0);
        timed("(select half of files)", 0, [&] {
            Form1->FileListBox1->selectionModel()->select(filesHalf, QItemSelectionModel::Select);
        });
    }
    timed("Add selected", listing(), [&] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); });
    expect(queued() == count, "Add selected did not queue the other half");

    // Every other new name taken on disk, in both folders; the window sees it by itself.
    for (const std::string& folder : {shown, bare}) {
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < count; ++i) {
            if (targetTaken(i))
                createFile(dirFd, ModoToMariName(tileName(i)));
        }
        bench::settleOnDisk(dirFd);
        ::close(dirFd);
    }
    settle(1000);

    // Batch rename!, F5 and Ctrl+Z, round after round: the undo leaves the folder as the
    // batch found it and queues what it renamed back.
    for (int round = 0; round < rounds; ++round) {
        order = plannedOrder();
        expect(order.size() == count / 2, "the plan does not rename the half whose new names are free");
        timed("Batch rename!", listing() + renames(false), [&] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
        expect(queued() == count - count / 2, "the batch did not leave the taken half queued");

        // The keys go to the active window.
        Form1->activateWindow();
        if (!QTest::qWaitForWindowActive(Form1))
            throw std::runtime_error("the window did not become active again");
        timed("refresh (F5)", listing(), [&] { QTest::keyClick(Form1, Qt::Key_F5); });

        timed("undo (Ctrl+Z)", renames(true) + listing(), [&] { QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier); });
        expect(queued() == count, "undo did not queue the renamed files again");
    }

    steps.push_back({"(error boxes shown)", static_cast<double>(boxes.boxes), 0, 0});
    endSession(root);
    return steps;
}

// The window's undo alone: every file of the folder queued and renamed by Batch rename!,
// then Ctrl+Z, round after round, against the bare loop back on an identical folder
// (renameat2 RENAME_NOREPLACE of each file back to its old name, the last renamed
// first, then one syncfs), and against that loop and the sorted listing the window
// shows after the undo. The window and the bare loop take turns at going first.
std::vector<Step> runUndoSession(std::size_t count, int rounds)
{
    bench::Folder root;
    const std::string shown = root.path() + "/window";
    const std::string bare = root.path() + "/bare";
    BoxCloser boxes;
    startSession(root, shown, bare, count);
    std::vector<Step> steps;
    QAbstractItemModel* queue = Form1->ListBox1->model();
    const auto queued = [&] { return static_cast<std::size_t>(queue->rowCount()); };
    openInWindow(shown);
    handlePending();
    settle();
    QTest::mouseClick(Form1->Button3, Qt::LeftButton); // Add all
    handlePending();
    expect(queued() == count, "Add all did not queue every file");
    settle();
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::uint32_t> order = plannedOrder();
        expect(order.size() == count, "the plan does not rename every file");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        handlePending();
        expect(queued() == 0, "the batch did not rename every file");
        inChild([&] { return bareRenames(bare, order, false); });
        settle(1000);

        Form1->activateWindow();
        if (!QTest::qWaitForWindowActive(Form1))
            throw std::runtime_error("the window did not become active again");
        double back = 0, undo = 0;
        const auto bareBack = [&] { back = inChild([&] { return bareRenames(bare, order, true, true); }); };
        const auto windowUndo = [&] {
            const double before = boxes.openSeconds;
            undo = bench::seconds([&] {
                QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
                handlePending();
            }) - (boxes.openSeconds - before);
        };
        if (round % 2 == 0) {
            windowUndo();
            bareBack();
        } else {
            bareBack();
            windowUndo();
        }
        expect(queued() == count, "undo did not queue the renamed files again");
        const double listing = inChild([&] { return bareSortedListing(bare); });
        const double rss = static_cast<double>(peakRssKb()) / 1024;
        steps.push_back({"undo (Ctrl+Z)", undo, back, rss});
        steps.push_back({"undo, with listing", undo, back + listing, rss});
        settle(1000);
    }
    steps.push_back({"(error boxes shown)", static_cast<double>(boxes.boxes), 0, 0});
    endSession(root);
    return steps;
}

int runOne(int argc, char** argv, std::size_t count, int rounds, bool undoAlone)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = argc > 0 ? 1 : 0;
    platform::TApplication application(qtArgc, argv);
    for (const Step& step : undoAlone ? runUndoSession(count, rounds) : runSession(count, rounds))
        std::printf("step\t%s\t%.4f\t%.4f\t%.1f\n", step.name.c_str(), step.seconds, step.bare, step.rssMb);
    return 0;
}

// --- the first paint ---------------------------------------------------------------------

// Tells the process that started this one, through standard output, when the main
// window gets its first paint event ('p'); and, for the window, when its file list is
// first painted with the folder's files in it ('f'), ending there.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window, QAbstractItemView* files = nullptr) : m_window(window), m_files(files)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched == m_window && !m_painted) {
            m_painted = true;
            (void)!::write(STDOUT_FILENO, "p", 1);
            if (!m_files)
                ::_exit(0);
        }
        if (m_files && watched == m_files->viewport() && m_files->model()->rowCount() > 0) {
            (void)!::write(STDOUT_FILENO, "f", 1);
            ::_exit(0);
        }
        return false;
    }

private:
    QWidget* m_window;
    QAbstractItemView* m_files;
    bool m_painted = false;
};

// In a process of its own: starts as the program does (the window on the current folder)
// or as a minimal Qt window does (one label), and ends at the first paint (the window:
// at the first paint of its files).
int paintOnce(int argc, char** argv, bool window)
{
    int qtArgc = argc > 0 ? 1 : 0;
    if (window) {
        platform::TApplication application(qtArgc, argv);
        Form1 = new TForm1;
        FirstPaint paint(Form1, Form1->FileListBox1);
        Form1->show();
        return application.exec();
    }
    QApplication application(qtArgc, argv);
    QWidget minimal;
    auto* label = new QLabel(QStringLiteral("tile2udim"), &minimal);
    label->move(10, 10);
    minimal.resize(560, 400);
    FirstPaint paint(&minimal);
    minimal.show();
    return application.exec();
}

// This program started again with args, its standard output a pipe, in folder when one
// is given; the child's pid and the pipe's reading end.
struct Started {
    pid_t pid = 0;
    int output = -1;
};
Started startAgain(const char* self, const std::vector<std::string>& args, const std::string& folder = {})
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Started started;
    const int failed = ::posix_spawn(&started.pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start the benchmark again");
    }
    started.output = pipeFds[0];
    return started;
}

// Seconds from starting this program again in mode (--paint-window or --paint-minimal) in
// folder to its first paint, and for the window to the first paint of its files.
struct PaintTimes {
    double first = 0;
    double files = 0;
};
PaintTimes timeFirstPaint(const char* self, const char* mode, const std::string& folder)
{
    const bool window = std::strcmp(mode, "--paint-window") == 0;
    char painted = 0;
    char filesPainted = 0;
    PaintTimes times;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    const Started child = startAgain(self, {mode}, folder);
    if (::read(child.output, &painted, 1) == 1)
        times.first = since();
    if (window && ::read(child.output, &filesPainted, 1) == 1)
        times.files = since();
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.output);
    if (painted != 'p' || (window && filesPainted != 'f'))
        throw std::runtime_error(std::string("no first paint in ") + mode);
    return times;
}

// The first paint of the window on a folder of count files against a minimal Qt window's,
// rounds times in turn, each started fresh.
void compareFirstPaint(const char* self, std::size_t count, int rounds)
{
    bench::Folder root;
    const int dirFd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < count; ++i)
        createFile(dirFd, tileName(i));
    bench::settleOnDisk(dirFd);
    ::close(dirFd);
    ::setenv("XDG_STATE_HOME", (root.path() + "/.state").c_str(), 1);
    std::vector<double> minimal, window, files, listing, ratios, withListing;
    for (int round = 0; round < rounds + 1; ++round) {
        const double m = timeFirstPaint(self, "--paint-minimal", root.path()).first;
        const PaintTimes w = timeFirstPaint(self, "--paint-window", root.path());
        const double l = inChild([&] { return bareSortedListing(root.path()); });
        if (round == 0)
            continue; // the first round brings the libraries into the page cache
        minimal.push_back(m);
        window.push_back(w.first);
        files.push_back(w.files);
        listing.push_back(l);
        ratios.push_back(w.first / m);
        withListing.push_back(w.files / (m + l));
    }
    std::printf("first paint, %zu files (median of %d rounds, each a fresh process): minimal Qt window %.3f s, "
                "the window on the folder %.3f s, ratio %.2f (each round:",
                count, rounds, bench::median(minimal), bench::median(window), bench::median(ratios));
    for (const double ratio : ratios)
        std::printf(" %.2f", ratio);
    std::printf("); target <= 2.5\n");
    // A window that shows the folder's files cannot do it before the minimal window plus a
    // bare listing of the folder.
    std::printf("  its files on screen %.3f s; the bare sorted listing of the folder %.3f s; "
                "ratio files on screen / (minimal window + bare listing): %.2f\n",
                bench::median(files), bench::median(listing), bench::median(withListing));
}

// One step's figures over the rounds: medians of the seconds, and of each round's ratio
// to the bare loop measured just before it.
struct Measured {
    std::vector<double> seconds, bare, ratios;
    double rssMb = 0;
    static double median(std::vector<double> values) { return values.empty() ? 0 : bench::median(std::move(values)); }
};

// Runs one size in a process of its own and reads its figures.
std::map<std::string, Measured> runSize(const char* self, std::size_t count, int rounds, bool undoAlone,
                                       std::vector<std::string>& order)
{
    const std::string size = std::to_string(count);
    const Started child = startAgain(self, {undoAlone ? "--one-undo" : "--one", size, std::to_string(rounds)});
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(child.output, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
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
        if (std::find(order.begin(), order.end(), fields[1]) == order.end())
            order.push_back(fields[1]);
        Measured& measured = figures[fields[1]];
        const double seconds = std::stod(fields[2]);
        const double bare = std::stod(fields[3]);
        measured.seconds.push_back(seconds);
        if (bare > 0) {
            measured.bare.push_back(bare);
            measured.ratios.push_back(seconds / bare);
        }
        measured.rssMb = std::max(measured.rssMb, std::stod(fields[4]));
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "--one") == 0 || std::strcmp(argv[1], "--one-undo") == 0))
        return runOne(argc, argv, std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]), std::strcmp(argv[1], "--one-undo") == 0);
    if (argc == 2 && (std::strcmp(argv[1], "--paint-window") == 0 || std::strcmp(argv[1], "--paint-minimal") == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return paintOnce(argc, argv, std::strcmp(argv[1], "--paint-window") == 0);
    }

    int rounds = 3;
    std::size_t paintFiles = 100000;
    std::vector<std::size_t> sizes;
    bool undoAlone = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--undo") == 0) {
            undoAlone = true;
            paintFiles = 0;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            sizes = {10000, 100000};
        } else if (std::strcmp(argv[i], "--paint") == 0 && i + 1 < argc) {
            paintFiles = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            sizes.push_back(std::strtoull(argv[i], nullptr, 10));
        }
    }
    if (sizes.empty())
        sizes = undoAlone ? std::vector<std::size_t>{1000000} : std::vector<std::size_t>{100000, 1000000};

    if (paintFiles > 0) {
        std::fprintf(stderr, "first paint on %zu files...\n", paintFiles);
        compareFirstPaint("/proc/self/exe", paintFiles, std::max(rounds, 5));
    }
    if (sizes.size() == 1 && sizes.front() == 0)
        return 0;

    std::vector<std::string> order;
    std::vector<std::map<std::string, Measured>> runs;
    for (std::size_t count : sizes) {
        std::fprintf(stderr, "running %zu files...\n", count);
        runs.push_back(runSize("/proc/self/exe", count, rounds, undoAlone, order));
    }

    std::printf("%-23s", "step");
    for (std::size_t count : sizes)
        std::printf(" | %8zu files: s   bare s  ratio  RSS MB", count);
    if (sizes.size() >= 2)
        std::printf(" | growth x%.0f: s  bare", static_cast<double>(sizes.back()) / static_cast<double>(sizes.front()));
    std::printf("\n");
    for (const std::string& name : order) {
        std::printf("%-23s", name.c_str());
        for (const auto& run : runs) {
            const auto found = run.find(name);
            const Measured measured = found == run.end() ? Measured{} : found->second;
            const double seconds = Measured::median(measured.seconds);
            if (!measured.bare.empty())
                std::printf(" | %17.3f %8.3f %6.2f %7.0f", seconds, Measured::median(measured.bare), Measured::median(measured.ratios), measured.rssMb);
            else if (measured.rssMb > 0)
                std::printf(" | %17.3f %8s %6s %7.0f", seconds, "", "", measured.rssMb);
            else
                std::printf(" | %17.0f %8s %6s %7s", seconds, "", "", "");
        }
        if (runs.size() >= 2 && runs.front().count(name) && runs.back().count(name) && !runs.front().at(name).bare.empty()) {
            const Measured& first = runs.front().at(name);
            const Measured& last = runs.back().at(name);
            std::printf(" | %12.2f %5.2f", Measured::median(last.seconds) / Measured::median(first.seconds),
                        Measured::median(last.bare) / Measured::median(first.bare));
        }
        std::printf("\n");
    }
    if (undoAlone) {
        std::printf("undo of a batch that renamed every file: medians of %d rounds; ratio: the median of each round's ratio\n"
                    "bare: renameat2 RENAME_NOREPLACE of each file back to its old name, the last renamed first, then one syncfs;\n"
                    "      with listing: besides, one readdir of the folder into a vector of names sorted as the file list sorts\n"
                    "target: undo (Ctrl+Z) ratio <= 1.25 at 1000000\n",
                    rounds);
        return 0;
    }
    std::printf("Batch rename!, refresh and undo: medians of %d rounds; ratio: the median of each round's ratio to the bare loop run just before it\n", rounds);
    std::printf("bare: one readdir of an identical folder into a vector of names sorted as the file list sorts, and for Batch rename! and undo\n"
                "      a renameat2 loop over the same renames in the window's order besides\n");
    std::printf("RSS: the peak of the process so far, once the step is done (getrusage ru_maxrss)\n");
    std::printf("targets: growth <= 12 for x10 files; Clear selected and Add selected < 0.5 s at 100000;\n"
                "         Batch rename! ratio <= 1.30 at 100000; peak RSS < 400 MB at 1000000\n");
    std::printf("cores: %ld\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

// Times the review window on one large queue of real files, offscreen: opening it,
// sorting it by each column, filtering it by status and by a typed text. Each step is
// timed from the user's action until the window has laid out and painted its answer,
// which is as long as the window stays frozen. The baseline, in the same run, is a
// plain std::sort of the same names as std::string; each step prints its ratio to it.
// The replan after F5 is timed with the review closed and open, so that what the review
// adds to it shows.
//   bench_review [FILES] [ROUNDS]   (default 1000000 files, 3 rounds)
//
// The folder holds FILES tile names (bench::tileNames) and, for every 20th of them, a
// file under its new name, so that the queue holds renames, conflicts and names left
// alone; all of the folder is queued.
#include "BenchSupport.h"
#include "QueueModel.h"
#include "ReviewModel.h"
#include "ReviewWindow.h"
#include "Unit1.h"
#include "naming/ModoToMariName.h"
#include "platform/widgets/TApplication.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

double baselineSort(const std::vector<std::string>& names)
{
    std::vector<std::string> copy = names;
    return bench::seconds([&] { std::sort(copy.begin(), copy.end()); });
}

// Runs action, then lets the window lay out and paint what it did.
template <typename Action>
double untilPainted(ReviewWindow* window, Action&& action)
{
    return bench::seconds([&] {
        action();
        QApplication::processEvents();
        window->view()->viewport()->repaint();
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    platform::TApplication application(qtArgc, argv);

    bench::Folder folder;
    std::vector<std::string> names = bench::tileNames(count);
    std::vector<std::string> files = names;
    for (std::size_t i = 0; i < count; i += 20)
        files.push_back(ModoToMariName(names[i]));
    bench::createFiles(folder.path(), files);
    if (::chdir(folder.path().c_str()) != 0)
        return 1;

    std::map<std::string, std::vector<double>> times;
    std::vector<std::string> steps;
    const auto note = [&](const std::string& step, double time) {
        if (!times.count(step))
            steps.push_back(step);
        times[step].push_back(time);
    };
    for (int round = 0; round < rounds; ++round) {
        note("baseline: std::sort of the names", baselineSort(files));

        Form1 = new TForm1;
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            throw std::runtime_error("the window did not show");
        Form1->Button3Click(); // Add all
        QApplication::processEvents();
        if (static_cast<std::size_t>(Form1->queueModel()->rowCount()) != files.size())
            throw std::runtime_error("not every file was queued");

        // What the window itself takes to plan again, with no review open.
        note("plan changes (F5), no review open", bench::seconds([&] {
            Form1->RefreshActionExecute();
            QApplication::processEvents();
        }));

        ReviewWindow* review = nullptr;
        note("open", bench::seconds([&] {
            Form1->ReviewActionExecute();
            review = Form1->findChild<ReviewWindow*>();
            if (!QTest::qWaitForWindowExposed(review))
                throw std::runtime_error("the review did not show");
            QApplication::processEvents();
            review->view()->viewport()->repaint();
        }));
        QTreeView* view = review->view();
        const auto sortBy = [&](int column, Qt::SortOrder order) {
            return untilPainted(review, [&] { view->sortByColumn(column, order); });
        };
        note("sort by name", sortBy(ReviewModel::NameColumn, Qt::AscendingOrder));
        note("sort by name, descending", sortBy(ReviewModel::NameColumn, Qt::DescendingOrder));
        note("sort by new name", sortBy(ReviewModel::NewNameColumn, Qt::AscendingOrder));
        note("sort by status", sortBy(ReviewModel::StatusColumn, Qt::AscendingOrder));
        note("sort by folder", sortBy(ReviewModel::FolderColumn, Qt::AscendingOrder));
        note("queue order", sortBy(-1, Qt::AscendingOrder));
        view->sortByColumn(ReviewModel::NameColumn, Qt::AscendingOrder);
        note("filter: conflicts", untilPainted(review, [&] { review->statusFilter()->setCurrentIndex(2); }));
        note("filter: all", untilPainted(review, [&] { review->statusFilter()->setCurrentIndex(0); }));
        // Typed a key at a time: each key is a step the user waits for.
        double slowestKey = 0;
        for (const QString& typed : {QStringLiteral("t"), QStringLiteral("te"), QStringLiteral("tex"),
                                     QStringLiteral("texture4"), QStringLiteral("texture42_u1")}) {
            slowestKey = std::max(slowestKey, untilPainted(review, [&] { review->textFilter()->setText(typed); }));
        }
        note("filter: typing a text, slowest key", slowestKey);
        note("filter: text cleared", untilPainted(review, [&] { review->textFilter()->clear(); }));
        note("plan changes (F5), sorted by name", untilPainted(review, [&] { Form1->RefreshActionExecute(); }));

        delete Form1;
        Form1 = nullptr;
    }

    const double baseline = bench::median(times[steps[0]]);
    std::printf("review window, %zu queued entries, median of %d rounds\n", files.size(), rounds);
    for (const std::string& step : steps) {
        const double time = bench::median(times[step]);
        std::printf("  %-42s %8.3f s  %6.2f x baseline\n", step.c_str(), time, time / baseline);
    }
    if (::chdir("/") != 0)
        return 1;
    return 0;
}

#include "Unit1.h"

#include "BatchProgress.h"
#include "ListAdapters.h"
#include "naming/ModoToMariName.h"
#include "platform/ErrorBox.h"
#include "platform/RenameNoReplace.h"

#include <QFile>

#include <functional>

TForm1* Form1 = nullptr;

namespace {

constexpr std::size_t ListedFailures = 10;

QString decoded(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// "2 files were not renamed:" and, for the first ten, each name and why.
QString failureReport(const std::vector<batch::Failure>& failures, const QString& notDone)
{
    QString report = failures.size() == 1 ? QStringLiteral("1 file was %1:").arg(notDone)
                                          : QStringLiteral("%1 files were %2:").arg(failures.size()).arg(notDone);
    for (std::size_t i = 0; i < failures.size() && i < ListedFailures; ++i)
        report += QStringLiteral("\n%1: %2").arg(decoded(failures[i].entry.name), decoded(failures[i].reason));
    if (failures.size() > ListedFailures)
        report += QStringLiteral("\nand %1 more").arg(failures.size() - ListedFailures);
    return report;
}

} // namespace

TForm1::TForm1(QWidget* parent) : platform::TForm(parent)
{
    setupUi(this);
}

TForm1::~TForm1() = default;

void TForm1::FileListBox1Change()
{
    const QByteArray path = FileListBox1->fileName();
    if (path.isEmpty()) {
        Label2->clear();
        Label3->clear();
        Label4->clear();
        return;
    }
    const QString converted = decoded(ModoToMariName(path.toStdString()));
    Label2->setText(QFile::decodeName(path));
    Label3->setText(QStringLiteral("||"));
    Label4->setText(converted);
}

void TForm1::Button1Click()
{
    ListBoxQueue queue(*ListBox1);
    BatchProgress progress(this);
    batch::BatchResult result = batch::batchRename(queue, platform::renameNoReplace, std::ref(progress));
    m_lastBatch = std::move(result.renamed);
    platform::reportErrors([this] { FileListBox1->reread(); });
    if (!result.failures.empty())
        platform::showErrorBox(failureReport(result.failures, QStringLiteral("not renamed")));
}

void TForm1::Button2Click()
{
    ListBoxQueue queue(*ListBox1);
    batch::addSelected(FileListSource(*FileListBox1), queue);
}

void TForm1::Button5Click()
{
    ListBoxQueue queue(*ListBox1);
    batch::clearList(queue);
}

void TForm1::Button3Click()
{
    ListBoxQueue queue(*ListBox1);
    batch::addAll(FileListSource(*FileListBox1), queue);
}

void TForm1::Button4Click()
{
    ListBoxQueue queue(*ListBox1);
    batch::clearSelected(queue);
}

void TForm1::UndoActionExecute()
{
    if (m_lastBatch.empty())
        return;
    const std::vector<batch::Failure> failures = batch::undoRenames(m_lastBatch, platform::renameNoReplace);
    m_lastBatch.clear();
    platform::reportErrors([this] { FileListBox1->reread(); });
    if (!failures.empty())
        platform::showErrorBox(failureReport(failures, QStringLiteral("not renamed back")));
}
